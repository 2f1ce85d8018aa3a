#pragma once

// A force-directed layout stepped one tick at a time: repulsion between grid
// neighbours, springs on edges, nodes pushed off passing edges, grouping,
// gravity to a centre and box collisions, with damping on a fixed schedule.
// Seeded with 42, so the same input always moves the same way.

#include "core/layout/layout_types.h"
#include "utils/seeded_random.h"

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
    };

    ForceSimulation(const LayoutInput& input, bool hierarchyMode, const std::optional<LayoutResult>& initialPositions = {},
                    std::optional<double> boundaryWidth = {}, std::optional<double> boundaryHeight = {});

    Settings settings;  // read when the forces act; may change at any time

    void tick();
    LayoutResult currentResult() const;

    QStringList pinnedNodeIds() const;
    void pinNode(const QString& id, const QPointF& point);
    void unpinNode(const QString& id);
    void startDrag(const QString& id);
    void updateDrag(const QString& id, const QPointF& point);
    void endDrag();
    void restart();
    void updateBoundary(double width, double height);

    bool converged() const { return stableCount_ >= settings.stableTicksRequired; }
    bool isDragging() const { return draggedNodeId_.has_value(); }
    double lastDisplacement() const { return lastDisplacement_; }
    int stableCount() const { return stableCount_; }
    int tickCount() const { return tickCount_; }
    bool hierarchyMode() const { return hierarchyMode_; }

private:
    struct SimNode {
        QString id;
        double width, height;
        int group;  // -1 when none
        double x, y, vx = 0, vy = 0;
        bool pinned = false;
    };
    struct SimEdge {
        int from, to;
        int maxDegree;
    };

    // Nodes listed under cells of a square grid, in node order within a cell.
    // Dense storage over the occupied range; a hash of cells when that range is
    // too sparse (nodes thrown far apart).
    class CellIndex {
    public:
        // Enters node i into every cell from (x0, y0) to (x1, y1), both included.
        struct Span {
            int x0, y0, x1, y1;
        };
        void build(const std::vector<Span>& spans);
        // Calls f(node) for the nodes of one cell, in node order.
        template <typename F>
        void forEach(int cx, int cy, F&& f) const {
            if (dense_) {
                if (cx < minX_ || cx > maxX_ || cy < minY_ || cy > maxY_) return;
                const std::size_t c = std::size_t(cy - minY_) * std::size_t(cols_) + std::size_t(cx - minX_);
                for (int k = start_[c]; k < start_[c + 1]; ++k) f(items_[k]);
            } else {
                auto it = sparse_.find(key(cx, cy));
                if (it == sparse_.end()) return;
                for (int n : it->second) f(n);
            }
        }

        // Dense storage only: the positions [begin, end) in items() of one cell's nodes.
        bool isDense() const { return dense_; }
        std::pair<int, int> range(int cx, int cy) const {
            if (cx < minX_ || cx > maxX_ || cy < minY_ || cy > maxY_) return {0, 0};
            const std::size_t c = std::size_t(cy - minY_) * std::size_t(cols_) + std::size_t(cx - minX_);
            return {start_[c], start_[c + 1]};
        }
        const std::vector<int>& items() const { return items_; }

    private:
        static std::uint64_t key(int cx, int cy) { return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy); }
        bool dense_ = true;
        int minX_ = 0, minY_ = 0, maxX_ = -1, maxY_ = -1, cols_ = 0;
        std::vector<int> start_;
        std::vector<int> items_;
        std::unordered_map<std::uint64_t, std::vector<int>> sparse_;
    };

    // The simulation's grid: nodes by the 100-unit cells their boxes touch.
    class SpatialHashGrid {
    public:
        void rebuild(const std::vector<SimNode>& nodes);
        // Distinct nodes of the 3x3 cells around the point's cell, in first-seen order.
        void neighbors(double x, double y, std::vector<int>& out);

    private:
        CellIndex cells_;
        std::vector<CellIndex::Span> spans_;
        std::vector<std::uint32_t> stamp_;
        std::uint32_t epoch_ = 0;
    };

    int indexOf(const QString& id) const;
    double restLength(const SimEdge& e) const;
    void applyRepulsion(double alpha);
    void applySpringAttraction();
    void applyEdgeNodeRepulsion();
    void applyClusterForce(double alpha);
    void applyCenterGravity();
    void enforceHierarchyPositions();
    void resolveCollisions();

    bool hierarchyMode_;
    std::vector<SimNode> nodes_;
    QHash<QString, int> index_;
    std::vector<int> idRank_;  // position of each node's id in text order
    std::vector<SimEdge> edges_;
    QList<LayoutRawEdge> rawEdges_;
    int groupCount_ = 0;
    SpatialHashGrid grid_;
    std::vector<int> scratch_;
    CellIndex centres_;  // node centres, for the push off edges
    std::vector<CellIndex::Span> centreSpans_;
    std::vector<std::vector<int>> metBy_;  // per node, the lower nodes that met it in this pass
    std::vector<long long> metMark_;
    std::vector<double> pushRadius_;
    struct PackedCentre {
        double x, y, radius;
        int node;
    };
    std::vector<PackedCentre> packed_;  // centres in cell order, for the push off edges
    int stableCount_ = 0;
    double lastDisplacement_ = 0;
    std::optional<QString> draggedNodeId_;
    QPointF centre_;
    int tickCount_ = 0;
    SeededRandom random_{42};
};

class ForceLayoutEngine final : public LayoutEngine {
public:
    explicit ForceLayoutEngine(ForceLayoutOptions options = {}, std::optional<LayoutResult> initialPositions = {})
        : options_(options), initial_(std::move(initialPositions)) {}
    LayoutResult compute(const LayoutInput& input) const override;
    const ForceLayoutOptions& options() const { return options_; }

private:
    ForceLayoutOptions options_;
    std::optional<LayoutResult> initial_;
};

}  // namespace skerrow
