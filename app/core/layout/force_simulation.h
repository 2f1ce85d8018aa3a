#pragma once

// A force-directed layout stepped one tick at a time: repulsion between grid
// neighbours, springs on edges, nodes pushed off passing edges, grouping,
// gravity to a centre and box collisions, with damping on a fixed schedule.
// Seeded with 42, so the same input always moves the same way.

#include "core/layout/layout_types.h"
#include "utils/seeded_random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace skerrow {

class ForceSimulation {
public:
    struct Settings {
        double repulsionStrength = 500;
        double springStrength = 0.08;
        double gravityStrength = 0.005;
        double nodeGap = 8;
        double convergenceThreshold = 5;
        int stableTicksRequired = 20;
        double degreeLengthFactor = 0;
        double degreeLengthCap = 140;
        double edgeRepulsionStrength = 4;
        double edgeClearance = 20;
        // From tick 150 the per-tick move allowed falls from the velocity cap to nothing over
        // this many ticks, so a crowded graph whose springs hold boxes against each other comes
        // to rest; 0 keeps the cap (a live view that is ticked until it is still).
        int coolingTicks = 0;
    };

    ForceSimulation(const LayoutInput& input, bool hierarchyMode, const std::optional<LayoutResult>& initialPositions = {},
                    std::optional<double> boundaryWidth = {}, std::optional<double> boundaryHeight = {});

    Settings settings;  // read when the forces act; may change at any time

    void tick();
    LayoutResult currentResult() const;
    // A node's place without building a result: by its index (-1 for an unknown id).
    int nodeIndex(const QString& id) const { return indexOf(id); }
    int nodeCount() const { return int(nodes_.size()); }
    QPointF positionAt(int index) const {
        const SimNode& n = nodes_[std::size_t(index)];
        return QPointF(n.x, n.y);
    }

    QStringList pinnedNodeIds() const;
    void pinNode(const QString& id, const QPointF& point);
    void unpinNode(const QString& id);
    void startDrag(const QString& id);
    void updateDrag(const QString& id, const QPointF& point);
    void endDrag();
    void restart();
    void updateBoundary(double width, double height);
    // Collision passes alone, until no pair of boxes (with their gap) overlaps or after maxPasses.
    void separateOverlaps(int maxPasses);

    bool converged() const { return stableCount_ >= settings.stableTicksRequired; }
    bool isDragging() const { return draggedNodeId_.has_value(); }
    // How far nodes moved in the last tick, collisions included (free nodes only).
    double lastDisplacement() const { return lastDisplacement_; }
    double meanDisplacement() const { return meanDisplacement_; }
    int stableCount() const { return stableCount_; }
    int tickCount() const { return tickCount_; }
    bool hierarchyMode() const { return hierarchyMode_; }

private:
    struct SimNode {
        double width, height;
        int group;  // -1 when none
        double x, y, vx = 0, vy = 0;
        bool pinned = false;
    };
    struct SimEdge {
        int from, to;
        int maxDegree;
    };

    // Nodes listed under the square cells their boxes touch, in node order within a cell. Each
    // cell has four lists: all its nodes, those whose first row it is, those whose first column
    // it is, and those whose first cell it is, so that a scan of a block of cells meets every
    // node once, in first-seen order, without looking at the others. Dense storage over the
    // occupied range, columns outer; a hash of cells when that range is too sparse (nodes
    // thrown far apart). A node whose box touches more than kMaxSpanCells cells is kept apart
    // in one list instead and met by every block it touches, after the block's cells: a huge
    // box costs one entry, not millions.
    class CellIndex {
    public:
        enum List { all = 0, firstRow = 1, firstColumn = 2, firstCell = 3 };
        static constexpr double kMaxSpanCells = 64;

        // Enters node i into every cell from (x0, y0) to (x1, y1), both included.
        struct Span {
            int x0, y0, x1, y1;
        };
        void build(const std::vector<Span>& spans);
        // Calls f(node) for the nodes of one list of one cell, in node order.
        template <typename F>
        void forEachInCell(List list, int cx, int cy, F&& f) const {
            if (dense_) {
                if (cx < minX_ || cx > maxX_ || cy < minY_ || cy > maxY_) return;
                const std::size_t c = std::size_t(cx - minX_) * std::size_t(rows_) + std::size_t(cy - minY_);
                const Table& t = tables_[list];
                const int end = t.start[c + 1];
                for (int k = t.start[c]; k < end; ++k) f(t.items[std::size_t(k)]);
            } else {
                auto it = sparse_.find(key(cx, cy));
                if (it == sparse_.end()) return;
                for (int node : it->second[list]) f(node);
            }
        }
        // Calls f(node) for the large nodes whose cells meet the block from (x0, y0) to (x1, y1), in node order.
        template <typename F>
        void forEachLargeInBlock(int x0, int y0, int x1, int y1, F&& f) const {
            for (const auto& [node, s] : large_)
                if (s.x0 <= x1 && s.x1 >= x0 && s.y0 <= y1 && s.y1 >= y0) f(node);
        }

    private:
        struct Table {
            std::vector<int> start;
            std::vector<int> items;
        };
        static std::uint64_t key(int cx, int cy) { return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy); }
        static bool belongs(int list, const Span& s, int cx, int cy) {
            return (!(list & firstRow) || cy == s.y0) && (!(list & firstColumn) || cx == s.x0);
        }
        static bool isLarge(const Span& s) {
            return (double(s.x1) - s.x0 + 1) * (double(s.y1) - s.y0 + 1) > kMaxSpanCells;
        }
        void buildDense(const std::vector<Span>& spans);
        bool dense_ = true;
        std::vector<std::pair<int, Span>> large_;
        int minX_ = 0, minY_ = 0, maxX_ = -1, maxY_ = -1, rows_ = 0;
        Table tables_[4];
        std::vector<int> fills_[4];
        std::unordered_map<std::uint64_t, std::array<std::vector<int>, 4>> sparse_;
    };

    // Nodes by the square cells their boxes touch: 100 units for the forces, the collision
    // reach for the collision passes.
    class SpatialHashGrid {
    public:
        void rebuild(const std::vector<SimNode>& nodes);
        double cellSize() const { return size_; }
        // A new size is taken at the next rebuild.
        void setCellSize(double size) {
            if (size != size_) built_ = false;
            size_ = size;
        }
        // Calls f(node) for the distinct nodes of the 3x3 cells around the point's cell, in
        // first-seen order (columns outer, rows inner).
        template <typename F>
        void forEachNeighbor(double x, double y, F&& f) const;
        // The same for the distinct nodes whose cells meet a block of cells.
        template <typename F>
        void forEachInBlock(const CellIndex::Span& block, F&& f) const;
        // The cells node i was entered into at the last rebuild.
        const CellIndex::Span& span(int i) const { return spans_[std::size_t(i)]; }

    private:
        CellIndex cells_;
        std::vector<CellIndex::Span> spans_;
        double size_ = 100;
        bool built_ = false;
    };

    // Free node centres sorted into rows, by x within a row, for the push off edges.
    struct PushCentre {
        double x, y, radius, invRadius;
        int node;
        int row;
        double pushX = 0, pushY = 0;  // the pushes of this tick's edges so far
    };
    struct PushRow {
        int row;
        int begin;  // first centre of the row; the next row's begin ends it
        // Buckets of x over the row's centres (none: the row is searched instead).
        int buckets = 0, firstBucket = 0;
        double left = 0, bucketWidth = 1;
        int bucketOf(double x) const {
            const double b = std::floor((x - left) / bucketWidth);
            return b >= buckets - 1 ? buckets - 1 : b > 0 ? int(b) : 0;  // NaN lands in bucket 0
        }
    };

    struct PushTable {
        std::vector<PushCentre> centres;
        std::vector<PushRow> rows;  // then one past the last, ending it
        std::vector<int> buckets;   // per row with buckets, the first centre of each
        int rowsEnd = 0;
        double reach = 0;
    };

    int indexOf(const QString& id) const;
    double restLength(const SimEdge& e) const;
    void applyRepulsion(double alpha);
    void applySpringAttraction();
    void applyEdgeNodeRepulsion();
    void pushOffEdgesInRows(int firstRowOfBand, int endRow);
    void finishEdgePush();
    static void buildPushTable(PushTable& table);
    void applyClusterForce(double alpha);
    void applyCenterGravity();
    void enforceHierarchyPositions();
    // Up to passes collision passes; true when the last found no overlapping pair.
    bool resolveCollisions(int passes = 4);
    void updateConvergence();
    double moveCap(int tick) const;

    bool hierarchyMode_;
    std::vector<SimNode> nodes_;
    QStringList ids_;  // by node
    QHash<QString, int> index_;
    std::vector<int> idRank_;  // position of each node's id in text order
    std::vector<SimEdge> edges_;
    QList<LayoutRawEdge> rawEdges_;
    int groupCount_ = 0;
    std::vector<double> groupX_, groupY_;
    std::vector<int> groupMembers_;
    SpatialHashGrid grid_;
    SpatialHashGrid collisionGrid_;
    std::vector<CellIndex::Span> queryBlock_;  // per node, the cells it looked for neighbours in this pass
    std::vector<std::pair<double, double>> collisionReach_;  // per node, along x and y
    std::vector<double> reachOrder_;                          // the larger of each, sorted in part for the cell size
    std::vector<char> movedBefore_, movedNow_;
    std::vector<std::pair<double, double>> halfExtents_;  // per node, for the collision passes  // per node, moved by the last collision pass, by this one
    PushTable pushTables_[2];  // the small push radii, the largest tenth
    std::vector<double> pushRadii_;
    int stableCount_ = 0;
    double lastDisplacement_ = 0;
    double meanDisplacement_ = 0;
    std::vector<double> startX_, startY_;  // positions at the start of the move of this tick
    std::optional<QString> draggedNodeId_;
    QPointF centre_;
    int tickCount_ = 0;
    SeededRandom random_{42};
};

class ForceLayoutEngine final : public LayoutEngine {
public:
    // Above this many edges per node the push off edges is left out.
    static constexpr double kDenseEdgesPerNode = 8;

    explicit ForceLayoutEngine(ForceLayoutOptions options = {}, std::optional<LayoutResult> initialPositions = {})
        : options_(options), initial_(std::move(initialPositions)) {}
    LayoutResult compute(const LayoutInput& input) const override;
    LayoutResult compute(const LayoutInput& input, LayoutControl& control) const override;
    const ForceLayoutOptions& options() const { return options_; }

private:
    ForceLayoutOptions options_;
    std::optional<LayoutResult> initial_;
};

}  // namespace skerrow
