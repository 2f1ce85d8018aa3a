#include "core/layout/force_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <atomic>
#include <latch>
#include <QThread>
#include <QThreadPool>

namespace skerrow {

namespace {

constexpr double kCellSize = 100;
constexpr double kVelocityCap = 50;
constexpr double kRepulsionRange2 = 300.0 * 300.0;
constexpr double kPushRowHeight = 128;
// A tick is still when the mean move is below the threshold and the largest below this many
// times it: a few boxes still nudged apart at the edge of a crowd do not keep a settled layout going.
constexpr double kLargestStillFactor = 4;
constexpr int kCoolingStart = 150;
constexpr int kFinalSeparationPasses = 200;
constexpr double kMinCollisionCell = 16;

// Above this many edges times nodes the push off edges is shared among up to kPushWorkers threads.
constexpr double kParallelPushWork = 1e6;
constexpr int kPushWorkers = 4;
constexpr int kBandsPerWorker = 4;

// Threads of their own: a tick waits for them, so they must not queue behind background work.
QThreadPool& pushPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kPushWorkers - 1);
        return p;
    }();
    return *pool;
}

// A whole-numbered grid index as an int; huge inputs can sum to NaN inside the simulation.
int gridIndex(double whole) { return std::isnan(whole) ? 0 : int(std::clamp(whole, -1.0e9, 1.0e9)); }

// Cut toward zero: cell 0 reaches from -100 to 100.
int cellIndex(double v, double size = kCellSize) { return gridIndex(std::trunc(v / size)); }


}  // namespace

// ---- grids ----

void ForceSimulation::CellIndex::build(const std::vector<Span>& spans) {
    sparse_.clear();
    large_.clear();
    const Span* firstSmall = nullptr;
    for (int i = 0; i < int(spans.size()); ++i) {
        const Span& s = spans[std::size_t(i)];
        if (isLarge(s))
            large_.push_back({i, s});
        else if (!firstSmall)
            firstSmall = &s;
    }
    if (!firstSmall) {
        dense_ = true;
        minX_ = minY_ = 0;
        maxX_ = maxY_ = -1;
        rows_ = 0;
        for (Table& t : tables_) {
            t.start.assign(1, 0);
            t.items.clear();
        }
        return;
    }
    minX_ = firstSmall->x0, maxX_ = firstSmall->x1, minY_ = firstSmall->y0, maxY_ = firstSmall->y1;
    for (const Span& s : spans) {
        if (isLarge(s)) continue;
        minX_ = std::min(minX_, s.x0);
        maxX_ = std::max(maxX_, s.x1);
        minY_ = std::min(minY_, s.y0);
        maxY_ = std::max(maxY_, s.y1);
    }
    const double area = (double(maxX_) - minX_ + 1) * (double(maxY_) - minY_ + 1);
    dense_ = area <= 64.0 * double(spans.size()) + 4096.0;
    if (!dense_) {
        for (int i = 0; i < int(spans.size()); ++i) {
            const Span& s = spans[std::size_t(i)];
            if (isLarge(s)) continue;
            for (int cx = s.x0; cx <= s.x1; ++cx)
                for (int cy = s.y0; cy <= s.y1; ++cy) {
                    auto& lists = sparse_[key(cx, cy)];
                    for (int list = all; list <= firstCell; ++list)
                        if (belongs(list, s, cx, cy)) lists[std::size_t(list)].push_back(i);
                }
        }
        return;
    }
    rows_ = maxY_ - minY_ + 1;
    buildDense(spans);
}

// Counting sort of the four lists' entries by cell, columns outer, all four in one walk over
// each box's cells: a cell of a box belongs to the first-row list when it is in the box's
// first row, and so on.
void ForceSimulation::CellIndex::buildDense(const std::vector<Span>& spans) {
    const std::size_t cells = std::size_t(maxX_ - minX_ + 1) * std::size_t(rows_);
    for (Table& t : tables_) t.start.assign(cells + 1, 0);
    auto each = [&](auto&& f) {
        for (int i = 0; i < int(spans.size()); ++i) {
            const Span& s = spans[std::size_t(i)];
            if (isLarge(s)) continue;
            for (int cx = s.x0; cx <= s.x1; ++cx) {
                // Unsigned arithmetic wraps: column + cy is the cell's index for any minY_.
                const std::size_t column = std::size_t(cx - minX_) * std::size_t(rows_) - std::size_t(minY_);
                const int columnLists = cx == s.x0 ? firstColumn : 0;
                f(i, column + std::size_t(s.y0), columnLists | firstRow);
                for (int cy = s.y0 + 1; cy <= s.y1; ++cy) f(i, column + std::size_t(cy), columnLists);
            }
        }
    };
    // Every cell of a box is in "all"; "lists" says which of the others it is in as well.
    each([&](int, std::size_t c, int lists) {
        ++tables_[all].start[c + 1];
        if (lists & firstRow) ++tables_[firstRow].start[c + 1];
        if (lists & firstColumn) ++tables_[firstColumn].start[c + 1];
        if (lists == firstCell) ++tables_[firstCell].start[c + 1];
    });
    for (Table& t : tables_) {
        for (std::size_t c = 0; c < cells; ++c) t.start[c + 1] += t.start[c];
        t.items.resize(std::size_t(t.start[cells]));
    }
    for (int list = all; list <= firstCell; ++list) fills_[list].assign(tables_[list].start.begin(), tables_[list].start.end() - 1);
    each([&](int i, std::size_t c, int lists) {
        tables_[all].items[std::size_t(fills_[all][c]++)] = i;
        if (lists & firstRow) tables_[firstRow].items[std::size_t(fills_[firstRow][c]++)] = i;
        if (lists & firstColumn) tables_[firstColumn].items[std::size_t(fills_[firstColumn][c]++)] = i;
        if (lists == firstCell) tables_[firstCell].items[std::size_t(fills_[firstCell][c]++)] = i;
    });
}

void ForceSimulation::SpatialHashGrid::rebuild(const std::vector<SimNode>& nodes) {
    // Boxes mostly stay in their cells from one rebuild to the next (collision passes move them
    // by a few units): then the tables are already right and are kept.
    bool same = built_ && spans_.size() == nodes.size();
    spans_.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const SimNode& n = nodes[i];
        // A box of negative size covers the cells of its mirror image; a span runs low to high.
        const int x0 = cellIndex(n.x - n.width / 2, size_), x1 = cellIndex(n.x + n.width / 2, size_);
        const int y0 = cellIndex(n.y - n.height / 2, size_), y1 = cellIndex(n.y + n.height / 2, size_);
        const CellIndex::Span span{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        CellIndex::Span& old = spans_[i];
        same = same && old.x0 == span.x0 && old.y0 == span.y0 && old.x1 == span.x1 && old.y1 == span.y1;
        old = span;
    }
    if (same) return;
    cells_.build(spans_);
    built_ = true;
}

// A node is first seen in the first cell of the block that its box touches: its own first
// column (or the block's first column when it starts further left), and likewise for rows. So
// the block's first cell lists all its nodes, the rest of its first column only the nodes
// starting in that row, the rest of its first row only those starting in that column, and the
// other cells only the nodes whose first cell they are.
template <typename F>
void ForceSimulation::SpatialHashGrid::forEachNeighbor(double x, double y, F&& f) const {
    const int cx = cellIndex(x, size_), cy = cellIndex(y, size_);
    for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy) {
            const int list = (ox == -1 ? 0 : CellIndex::firstColumn) | (oy == -1 ? 0 : CellIndex::firstRow);
            cells_.forEachInCell(CellIndex::List(list), cx + ox, cy + oy, f);
        }
    cells_.forEachLargeInBlock(cx - 1, cy - 1, cx + 1, cy + 1, f);
}

template <typename F>
void ForceSimulation::SpatialHashGrid::forEachInBlock(const CellIndex::Span& b, F&& f) const {
    for (int cx = b.x0; cx <= b.x1; ++cx)
        for (int cy = b.y0; cy <= b.y1; ++cy) {
            const int list = (cx == b.x0 ? 0 : CellIndex::firstColumn) | (cy == b.y0 ? 0 : CellIndex::firstRow);
            cells_.forEachInCell(CellIndex::List(list), cx, cy, f);
        }
    cells_.forEachLargeInBlock(b.x0, b.y0, b.x1, b.y1, f);
}

// ---- construction ----

ForceSimulation::ForceSimulation(const LayoutInput& input, bool hierarchyMode,
                                 const std::optional<LayoutResult>& initialPositions,
                                 std::optional<double> boundaryWidth, std::optional<double> boundaryHeight)
    : hierarchyMode_(hierarchyMode), rawEdges_(input.edges) {
    QHash<QString, int> groups;
    // One number that is not finite would spread to every node it meets: such a size counts
    // as none, and such a starting point as no starting point.
    const auto finiteSize = [](double v) { return std::isfinite(v) ? v : 0.0; };
    for (const LayoutNode& n : input.nodes) {
        SimNode s{finiteSize(n.width), finiteSize(n.height), -1, 0, 0};
        if (n.group) {
            auto it = groups.constFind(*n.group);
            if (it == groups.constEnd()) it = groups.insert(*n.group, int(groups.size()));
            s.group = *it;
        }
        const auto start = initialPositions ? initialPositions->positions.constFind(n.id)
                                            : QHash<QString, QPointF>::const_iterator();
        if (initialPositions && start != initialPositions->positions.constEnd() && std::isfinite(start->x()) &&
            std::isfinite(start->y())) {
            s.x = start->x();
            s.y = start->y();
        } else {
            s.x = random_.uniform(-200, 200);
            s.y = random_.uniform(-200, 200);
        }
        // A repeated id replaces the earlier node in the table.
        index_.insert(n.id, int(nodes_.size()));
        nodes_.push_back(s);
        ids_.push_back(n.id);
    }
    groupCount_ = int(groups.size());
    groupX_.resize(std::size_t(groupCount_));
    groupY_.resize(std::size_t(groupCount_));
    groupMembers_.resize(std::size_t(groupCount_));
    std::vector<int> order(nodes_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ids_[a] < ids_[b]; });
    idRank_.assign(nodes_.size(), 0);
    for (int r = 0; r < int(order.size()); ++r) idRank_[order[r]] = r;

    QHash<QString, int> degree;
    for (const LayoutRawEdge& e : input.edges) {
        degree[e.from] += 1;
        degree[e.to] += 1;
    }
    for (const LayoutRawEdge& e : input.edges) {
        const int f = indexOf(e.from), t = indexOf(e.to);
        if (f < 0 || t < 0) continue;
        edges_.push_back({f, t, std::max(degree.value(e.from), degree.value(e.to))});
    }
    if (boundaryWidth && boundaryHeight) {
        centre_ = QPointF(*boundaryWidth / 2, *boundaryHeight / 2);
    } else if (!nodes_.empty()) {
        double sx = 0, sy = 0;
        for (const SimNode& n : nodes_) {
            sx += n.x;
            sy += n.y;
        }
        centre_ = QPointF(sx / double(nodes_.size()), sy / double(nodes_.size()));
    }
}

int ForceSimulation::indexOf(const QString& id) const { return index_.value(id, -1); }

double ForceSimulation::restLength(const SimEdge& e) const {
    const double extra = std::clamp(settings.degreeLengthFactor * std::sqrt(double(e.maxDegree)), 0.0,
                                    settings.degreeLengthCap);
    return (nodes_[e.from].height + nodes_[e.to].height) / 2 + settings.nodeGap + 24 + extra;
}

// ---- one tick ----

void ForceSimulation::tick() {
    if (nodes_.empty()) {
        stableCount_ = settings.stableTicksRequired;
        return;
    }
    const int t = tickCount_;
    const int n = ++tickCount_;
    startX_.resize(nodes_.size());
    startY_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        startX_[i] = nodes_[i].x;
        startY_[i] = nodes_[i].y;
    }
    const double cap = moveCap(n);
    if (cap > 0) {
        grid_.rebuild(nodes_);
        const double alpha = t < 50 ? 1.0 : std::max(0.0, 1.0 - 0.025 * (t - 50));
        applyRepulsion(alpha);
        applySpringAttraction();
        applyEdgeNodeRepulsion();
        if (alpha > 0.01) applyClusterForce(alpha);
        applyCenterGravity();
        const double damping = n < 150 ? 0.85 : n < 500 ? 0.85 * (1 - 0.65 * (n - 150) / 350.0) : 0.2;
        for (SimNode& node : nodes_) {
            node.vx *= damping;
            node.vy *= damping;
            if (node.pinned) {
                node.vx = node.vy = 0;
                continue;
            }
            node.vx = std::clamp(node.vx, -cap, cap);
            node.vy = std::clamp(node.vy, -cap, cap);
            node.x += node.vx;
            node.y += node.vy;
        }
    } else {
        // Fully cooled: no force can move a node any more, only the collision passes below.
        for (SimNode& node : nodes_) node.vx = node.vy = 0;
    }
    if (hierarchyMode_) enforceHierarchyPositions();
    resolveCollisions();
    updateConvergence();
}

double ForceSimulation::moveCap(int tick) const {
    if (settings.coolingTicks <= 0 || tick <= kCoolingStart) return kVelocityCap;
    return kVelocityCap * std::max(0.0, 1.0 - double(tick - kCoolingStart) / settings.coolingTicks);
}

// Stillness is measured on where the nodes ended up, after hierarchy and collisions: a box that
// the springs pull into its neighbours and the collision passes push straight back keeps its
// speed but does not move, so its speed says nothing about whether the layout has settled.
void ForceSimulation::updateConvergence() {
    double largest = 0, sum = 0;
    int free = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const SimNode& node = nodes_[i];
        if (node.pinned) continue;
        const double dx = node.x - startX_[i], dy = node.y - startY_[i];
        const double d = std::sqrt(dx * dx + dy * dy);
        // A number that is not finite never counts as still; the budget ends such a run.
        largest = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(largest, d);
        sum += d;
        ++free;
    }
    lastDisplacement_ = largest;
    meanDisplacement_ = free > 0 ? sum / free : 0;
    if (meanDisplacement_ < settings.convergenceThreshold && largest < settings.convergenceThreshold * kLargestStillFactor)
        ++stableCount_;
    else
        stableCount_ = 0;
}

void ForceSimulation::applyRepulsion(double alpha) {
    const double strength = settings.repulsionStrength;
    for (int i = 0; i < int(nodes_.size()); ++i) {
        const int rank = idRank_[std::size_t(i)];
        grid_.forEachNeighbor(nodes_[std::size_t(i)].x, nodes_[std::size_t(i)].y, [&](int j) {
            if (rank >= idRank_[std::size_t(j)]) return;
            SimNode& a = nodes_[std::size_t(i)];
            SimNode& b = nodes_[std::size_t(j)];
            double dx = a.x - b.x, dy = a.y - b.y;
            double d2 = dx * dx + dy * dy;
            if (d2 > kRepulsionRange2) return;
            if (d2 < 1) {
                dx = random_.uniform(-1, 1);
                dy = random_.uniform(-1, 1);
                d2 = dx * dx + dy * dy;
                if (d2 == 0) return;
            }
            const double d = std::sqrt(d2);
            const double factor = (a.group < 0 || b.group < 0 || a.group == b.group) ? 1.0 : 1.0 + 0.8 * alpha;
            const double f = strength / d2 * factor;
            a.vx += dx / d * f;
            a.vy += dy / d * f;
            b.vx -= dx / d * f;
            b.vy -= dy / d * f;
        });
    }
}

void ForceSimulation::applySpringAttraction() {
    for (const SimEdge& e : edges_) {
        SimNode& a = nodes_[e.from];
        SimNode& b = nodes_[e.to];
        const double ux = b.x - a.x, uy = b.y - a.y;
        const double l = std::sqrt(ux * ux + uy * uy);
        if (l < 0.01) continue;
        const double f = (l - restLength(e)) * settings.springStrength;
        a.vx += ux / l * f;
        a.vy += uy / l * f;
        b.vx -= ux / l * f;
        b.vy -= uy / l * f;
    }
}

// Nodes near an edge are found among the free node centres sorted into rows: for each row an
// edge can reach, the centres within reach of its line lie in one run of x. The centres are in
// two tables, the largest tenth of the push radii (the hubs) and the rest, each searched as far
// as its own largest radius reaches, so that a few big nodes do not widen the search for all.
// Each edge adds its push to every node it affects, edges in order, so the sums are exactly
// those of a full scan.
void ForceSimulation::buildPushTable(PushTable& table) {
    auto& centres = table.centres;
    std::sort(centres.begin(), centres.end(), [](const PushCentre& a, const PushCentre& b) {
        return a.row != b.row ? a.row < b.row : a.x < b.x;
    });
    auto& rows = table.rows;
    rows.clear();
    for (int k = 0; k < int(centres.size()); ++k) {
        const int row = centres[std::size_t(k)].row;
        if (rows.empty() || rows.back().row != row) rows.push_back({row, k});
    }
    table.rowsEnd = int(rows.size());
    rows.push_back({std::numeric_limits<int>::max(), int(centres.size())});
    // Each row's centres in buckets of x, about one centre to a bucket: where a run of x starts
    // is found from its bucket by a short walk instead of a search of the row. A bucket's start
    // is the first centre whose bucket is not lower, so the centres before it lie left of any
    // point in that bucket.
    table.buckets.clear();
    for (int r = 0; r < table.rowsEnd; ++r) {
        PushRow& row = rows[std::size_t(r)];
        const int begin = row.begin, end = rows[std::size_t(r) + 1].begin;
        row.left = centres[std::size_t(begin)].x;
        const double span = centres[std::size_t(end) - 1].x - row.left;
        row.buckets = 0;
        row.firstBucket = int(table.buckets.size());
        if (!(span > 0) || !std::isfinite(span)) continue;  // one place, or none that counts: searched
        row.buckets = end - begin;
        row.bucketWidth = span / row.buckets;
        int k = begin;
        for (int b = 0; b < row.buckets; ++b) {
            while (k < end && row.bucketOf(centres[std::size_t(k)].x) < b) ++k;
            table.buckets.push_back(k);
        }
    }
}

void ForceSimulation::applyEdgeNodeRepulsion() {
    if (edges_.empty() || settings.edgeRepulsionStrength == 0) return;  // every push would be zero
    const double clearance = settings.edgeClearance;
    auto rowOf = [](double y) { return gridIndex(std::floor(y / kPushRowHeight)); };
    auto radiusOf = [&](const SimNode& m) { return std::sqrt(m.width * m.width + m.height * m.height) / 2 + clearance; };
    pushRadii_.clear();
    for (const SimNode& m : nodes_) {
        if (m.pinned) continue;  // pinned nodes are not pushed
        const double radius = radiusOf(m);
        if (radius > 0) pushRadii_.push_back(radius);
    }
    if (pushRadii_.empty()) return;
    const std::size_t tenth = pushRadii_.size() - pushRadii_.size() / 10 - 1;
    std::nth_element(pushRadii_.begin(), pushRadii_.begin() + std::ptrdiff_t(tenth), pushRadii_.end());
    const double smallest = pushRadii_[tenth];  // radii above it are the hubs'
    for (PushTable& t : pushTables_) {
        t.centres.clear();
        t.reach = 0;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const SimNode& m = nodes_[i];
        if (m.pinned) continue;
        const double radius = radiusOf(m);
        if (!(radius > 0)) continue;
        PushTable& t = pushTables_[radius > smallest ? 1 : 0];
        t.centres.push_back({m.x, m.y, radius, 1 / radius, int(i), rowOf(m.y)});
        t.reach = std::max(t.reach, radius);
    }
    for (PushTable& t : pushTables_) {
        buildPushTable(t);
        t.reach += 1;  // a little slack keeps rounding from dropping a node that lies just within reach
    }

    // Each centre's pushes are summed by one worker, edges in order: split into bands of rows,
    // the work is shared out and every sum is the one a single pass gives, to the last bit.
    const std::vector<PushCentre>& most = pushTables_[0].centres.empty() ? pushTables_[1].centres : pushTables_[0].centres;
    const double work = double(edges_.size()) * double(nodes_.size());
    const int workers = work < kParallelPushWork ? 1 : std::clamp(QThread::idealThreadCount(), 1, kPushWorkers);
    if (workers == 1) {
        pushOffEdgesInRows(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        finishEdgePush();
        return;
    }
    // Bands of equal numbers of centres; the pushes crowd where the graph is dense, so there are
    // more bands than workers and each worker takes the next band left.
    const int parts = workers * kBandsPerWorker;
    std::vector<int> bands(std::size_t(parts) + 1);
    bands.front() = std::numeric_limits<int>::min();
    bands.back() = std::numeric_limits<int>::max();
    for (int k = 1; k < parts; ++k) bands[std::size_t(k)] = most[most.size() * std::size_t(k) / std::size_t(parts)].row;
    std::atomic<int> next{0};
    const auto workThrough = [this, &bands, &next, parts] {
        for (int k = next++; k < parts; k = next++) pushOffEdgesInRows(bands[std::size_t(k)], bands[std::size_t(k) + 1]);
    };
    std::latch done(workers - 1);
    for (int k = 1; k < workers; ++k)
        pushPool().start([&workThrough, &done] {
            workThrough();
            done.count_down();
        });
    workThrough();
    done.wait();
    finishEdgePush();
}

// The pushes of every edge on the centres of rows from firstRowOfBand up to (not including) endRow.
void ForceSimulation::pushOffEdgesInRows(int firstRowOfBand, int endRow) {
    const double strength = settings.edgeRepulsionStrength;
    auto rowOf = [](double y) { return gridIndex(std::floor(y / kPushRowHeight)); };
    for (const SimEdge& e : edges_) {
        const SimNode& a = nodes_[std::size_t(e.from)];
        const SimNode& b = nodes_[std::size_t(e.to)];
        const double abx = b.x - a.x, aby = b.y - a.y;
        const double len2 = abx * abx + aby * aby;
        if (len2 < 1) continue;
        const double len = std::sqrt(len2), invLen = 1 / len, invLen2 = 1 / len2;
        // A point within reach of the line lies within reach * len / |aby| of it along x.
        const bool slanted = std::fabs(aby) * 1e6 > len;
        const double slope = slanted ? abx / aby : 0;
        for (PushTable& table : pushTables_) {
            if (table.rowsEnd == 0) continue;
            const double reach = table.reach;
            const double top = std::min(a.y, b.y) - reach, bottom = std::max(a.y, b.y) + reach;
            const double left = std::min(a.x, b.x) - reach, right = std::max(a.x, b.x) + reach;
            const double halfWidth = slanted ? reach * len / std::fabs(aby) : 0;
            const int firstRow = std::max(rowOf(top), firstRowOfBand), lastRow = std::min(rowOf(bottom), endRow - 1);
            if (firstRow > lastRow) continue;
            const auto rowsEnd = table.rows.begin() + table.rowsEnd;
            auto row = std::lower_bound(table.rows.begin(), rowsEnd, firstRow,
                                        [](const PushRow& r, int value) { return r.row < value; });
            for (; row != rowsEnd && row->row <= lastRow; ++row) {
                double x0 = left, x1 = right;
                if (slanted) {
                    const double y0 = std::max(top, row->row * kPushRowHeight);
                    const double y1 = std::min(bottom, (row->row + 1) * kPushRowHeight);
                    const double xa = a.x + (y0 - a.y) * slope, xb = a.x + (y1 - a.y) * slope;
                    x0 = std::max(left, std::min(xa, xb) - halfWidth);
                    x1 = std::min(right, std::max(xa, xb) + halfWidth);
                    if (x0 > x1) continue;
                }
                const auto rowBegin = table.centres.begin() + row->begin, rowEnd = table.centres.begin() + (row + 1)->begin;
                auto it = rowBegin;
                if (row->buckets > 0) {
                    it = table.centres.begin() + table.buckets[std::size_t(row->firstBucket + row->bucketOf(x0))];
                    // A crowded bucket (a row with one centre far off) is searched after a few steps.
                    for (int step = 0; it != rowEnd && it->x < x0; ++it)
                        if (++step == 8) {
                            it = std::lower_bound(it, rowEnd, x0, [](const PushCentre& c, double x) { return c.x < x; });
                            break;
                        }
                } else {
                    it = std::lower_bound(rowBegin, rowEnd, x0, [](const PushCentre& c, double x) { return c.x < x; });
                }
                for (; it != rowEnd && it->x <= x1; ++it) {
                    const int mi = it->node;
                    if (mi == e.from || mi == e.to) continue;
                    const double mx = it->x - a.x, my = it->y - a.y, radius2 = it->radius * it->radius;
                    // Farther from the line than the radius means farther from the segment too; the
                    // margin leaves every borderline case to the exact test below.
                    const double cross = mx * aby - my * abx;
                    if (cross * cross > radius2 * len2 * (1 + 1e-9)) continue;
                    const double t = std::clamp((mx * abx + my * aby) * invLen2, 0.0, 1.0);
                    const double rx = mx - abx * t, ry = my - aby * t;
                    const double d2 = rx * rx + ry * ry;
                    if (d2 >= radius2) continue;
                    // (1 - d / radius) * strength along r / d, summed per centre and added to
                    // the node's speed once every edge has pushed.
                    PushCentre& c = *it;
                    const double d = std::sqrt(d2);
                    if (d >= 0.5) {
                        const double k = strength * (1 / d - c.invRadius);
                        c.pushX += rx * k;
                        c.pushY += ry * k;
                    } else {
                        const double k = (1 - d * c.invRadius) * strength * invLen;
                        c.pushX -= aby * k;
                        c.pushY += abx * k;
                    }
                }
            }
        }
    }
}

void ForceSimulation::finishEdgePush() {
    for (const PushTable& table : pushTables_)
        for (const PushCentre& c : table.centres) {
            SimNode& m = nodes_[std::size_t(c.node)];
            m.vx += c.pushX;
            m.vy += c.pushY;
        }
}

void ForceSimulation::applyClusterForce(double alpha) {
    if (groupCount_ == 0) return;
    std::vector<double>& sx = groupX_;
    std::vector<double>& sy = groupY_;
    std::vector<int>& count = groupMembers_;
    std::fill(sx.begin(), sx.end(), 0.0);
    std::fill(sy.begin(), sy.end(), 0.0);
    std::fill(count.begin(), count.end(), 0);
    for (const SimNode& n : nodes_)
        if (n.group >= 0) {
            sx[n.group] += n.x;
            sy[n.group] += n.y;
            ++count[n.group];
        }
    for (SimNode& n : nodes_) {
        if (n.group < 0 || count[n.group] < 2) continue;
        const double cx = sx[n.group] / count[n.group], cy = sy[n.group] / count[n.group];
        if ((cx - n.x) * (cx - n.x) + (cy - n.y) * (cy - n.y) <= 100.0 * 100.0) continue;
        n.vx += (cx - n.x) * 0.06 * alpha;
        n.vy += (cy - n.y) * 0.06 * alpha;
    }
}

void ForceSimulation::applyCenterGravity() {
    for (SimNode& n : nodes_) {
        n.vx += (centre_.x() - n.x) * settings.gravityStrength;
        n.vy += (centre_.y() - n.y) * settings.gravityStrength;
    }
}

void ForceSimulation::enforceHierarchyPositions() {
    for (const SimEdge& e : edges_) {
        SimNode& s = nodes_[e.from];
        SimNode& t = nodes_[e.to];
        const double gap = (s.height + t.height) / 2 + 24;
        if (t.y - s.y >= gap || (s.pinned && t.pinned)) continue;
        const double c = (gap - (t.y - s.y)) / 2;
        if (t.pinned) {
            s.y -= c;
            s.vy /= 2;
        } else if (!s.pinned) {
            t.y += c / 2;
            s.y -= c / 2;
            t.vy /= 2;
            s.vy /= 2;
        } else {
            t.y += c;
            t.vy /= 2;
        }
    }
}

void ForceSimulation::separateOverlaps(int maxPasses) {
    if (nodes_.empty()) return;
    resolveCollisions(maxPasses);
}

bool ForceSimulation::resolveCollisions(int passes) {
    const double g = settings.nodeGap / 2;
    const int count = int(nodes_.size());
    queryBlock_.resize(nodes_.size());
    // After the first pass only pairs with a node that moved (in the last pass or this one) can
    // overlap and be moved: a pair of nodes that both stayed put was met at these very places in
    // the last pass and did not overlap, or overlapped as two pinned nodes, which never move.
    // Passing over such pairs changes no position; at most it ends the passes one pass earlier.
    movedBefore_.assign(nodes_.size(), 1);
    movedNow_.assign(nodes_.size(), 0);
    // Each box's half size with its half of the gap, as every pair test adds them.
    halfExtents_.resize(nodes_.size());
    // Two boxes overlap only when each lies within its partner's half size and a whole gap of
    // the partner's centre: the cells around a box's centre out to that reach meet every box it
    // can overlap. Cells as wide as the reach of most boxes keep small boxes to a block of one
    // or two cells a side; the few larger ones look in a larger block. The reach is capped at
    // the forces' 100 units: a huge box is met as it always was, from its neighbours' side.
    collisionReach_.resize(nodes_.size());
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        halfExtents_[k] = {nodes_[k].width / 2 + g, nodes_[k].height / 2 + g};
        const auto cap = [](double r) { return std::isfinite(r) ? std::clamp(r, 0.0, kCellSize) : kCellSize; };
        collisionReach_[k] = {cap(nodes_[k].width / 2 + 2 * g), cap(nodes_[k].height / 2 + 2 * g)};
    }
    if (nodes_.empty()) return true;
    reachOrder_.clear();
    for (const auto& [rx, ry] : collisionReach_) reachOrder_.push_back(std::max(rx, ry));
    const std::size_t most = reachOrder_.size() - reachOrder_.size() / 10 - 1;
    std::nth_element(reachOrder_.begin(), reachOrder_.begin() + std::ptrdiff_t(most), reachOrder_.end());
    collisionGrid_.setCellSize(std::clamp(reachOrder_[most], kMinCollisionCell, kCellSize));
    for (int pass = 0; pass < passes; ++pass) {
        collisionGrid_.rebuild(nodes_);
        if (pass > 0) {
            movedBefore_.swap(movedNow_);
            std::fill(movedNow_.begin(), movedNow_.end(), 0);
        }
        bool found = false;
        for (int i = 0; i < count; ++i) {
            SimNode& a = nodes_[std::size_t(i)];
            // Plain copies: a lambda may not capture structured bindings in every compiler we build with.
            const double halfWidth = halfExtents_[std::size_t(i)].first, halfHeight = halfExtents_[std::size_t(i)].second;
            const double cell = collisionGrid_.cellSize();
            const auto [rx, ry] = collisionReach_[std::size_t(i)];
            const CellIndex::Span block{cellIndex(a.x - rx, cell), cellIndex(a.y - ry, cell), cellIndex(a.x + rx, cell),
                                        cellIndex(a.y + ry, cell)};
            queryBlock_[std::size_t(i)] = block;
            const CellIndex::Span& mine = collisionGrid_.span(i);
            collisionGrid_.forEachInBlock(block, [&](int j) {
                if (j == i) return;
                // Each unordered pair once per pass, the first time it is met: a lower node met
                // this one already when this node's cells lay in the block it looked in.
                if (j < i) {
                    const CellIndex::Span& q = queryBlock_[std::size_t(j)];
                    if (mine.x0 <= q.x1 && mine.x1 >= q.x0 && mine.y0 <= q.y1 && mine.y1 >= q.y0) return;
                }
                if (!movedBefore_[std::size_t(i)] && !movedNow_[std::size_t(i)] && !movedBefore_[std::size_t(j)] &&
                    !movedNow_[std::size_t(j)])
                    return;
                SimNode& b = nodes_[std::size_t(j)];
                const double ox = halfWidth + halfExtents_[std::size_t(j)].first - std::fabs(a.x - b.x);
                const double oy = halfHeight + halfExtents_[std::size_t(j)].second - std::fabs(a.y - b.y);
                if (ox <= 0 || oy <= 0) return;
                found = true;
                if (a.pinned && b.pinned) return;
                const bool alongY = ox >= oy;
                const double amount = alongY ? oy : ox;
                double& ac = alongY ? a.y : a.x;
                double& bc = alongY ? b.y : b.x;
                const double dir = ac >= bc ? 1.0 : -1.0;
                movedNow_[std::size_t(i)] = !a.pinned;
                movedNow_[std::size_t(j)] = !b.pinned;
                if (!a.pinned && !b.pinned) {
                    ac += dir * amount / 2;
                    bc -= dir * amount / 2;
                } else if (a.pinned) {
                    bc -= dir * amount;
                } else {
                    ac += dir * amount;
                }
            });
        }
        if (!found) return true;
    }
    return false;
}

// ---- queries and control ----

LayoutResult ForceSimulation::currentResult() const {
    LayoutResult r;
    if (nodes_.empty()) return r;
    bool any = false;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const SimNode& n = nodes_[i];
        r.positions.insert(ids_[qsizetype(i)], QPointF(n.x, n.y));
        const QRectF box = boxAround(QPointF(n.x, n.y), n.width, n.height);
        r.bounds = any ? QRectF(QPointF(std::min(r.bounds.left(), box.left()), std::min(r.bounds.top(), box.top())),
                                QPointF(std::max(r.bounds.right(), box.right()), std::max(r.bounds.bottom(), box.bottom())))
                       : box;
        any = true;
    }
    for (const LayoutRawEdge& e : rawEdges_)
        if (index_.contains(e.from) && index_.contains(e.to)) r.routedEdges.push_back({e.from, e.to, {}, e.kind});
    return r;
}

QStringList ForceSimulation::pinnedNodeIds() const {
    QStringList out;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].pinned) out.push_back(ids_[qsizetype(i)]);
    return out;
}

void ForceSimulation::pinNode(const QString& id, const QPointF& point) {
    const int i = indexOf(id);
    if (i < 0) return;
    SimNode& n = nodes_[i];
    n.pinned = true;
    n.x = point.x();
    n.y = point.y();
    n.vx = n.vy = 0;
}

void ForceSimulation::unpinNode(const QString& id) {
    const int i = indexOf(id);
    if (i >= 0) nodes_[i].pinned = false;
}

void ForceSimulation::startDrag(const QString& id) {
    draggedNodeId_ = id;
    const int i = indexOf(id);
    if (i < 0) return;
    nodes_[i].pinned = true;
    nodes_[i].vx = nodes_[i].vy = 0;
    stableCount_ = 0;
}

void ForceSimulation::updateDrag(const QString& id, const QPointF& point) {
    const int i = indexOf(id);
    if (i < 0) return;
    nodes_[i].x = point.x();
    nodes_[i].y = point.y();
    nodes_[i].vx = nodes_[i].vy = 0;
}

void ForceSimulation::endDrag() { draggedNodeId_.reset(); }

void ForceSimulation::restart() {
    for (SimNode& n : nodes_) n.vx = n.vy = 0;
    stableCount_ = 0;
    tickCount_ = 0;
}

void ForceSimulation::updateBoundary(double width, double height) { centre_ = QPointF(width / 2, height / 2); }

LayoutResult ForceLayoutEngine::compute(const LayoutInput& input) const {
    LayoutControl control;
    return compute(input, control);
}

LayoutResult ForceLayoutEngine::compute(const LayoutInput& input, LayoutControl& control) const {
    if (control.cancelled()) throw LayoutCancelled();
    if (input.nodes.isEmpty()) {
        control.report(1.0);
        return {};
    }
    ForceSimulation sim(input, false, initial_);
    sim.settings.repulsionStrength = options_.repulsionStrength;
    sim.settings.springStrength = options_.springStrength;
    sim.settings.gravityStrength = options_.gravityStrength;
    sim.settings.nodeGap = options_.nodeGap;
    sim.settings.convergenceThreshold = options_.convergenceThreshold;
    sim.settings.stableTicksRequired = options_.stableTicks;
    // On a graph this dense every node lies near many edges: the push costs edges times nodes
    // per tick (a complete graph of 200 cards took tens of seconds) and only jiggles a hairball.
    const bool dense = double(input.edges.size()) > kDenseEdgesPerNode * double(input.nodes.size());
    sim.settings.edgeRepulsionStrength = dense ? 0.0 : options_.edgeRepulsionStrength;
    sim.settings.edgeClearance = options_.edgeClearance;
    sim.settings.coolingTicks = options_.coolingTicks;
    // The cooling brings every run to rest by its end; the budget is the bound for settings that cool slowly.
    const int expected = std::max(1, options_.coolingTicks > 0 ? std::min(options_.maxTicks, 150 + options_.coolingTicks + options_.stableTicks)
                                                                : options_.maxTicks);
    while (sim.tickCount() < options_.maxTicks && sim.stableCount() < options_.stableTicks) {
        sim.tick();
        if ((sim.tickCount() & 15) == 0) {
            if (control.cancelled()) throw LayoutCancelled();
            control.report(std::min(0.99, double(sim.tickCount()) / expected), sim.tickCount());
        }
    }
    // Stopping on a still run leaves at most small overlaps of the gaps at the edge of a crowd.
    sim.separateOverlaps(kFinalSeparationPasses);
    control.report(1.0, sim.tickCount());
    return sim.currentResult();
}

}  // namespace skerrow
