#include "core/layout/board_auto_layout.h"

#include "config/s.h"
#include "core/layout/canvas_shape_path.h"
#include "core/layout/edge_path.h"
#include "core/layout/edge_router.h"
#include "core/layout/layout_factory.h"
#include "core/layout/path_measure.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kArrow = QStringLiteral("\u2192");
constexpr qsizetype kMaxRefinedEdges = 1000;

bool isGroup(const CanvasNode& n) { return n.type == QLatin1String("group"); }

QString effectiveStyle(const CanvasEdge& e, const std::optional<QString>& defaultStyle) {
    if (e.style) return *e.style;
    return defaultStyle.value_or(QStringLiteral("bezier"));
}

// A position the layout computed, held to the board's bounds so that the board reads back
// as laid out; one the engines could not compute leaves the node where it was.
double onBoard(double v, double old) {
    return std::isfinite(v) ? boardCoordinate(v) : old;
}

double sizeOnBoard(double v, double old) { return std::isfinite(v) ? boardExtent(v) : old; }

// Waypoints of the engines and the router within the board's bounds.
void holdWaypointsToBounds(QList<CanvasEdge>& edges) {
    for (CanvasEdge& e : edges) {
        if (!e.waypoints) continue;
        QList<QPointF> kept;
        for (const QPointF& p : *e.waypoints)
            if (std::isfinite(p.x()) && std::isfinite(p.y()))
                kept.push_back(QPointF(boardCoordinate(p.x()), boardCoordinate(p.y())));
        if (kept.isEmpty())
            e.waypoints.reset();
        else
            e.waypoints = std::move(kept);
    }
}

struct GroupBox {
    QRectF rect;
    QHash<QString, QPointF> offsets;  // member id -> offset from the box origin
};

}  // namespace

LayoutAlgorithm BoardAutoLayout::algorithmForMode(const QString& mode) {
    if (mode == QLatin1String("tree") || mode == QLatin1String("tree-tb")) return LayoutAlgorithm::tree;
    if (mode == QLatin1String("tree-lr")) return LayoutAlgorithm::treeHorizontal;
    if (mode == QLatin1String("layered")) return LayoutAlgorithm::layered;
    if (mode == QLatin1String("force")) return LayoutAlgorithm::forceDirected;
    return LayoutAlgorithm::autoSelect;
}

QString BoardAutoLayout::appliedMessage(LayoutAlgorithm applied) {
    switch (applied) {
    case LayoutAlgorithm::tree:
    case LayoutAlgorithm::treeHorizontal:
        return localized(QStringLiteral("Applied tree layout (Ctrl+Z to undo)"),
                         QString::fromUtf8("已应用树形布局（按 Ctrl+Z 可撤销）"));
    case LayoutAlgorithm::layered:
        return localized(QStringLiteral("Applied layered layout (Ctrl+Z to undo)"),
                         QString::fromUtf8("已应用分层布局（按 Ctrl+Z 可撤销）"));
    case LayoutAlgorithm::forceDirected:
    case LayoutAlgorithm::autoSelect:
        return localized(QStringLiteral("Applied force-directed layout (Ctrl+Z to undo)"),
                         QString::fromUtf8("已应用力导向布局（按 Ctrl+Z 可撤销）"));
    }
    return {};
}

QString BoardAutoLayout::manyNodesNotice() {
    return localized(QStringLiteral("Many nodes; layout may take a moment"), QString::fromUtf8("节点较多，布局可能稍慢"));
}

BoardAutoLayout::NodeMap BoardAutoLayout::nodesById(const CanvasData& board) {
    NodeMap map;
    for (const CanvasNode& n : board.nodes)
        if (!map.contains(n.id)) map.insert(n.id, &n);
    return map;
}

BoardAutoLayout::Outcome BoardAutoLayout::run(CanvasData& board, LayoutAlgorithm requested, LayoutControl* control) {
    Outcome outcome;
    if (board.nodes.size() < 2) return outcome;

    // Group membership: a node listed by two groups belongs to the first.
    QHash<QString, QString> groupOf;
    for (const CanvasNode& n : board.nodes)
        if (isGroup(n) && n.children)
            for (const QString& member : *n.children)
                if (!groupOf.contains(member)) groupOf.insert(member, n.id);

    const NodeMap byId = nodesById(board);
    QHash<QString, GroupBox> boxes;
    for (const CanvasNode& g : board.nodes) {
        if (!isGroup(g) || !g.children || boxes.contains(g.id)) continue;
        bool any = false;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (const QString& m : *g.children) {
            const CanvasNode* member = byId.value(m);
            if (!member || isGroup(*member)) continue;
            if (!any) {
                minX = member->x;
                minY = member->y;
                maxX = member->x + member->width;
                maxY = member->y + member->height;
                any = true;
            } else {
                minX = std::min(minX, member->x);
                minY = std::min(minY, member->y);
                maxX = std::max(maxX, member->x + member->width);
                maxY = std::max(maxY, member->y + member->height);
            }
        }
        if (!any) continue;
        GroupBox box;
        box.rect = QRectF(minX - 20, minY - 20, maxX - minX + 40, maxY - minY + 40);
        for (const QString& m : *g.children)
            if (const CanvasNode* member = byId.value(m))
                box.offsets.insert(m, QPointF(member->x - box.rect.x(), member->y - box.rect.y()));
        boxes.insert(g.id, box);
    }

    LayoutInput input;
    QSet<QString> layoutIds;
    for (const CanvasNode& g : board.nodes)
        if (isGroup(g) && boxes.contains(g.id) && !layoutIds.contains(g.id)) {
            const QRectF r = boxes.value(g.id).rect;
            input.nodes.push_back({g.id, g.label.value_or(QString()), r.width(), r.height(), {}});
            layoutIds.insert(g.id);
        }
    for (const CanvasNode& n : board.nodes)
        if (!isGroup(n) && !groupOf.contains(n.id) && !layoutIds.contains(n.id)) {
            const QString label = n.text ? *n.text : n.label ? *n.label : n.targetTitle.value_or(QString());
            input.nodes.push_back({n.id, label, n.width, n.height, {}});
            layoutIds.insert(n.id);
        }
    outcome.layoutNodeCount = int(input.nodes.size());
    if (input.nodes.size() < 2) return outcome;
    outcome.manyNodesNotice = input.nodes.size() > 500;

    // Lift edges to the laid-out nodes; parallel edges of one direction become one.
    QHash<QString, QList<int>> buckets;
    for (int i = 0; i < board.edges.size(); ++i) {
        const CanvasEdge& e = board.edges[i];
        auto lift = [&](const QString& id) -> std::optional<QString> {
            if (groupOf.contains(id)) return groupOf.value(id);
            if (byId.contains(id)) return id;
            return std::nullopt;
        };
        const auto a = lift(e.fromNode), b = lift(e.toNode);
        if (!a || !b || *a == *b || !layoutIds.contains(*a) || !layoutIds.contains(*b)) continue;
        const QString key = *a + kArrow + *b;
        auto it = buckets.find(key);
        if (it == buckets.end()) {
            buckets.insert(key, {i});
            input.edges.push_back({*a, *b, EdgeKind::manual});
        } else {
            it->push_back(i);
        }
    }

    LayoutResult initial;
    for (const LayoutNode& ln : input.nodes) {
        if (boxes.contains(ln.id))
            initial.positions.insert(ln.id, boxes.value(ln.id).rect.center());
        else
            initial.positions.insert(ln.id, byId.value(ln.id)->center());
    }

    const LayoutEngineResolution resolution = LayoutFactory::resolve(requested, input, initial);
    const LayoutResult result = control ? resolution.engine->compute(input, *control) : resolution.engine->compute(input);
    outcome.applied = resolution.algorithm;
    outcome.topology = resolution.topology;

    // Place free nodes, then groups with their members.
    for (CanvasNode& n : board.nodes) {
        if (isGroup(n) || groupOf.contains(n.id)) continue;
        auto p = result.positions.constFind(n.id);
        if (p == result.positions.constEnd()) continue;
        n.x = onBoard(p->x() - n.width / 2, n.x);
        n.y = onBoard(p->y() - n.height / 2, n.y);
    }
    QSet<QString> placedGroups;
    for (int gi = 0; gi < board.nodes.size(); ++gi) {
        CanvasNode& g = board.nodes[gi];
        if (!isGroup(g) || !boxes.contains(g.id) || placedGroups.contains(g.id)) continue;
        auto p = result.positions.constFind(g.id);
        if (p == result.positions.constEnd()) continue;
        placedGroups.insert(g.id);
        const GroupBox box = boxes.value(g.id);
        const double gx = p->x() - box.rect.width() / 2, gy = p->y() - box.rect.height() / 2;
        g.x = onBoard(gx, g.x);
        g.y = onBoard(gy, g.y);
        g.width = sizeOnBoard(box.rect.width(), g.width);
        g.height = sizeOnBoard(box.rect.height(), g.height);
        for (auto it = box.offsets.constBegin(); it != box.offsets.constEnd(); ++it)
            if (CanvasNode* member = board.nodeById(it.key())) {
                member->x = onBoard(gx + it.value().x(), member->x);
                member->y = onBoard(gy + it.value().y(), member->y);
            }
    }

    for (CanvasEdge& e : board.edges) e.waypoints.reset();
    for (const LayoutRoutedEdge& routed : result.routedEdges) {
        if (routed.points.isEmpty()) continue;
        for (int i : buckets.value(routed.from + kArrow + routed.to)) board.edges[i].waypoints = routed.points;
    }

    const NodeMap placed = nodesById(board);
    assignEdgeSides(board.edges, placed, outcome.applied);
    // Detours are sought edge by edge (a grid search each): a board denser than this keeps the
    // engine's edges, as a board of more than 200 laid-out nodes does.
    if (input.nodes.size() <= 200 && board.edges.size() <= kMaxRefinedEdges) {
        routeOrRefineEdges(board.edges, placed, board.viewport.defaultEdgeStyle);
        separateParallelBezierEdges(board.edges, placed, board.viewport.defaultEdgeStyle);
    }
    holdWaypointsToBounds(board.edges);
    outcome.changed = true;
    return outcome;
}

QString BoardAutoLayout::facingSide(const CanvasNode& node, const CanvasNode& other) {
    const double dx = (other.center().x() - node.center().x()) / (node.width / 2);
    const double dy = (other.center().y() - node.center().y()) / (node.height / 2);
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? QStringLiteral("right") : QStringLiteral("left");
    return dy > 0 ? QStringLiteral("bottom") : QStringLiteral("top");
}

QString BoardAutoLayout::secondBestSide(const CanvasNode& node, const CanvasNode& other, const QString& current) {
    const double dx = (other.center().x() - node.center().x()) / (node.width / 2);
    const double dy = (other.center().y() - node.center().y()) / (node.height / 2);
    QList<std::pair<QString, double>> scores = {
        {QStringLiteral("right"), dx}, {QStringLiteral("left"), -dx}, {QStringLiteral("bottom"), dy}, {QStringLiteral("top"), -dy}};
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [side, score] : scores)
        if (side != current) return side;
    return current;
}

double BoardAutoLayout::perpCoord(const QString& side, const CanvasNode& node) {
    if (side == QLatin1String("left") || side == QLatin1String("right")) return node.center().y();
    return node.center().x();
}

void BoardAutoLayout::assignEdgeSides(QList<CanvasEdge>& edges, const NodeMap& nodes, LayoutAlgorithm applied) {
    if (applied == LayoutAlgorithm::tree || applied == LayoutAlgorithm::layered) {
        for (CanvasEdge& e : edges) {
            const CanvasNode* a = nodes.value(e.fromNode);
            const CanvasNode* b = nodes.value(e.toNode);
            if (!a || !b) continue;
            const double ay = a->center().y(), by = b->center().y();
            // Side by side (members of one group keep their own heights and offsets, so their
            // centres rarely line up exactly): the ends face each other, not bottom to top.
            const bool sameRow = ay == by || (a->y < b->y + b->height && b->y < a->y + a->height);
            if (sameRow) {
                e.fromSide = facingSide(*a, *b);
                e.toSide = facingSide(*b, *a);
            } else if (ay > by) {
                e.fromSide = QStringLiteral("top");
                e.toSide = QStringLiteral("bottom");
            } else {
                e.fromSide = QStringLiteral("bottom");
                e.toSide = QStringLiteral("top");
            }
        }
        return;
    }
    struct End {
        int edge;
        bool isFrom;
    };
    QStringList keyOrder;
    QHash<QString, QList<End>> ends;
    for (int i = 0; i < edges.size(); ++i) {
        CanvasEdge& e = edges[i];
        const CanvasNode* a = nodes.value(e.fromNode);
        const CanvasNode* b = nodes.value(e.toNode);
        if (!a || !b) continue;
        e.fromSide = facingSide(*a, *b);
        e.toSide = facingSide(*b, *a);
        for (const auto& [key, end] : {std::pair{e.fromNode + ':' + *e.fromSide, End{i, true}},
                                       std::pair{e.toNode + ':' + *e.toSide, End{i, false}}}) {
            auto it = ends.find(key);
            if (it == ends.end()) {
                keyOrder.push_back(key);
                ends.insert(key, {end});
            } else {
                it->push_back(end);
            }
        }
    }
    for (const QString& key : keyOrder) {
        QList<End> list = ends.value(key);
        if (list.size() < 2) continue;
        const int colon = int(key.lastIndexOf(':'));
        const QString nodeId = key.left(colon), side = key.mid(colon + 1);
        const CanvasNode* node = nodes.value(nodeId);
        auto otherOf = [&](const End& end) {
            const CanvasEdge& e = edges[end.edge];
            return nodes.value(end.isFrom ? e.toNode : e.fromNode);
        };
        std::stable_sort(list.begin(), list.end(), [&](const End& x, const End& y) {
            return perpCoord(side, *otherOf(x)) < perpCoord(side, *otherOf(y));
        });
        for (int k = 2; k < list.size(); ++k) {
            const QString moved = secondBestSide(*node, *otherOf(list[k]), side);
            CanvasEdge& e = edges[list[k].edge];
            (list[k].isFrom ? e.fromSide : e.toSide) = moved;
        }
    }
}

bool BoardAutoLayout::pathCrossesAnyRect(const QPainterPath& path, const QList<QRectF>& rects) {
    if (rects.isEmpty()) return false;
    QList<QPointF> samples;
    for (const PathContour& contour : measurePath(path)) {
        const double length = contour.length();
        if (length < 1) continue;
        const int n = std::clamp(int(std::ceil(length / 8)), 8, 200);
        for (int i = 0; i <= n; ++i) samples.push_back(contour.pointAt(i * length / n));
    }
    return polylineHitsAnyRect(samples, rects);
}

QPointF BoardAutoLayout::polylineArcMidpoint(const QList<QPointF>& points) {
    if (points.isEmpty()) return {0, 0};
    if (points.size() == 1) return points.first();
    double total = 0;
    for (int i = 1; i < points.size(); ++i) total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    const double half = total / 2;
    double before = 0;
    for (int i = 1; i < points.size(); ++i) {
        const double seg = std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
        if (before + seg >= half) {
            const double f = seg < 0.001 ? 0.0 : (half - before) / seg;
            return points[i - 1] + (points[i] - points[i - 1]) * f;
        }
        before += seg;
    }
    return points.last();
}

void BoardAutoLayout::routeOrRefineEdges(QList<CanvasEdge>& edges, const NodeMap& nodes,
                                         const std::optional<QString>& defaultEdgeStyle) {
    QList<QRectF> obstacles;
    for (const CanvasNode* n : nodes)
        if (!isGroup(*n)) obstacles.push_back(n->bounds());
    // Stable order for the obstacle list regardless of hash order.
    std::sort(obstacles.begin(), obstacles.end(), [](const QRectF& a, const QRectF& b) {
        return std::make_tuple(a.top(), a.left(), a.bottom(), a.right()) < std::make_tuple(b.top(), b.left(), b.bottom(), b.right());
    });
    EdgeRouterOptions optionsA;
    optionsA.obstacleMargin = 32;
    optionsA.bendPenalty = 8;
    EdgeRouterOptions optionsB;
    optionsB.obstacleMargin = 12;
    optionsB.bendPenalty = 2;
    const EdgeRouter routerA(optionsA), routerB(optionsB);

    for (CanvasEdge& e : edges) {
        const CanvasNode* a = nodes.value(e.fromNode);
        const CanvasNode* b = nodes.value(e.toNode);
        if (!a || !b) continue;
        const QRectF ra = a->bounds(), rb = b->bounds();
        const ConnectionSide fromSide = parseConnectionSide(e.fromSide).value_or(autoSide(ra, rb));
        const ConnectionSide toSide = parseConnectionSide(e.toSide).value_or(autoSide(rb, ra));
        const QPointF fromAnchor = CanvasShapePath::connectionPointOnShape(a->shape, ra, fromSide);
        const QPointF toAnchor = CanvasShapePath::connectionPointOnShape(b->shape, rb, toSide);
        const QString style = effectiveStyle(e, defaultEdgeStyle);
        if (style == QLatin1String("bracket")) {
            e.waypoints.reset();
        } else if (style == QLatin1String("bezier")) {
            e.waypoints.reset();
            QList<QRectF> test;
            for (const CanvasNode* n : nodes)
                if (!isGroup(*n) && n != a && n != b) test.push_back(n->bounds().adjusted(-8, -8, 8, 8));
            const EdgeCurve curve = buildEdgeCurve(fromAnchor, fromSide, toAnchor, toSide, QStringLiteral("bezier"));
            if (pathCrossesAnyRect(curve.path, test)) {
                const QList<QPointF> bends = routerB.route(fromAnchor, toAnchor, obstacles, ra, rb);
                if (!bends.isEmpty()) e.waypoints = QList<QPointF>{polylineArcMidpoint(bends)};
            }
        } else {
            QList<QRectF> test;
            for (const QRectF& r : obstacles)
                if (r != ra && r != rb) test.push_back(r);
            const EdgeCurve curve = buildEdgeCurve(fromAnchor, fromSide, toAnchor, toSide, style,
                                                   e.waypoints.value_or(QList<QPointF>{}));
            if (pathCrossesAnyRect(curve.path, test)) {
                const QList<QPointF> bends = routerA.route(fromAnchor, toAnchor, obstacles, ra, rb);
                if (bends.isEmpty())
                    e.waypoints.reset();
                else
                    e.waypoints = bends;
            }
        }
    }
}

void BoardAutoLayout::separateParallelBezierEdges(QList<CanvasEdge>& edges, const NodeMap& nodes,
                                                  const std::optional<QString>& defaultEdgeStyle) {
    QStringList order;
    QHash<QString, QList<int>> buckets;
    for (int i = 0; i < edges.size(); ++i) {
        const CanvasEdge& e = edges[i];
        if (effectiveStyle(e, defaultEdgeStyle) != QLatin1String("bezier")) continue;
        if (!nodes.contains(e.fromNode) || !nodes.contains(e.toNode)) continue;
        const QString key = std::min(e.fromNode, e.toNode) + QStringLiteral("\u2194") + std::max(e.fromNode, e.toNode);
        if (!buckets.contains(key)) order.push_back(key);
        buckets[key].push_back(i);
    }
    for (const QString& key : order) {
        QList<int> list = buckets.value(key);
        if (list.size() < 2) continue;
        std::stable_sort(list.begin(), list.end(), [&](int x, int y) {
            return std::tie(edges[x].fromNode, edges[x].toNode) < std::tie(edges[y].fromNode, edges[y].toNode);
        });
        const CanvasEdge& first = edges[list.first()];
        const QPointF from = nodes.value(first.fromNode)->center(), to = nodes.value(first.toNode)->center();
        const QPointF d = to - from;
        const double length = std::hypot(d.x(), d.y());
        if (length < 1) continue;
        const QPointF normal(-d.y() / length, d.x() / length);
        const int k = int(list.size());
        for (int j = 0; j < k; ++j) {
            CanvasEdge& e = edges[list[j]];
            const double s = (j - (k - 1) / 2.0) * 18;
            const QPointF shift = normal * s;
            if (e.waypoints) {
                for (QPointF& p : *e.waypoints) p += shift;
            } else {
                const QPointF mid = (nodes.value(e.fromNode)->center() + nodes.value(e.toNode)->center()) / 2;
                e.waypoints = QList<QPointF>{mid + shift};
            }
        }
    }
}

int BoardAutoLayout::connectDisconnectedComponents(CanvasData& board, const QStringList& nodeIds, qint64 idBase) {
    if (nodeIds.size() < 2) return 0;
    QHash<QString, QString> parent;
    for (const QString& id : nodeIds) parent.insert(id, id);
    auto find = [&](QString x) {
        QString root = x;
        while (parent.value(root) != root) root = parent.value(root);
        while (parent.value(x) != root) {
            const QString next = parent.value(x);
            parent[x] = root;
            x = next;
        }
        return root;
    };
    for (const CanvasEdge& e : board.edges) {
        if (!parent.contains(e.fromNode) || !parent.contains(e.toNode)) continue;
        const QString a = find(e.fromNode), b = find(e.toNode);
        if (a != b) parent[a] = b;
    }
    QStringList firstOfComponent;
    QSet<QString> seenRoots;
    for (const QString& id : nodeIds) {
        const QString root = find(id);
        if (seenRoots.contains(root)) continue;
        seenRoots.insert(root);
        firstOfComponent.push_back(id);
    }
    if (firstOfComponent.size() < 2) return 0;
    const QString anchor = firstOfComponent.first();
    for (int k = 1; k < firstOfComponent.size(); ++k) {
        CanvasEdge e;
        e.id = QStringLiteral("e_") + QString::number(idBase + k - 1);
        e.fromNode = anchor;
        e.toNode = firstOfComponent[k];
        board.edges.push_back(e);
    }
    return int(firstOfComponent.size()) - 1;
}

}  // namespace skerrow
