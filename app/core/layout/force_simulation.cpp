#include "core/layout/force_simulation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace skerrow {

namespace {

constexpr double kCellSize = 100;
constexpr double kVelocityCap = 50;
constexpr double kRepulsionRange2 = 300.0 * 300.0;

int cellIndex(double v) {
    // Cut toward zero: cell 0 reaches from -100 to 100.
    const double c = std::trunc(v / kCellSize);
    return int(std::clamp(c, -1.0e9, 1.0e9));
}


}  // namespace

// ---- grids ----

void ForceSimulation::CellIndex::build(const std::vector<Span>& spans) {
    sparse_.clear();
    if (spans.empty()) {
        dense_ = true;
        minX_ = minY_ = 0;
        maxX_ = maxY_ = -1;
        cols_ = 0;
        start_.assign(1, 0);
        items_.clear();
        return;
    }
    minX_ = spans[0].x0, maxX_ = spans[0].x1, minY_ = spans[0].y0, maxY_ = spans[0].y1;
    std::size_t entries = 0;
    for (const Span& s : spans) {
        minX_ = std::min(minX_, s.x0);
        maxX_ = std::max(maxX_, s.x1);
        minY_ = std::min(minY_, s.y0);
        maxY_ = std::max(maxY_, s.y1);
        entries += std::size_t(s.x1 - s.x0 + 1) * std::size_t(s.y1 - s.y0 + 1);
    }
    const double area = (double(maxX_) - minX_ + 1) * (double(maxY_) - minY_ + 1);
    dense_ = area <= 64.0 * double(spans.size()) + 4096.0;
    if (!dense_) {
        for (int i = 0; i < int(spans.size()); ++i)
            for (int cx = spans[i].x0; cx <= spans[i].x1; ++cx)
                for (int cy = spans[i].y0; cy <= spans[i].y1; ++cy) sparse_[key(cx, cy)].push_back(i);
        return;
    }
    cols_ = maxX_ - minX_ + 1;
    const std::size_t cells = std::size_t(area);
    start_.assign(cells + 1, 0);
    for (const Span& s : spans)
        for (int cy = s.y0; cy <= s.y1; ++cy)
            for (int cx = s.x0; cx <= s.x1; ++cx) ++start_[std::size_t(cy - minY_) * cols_ + std::size_t(cx - minX_) + 1];
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(entries);
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < int(spans.size()); ++i) {
        const Span& s = spans[i];
        for (int cy = s.y0; cy <= s.y1; ++cy)
            for (int cx = s.x0; cx <= s.x1; ++cx) items_[fill[std::size_t(cy - minY_) * cols_ + std::size_t(cx - minX_)]++] = i;
    }
}

void ForceSimulation::SpatialHashGrid::rebuild(const std::vector<SimNode>& nodes) {
    spans_.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const SimNode& n = nodes[i];
        spans_[i] = {cellIndex(n.x - n.width / 2), cellIndex(n.y - n.height / 2), cellIndex(n.x + n.width / 2),
                     cellIndex(n.y + n.height / 2)};
    }
    cells_.build(spans_);
    stamp_.assign(nodes.size(), 0);
    epoch_ = 0;
}

void ForceSimulation::SpatialHashGrid::neighbors(double x, double y, std::vector<int>& out) {
    out.clear();
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        epoch_ = 1;
    }
    const int cx = cellIndex(x), cy = cellIndex(y);
    for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
            cells_.forEach(cx + ox, cy + oy, [&](int n) {
                if (stamp_[n] != epoch_) {
                    stamp_[n] = epoch_;
                    out.push_back(n);
                }
            });
}

// ---- construction ----

ForceSimulation::ForceSimulation(const LayoutInput& input, bool hierarchyMode,
                                 const std::optional<LayoutResult>& initialPositions,
                                 std::optional<double> boundaryWidth, std::optional<double> boundaryHeight)
    : hierarchyMode_(hierarchyMode), rawEdges_(input.edges) {
    QHash<QString, int> groups;
    for (const LayoutNode& n : input.nodes) {
        SimNode s{n.id, n.width, n.height, -1, 0, 0};
        if (n.group) {
            auto it = groups.constFind(*n.group);
            if (it == groups.constEnd()) it = groups.insert(*n.group, int(groups.size()));
            s.group = *it;
        }
        if (initialPositions && initialPositions->positions.contains(n.id)) {
            const QPointF p = initialPositions->positions.value(n.id);
            s.x = p.x();
            s.y = p.y();
        } else {
            s.x = random_.uniform(-200, 200);
            s.y = random_.uniform(-200, 200);
        }
        // A repeated id replaces the earlier node in the table.
        index_.insert(n.id, int(nodes_.size()));
        nodes_.push_back(std::move(s));
    }
    groupCount_ = int(groups.size());
    std::vector<int> order(nodes_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return nodes_[a].id < nodes_[b].id; });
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
    grid_.rebuild(nodes_);
    const double alpha = t < 50 ? 1.0 : std::max(0.0, 1.0 - 0.025 * (t - 50));
    applyRepulsion(alpha);
    applySpringAttraction();
    applyEdgeNodeRepulsion();
    if (alpha > 0.01) applyClusterForce(alpha);
    applyCenterGravity();

    const int n = ++tickCount_;
    const double damping = n < 150 ? 0.85 : n < 500 ? 0.85 * (1 - 0.65 * (n - 150) / 350.0) : 0.2;
    double largest = 0;
    for (SimNode& node : nodes_) {
        node.vx *= damping;
        node.vy *= damping;
        if (node.pinned) {
            node.vx = node.vy = 0;
            continue;
        }
        node.vx = std::clamp(node.vx, -kVelocityCap, kVelocityCap);
        node.vy = std::clamp(node.vy, -kVelocityCap, kVelocityCap);
        node.x += node.vx;
        node.y += node.vy;
        largest = std::max(largest, std::sqrt(node.vx * node.vx + node.vy * node.vy));
    }
    if (hierarchyMode_) enforceHierarchyPositions();
    lastDisplacement_ = largest;
    if (largest < settings.convergenceThreshold)
        ++stableCount_;
    else
        stableCount_ = 0;
    grid_.rebuild(nodes_);
    resolveCollisions();
}

void ForceSimulation::applyRepulsion(double alpha) {
    for (int i = 0; i < int(nodes_.size()); ++i) {
        grid_.neighbors(nodes_[i].x, nodes_[i].y, scratch_);
        for (int j : scratch_) {
            if (idRank_[i] >= idRank_[j]) continue;
            SimNode& a = nodes_[i];
            SimNode& b = nodes_[j];
            double dx = a.x - b.x, dy = a.y - b.y;
            double d2 = dx * dx + dy * dy;
            if (d2 > kRepulsionRange2) continue;
            if (d2 < 1) {
                dx = random_.uniform(-1, 1);
                dy = random_.uniform(-1, 1);
                d2 = dx * dx + dy * dy;
                if (d2 == 0) continue;
            }
            const double d = std::sqrt(d2);
            const double factor = (a.group < 0 || b.group < 0 || a.group == b.group) ? 1.0 : 1.0 + 0.8 * alpha;
            const double f = settings.repulsionStrength / d2 * factor;
            a.vx += dx / d * f;
            a.vy += dy / d * f;
            b.vx -= dx / d * f;
            b.vy -= dy / d * f;
        }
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

// Nodes near an edge are found through a grid of node centres, so the cost grows
// with the nodes each edge passes rather than with all nodes. Each edge adds its
// push to every node it affects, edges in order, exactly as a full scan would.
void ForceSimulation::applyEdgeNodeRepulsion() {
    if (edges_.empty()) return;
    pushRadius_.resize(nodes_.size());
    double maxRadius = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const SimNode& m = nodes_[i];
        pushRadius_[i] = std::sqrt(m.width * m.width + m.height * m.height) / 2 + settings.edgeClearance;
        maxRadius = std::max(maxRadius, pushRadius_[i]);
    }
    if (!(maxRadius > 0)) return;
    const double cell = std::max(maxRadius, 50.0);
    auto cellOf = [cell](double v) { return int(std::clamp(std::floor(v / cell), -1.0e9, 1.0e9)); };
    // Pinned nodes are not pushed: they get an empty span.
    centreSpans_.resize(nodes_.size());
    bool anyFree = false;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const int cx = cellOf(nodes_[i].x), cy = cellOf(nodes_[i].y);
        centreSpans_[i] = nodes_[i].pinned ? CellIndex::Span{cx, cy, cx - 1, cy - 1} : CellIndex::Span{cx, cy, cx, cy};
        anyFree = anyFree || !nodes_[i].pinned;
    }
    if (!anyFree) return;
    centres_.build(centreSpans_);
    if (centres_.isDense()) {
        const std::vector<int>& items = centres_.items();
        packed_.resize(items.size());
        for (std::size_t k = 0; k < items.size(); ++k)
            packed_[k] = {nodes_[items[k]].x, nodes_[items[k]].y, pushRadius_[items[k]], items[k]};
    }

    for (const SimEdge& e : edges_) {
        const SimNode& a = nodes_[e.from];
        const SimNode& b = nodes_[e.to];
        const double abx = b.x - a.x, aby = b.y - a.y;
        const double len2 = abx * abx + aby * aby;
        if (len2 < 1) continue;
        const double len = std::sqrt(len2);
        // Rows of cells that the segment grown by the largest radius can reach.
        const int r0 = cellOf(std::min(a.y, b.y) - maxRadius), r1 = cellOf(std::max(a.y, b.y) + maxRadius);
        for (int row = r0; row <= r1; ++row) {
            // The segment's x range within this row's band, grown by the radius.
            const double bandTop = row * cell - maxRadius, bandBottom = (row + 1) * cell + maxRadius;
            double t0 = 0, t1 = 1;
            if (std::fabs(aby) > 1e-12) {
                double ta = (bandTop - a.y) / aby, tb = (bandBottom - a.y) / aby;
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(0.0, ta);
                t1 = std::min(1.0, tb);
                if (t0 > t1) continue;
            } else if (a.y < bandTop || a.y > bandBottom) {
                continue;
            }
            const double xa = a.x + abx * t0, xb = a.x + abx * t1;
            const int c0 = cellOf(std::min(xa, xb) - maxRadius), c1 = cellOf(std::max(xa, xb) + maxRadius);
            auto visit = [&](int mi, double mx, double my, double radius) {
                if (mi == e.from || mi == e.to) return;
                const double t = std::clamp(((mx - a.x) * abx + (my - a.y) * aby) / len2, 0.0, 1.0);
                const double rx = mx - (a.x + abx * t), ry = my - (a.y + aby * t);
                const double d2 = rx * rx + ry * ry;
                if (d2 >= radius * radius) return;
                SimNode& m = nodes_[mi];
                const double d = std::sqrt(d2);
                const double push = (1 - d / radius) * settings.edgeRepulsionStrength;
                if (d >= 0.5) {
                    m.vx += rx / d * push;
                    m.vy += ry / d * push;
                } else {
                    m.vx += -aby / len * push;
                    m.vy += abx / len * push;
                }
            };
            for (int col = c0; col <= c1; ++col) {
                if (centres_.isDense()) {
                    const auto [begin, end] = centres_.range(col, row);
                    for (int k = begin; k < end; ++k) visit(packed_[k].node, packed_[k].x, packed_[k].y, packed_[k].radius);
                } else {
                    centres_.forEach(col, row, [&](int mi) { visit(mi, nodes_[mi].x, nodes_[mi].y, pushRadius_[mi]); });
                }
            }
        }
    }
}

void ForceSimulation::applyClusterForce(double alpha) {
    if (groupCount_ == 0) return;
    std::vector<double> sx(groupCount_, 0), sy(groupCount_, 0);
    std::vector<int> count(groupCount_, 0);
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

void ForceSimulation::resolveCollisions() {
    const double g = settings.nodeGap / 2;
    const int count = int(nodes_.size());
    metBy_.resize(nodes_.size());
    metMark_.assign(nodes_.size(), -1);
    for (int pass = 0; pass < 4; ++pass) {
        if (pass > 0) grid_.rebuild(nodes_);
        bool found = false;
        for (auto& met : metBy_) met.clear();
        for (int i = 0; i < count; ++i) {
            // Lower indices that already met this node from their side.
            for (int j : metBy_[i]) metMark_[j] = i + pass * count;
            grid_.neighbors(nodes_[i].x, nodes_[i].y, scratch_);
            for (int j : scratch_) {
                if (j == i) continue;
                // Each unordered pair once per pass, the first time it is met.
                if (j < i) {
                    if (metMark_[j] == i + pass * count) continue;
                } else {
                    metBy_[j].push_back(i);
                }
                SimNode& a = nodes_[i];
                SimNode& b = nodes_[j];
                const double ox = (a.width / 2 + g) + (b.width / 2 + g) - std::fabs(a.x - b.x);
                const double oy = (a.height / 2 + g) + (b.height / 2 + g) - std::fabs(a.y - b.y);
                if (ox <= 0 || oy <= 0) continue;
                found = true;
                if (a.pinned && b.pinned) continue;
                const bool alongY = ox >= oy;
                const double amount = alongY ? oy : ox;
                double& ac = alongY ? a.y : a.x;
                double& bc = alongY ? b.y : b.x;
                const double dir = ac >= bc ? 1.0 : -1.0;
                if (!a.pinned && !b.pinned) {
                    ac += dir * amount / 2;
                    bc -= dir * amount / 2;
                } else if (a.pinned) {
                    bc -= dir * amount;
                } else {
                    ac += dir * amount;
                }
            }
        }
        if (!found) break;
    }
}

// ---- queries and control ----

LayoutResult ForceSimulation::currentResult() const {
    LayoutResult r;
    if (nodes_.empty()) return r;
    bool any = false;
    for (const SimNode& n : nodes_) {
        r.positions.insert(n.id, QPointF(n.x, n.y));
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
    for (const SimNode& n : nodes_)
        if (n.pinned) out.push_back(n.id);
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
    if (input.nodes.isEmpty()) return {};
    ForceSimulation sim(input, false, initial_);
    sim.settings.repulsionStrength = options_.repulsionStrength;
    sim.settings.springStrength = options_.springStrength;
    sim.settings.gravityStrength = options_.gravityStrength;
    sim.settings.nodeGap = options_.nodeGap;
    sim.settings.convergenceThreshold = options_.convergenceThreshold;
    sim.settings.stableTicksRequired = options_.stableTicks;
    sim.settings.edgeRepulsionStrength = options_.edgeRepulsionStrength;
    sim.settings.edgeClearance = options_.edgeClearance;
    while (sim.tickCount() < options_.maxTicks && sim.stableCount() < options_.stableTicks) sim.tick();
    return sim.currentResult();
}

}  // namespace skerrow
