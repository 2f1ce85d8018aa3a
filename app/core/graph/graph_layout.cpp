#include "core/graph/graph_layout.h"

#include "core/graph/graph_painter.h"
#include "utils/seeded_random.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

LayoutInput graphLayoutRequest(const GraphData& graph, GraphNodeShape shape) {
    LayoutInput input;
    input.nodes.reserve(qsizetype(graph.nodes().size()));
    for (const GraphNode& n : graph.nodes()) {
        LayoutNode ln;
        ln.id = n.id;
        ln.label = n.title;
        if (shape == GraphNodeShape::pill) {
            ln.width = measurePillWidth(n.title) + 10;
            ln.height = 34;
        } else {
            ln.width = ln.height = 2 * n.radius;
        }
        ln.group = n.group;
        input.nodes.push_back(std::move(ln));
    }
    input.edges.reserve(qsizetype(graph.edges().size()));
    for (const GraphEdge& e : graph.edges()) input.edges.push_back(LayoutRawEdge{e.source, e.target, EdgeKind::manual});
    return input;
}

LayoutResult computePreLayout(const QList<LayoutNode>& nodes, const QSizeF& viewSize) {
    LayoutResult result;
    result.bounds = QRectF(QPointF(0, 0), viewSize);
    const double cx = viewSize.width() / 2, cy = viewSize.height() / 2, r0 = std::min(cx, cy);
    QList<QString> order;
    QHash<QString, QList<int>> buckets;
    QList<int> ungrouped;
    int grouped = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        const auto& g = nodes[i].group;
        if (!g) {
            ungrouped << i;
            continue;
        }
        if (!buckets.contains(*g)) order << *g;
        buckets[*g] << i;
        ++grouped;
    }
    double a = 0;
    for (const QString& key : order) {
        const QList<int>& members = buckets[key];
        const double sweep = double(members.size()) / std::max(1, grouped) * 2 * std::numbers::pi;
        const double theta = a + sweep / 2;
        const QPointF centre(cx + 0.55 * r0 * std::cos(theta), cy + 0.55 * r0 * std::sin(theta));
        const double r = std::max(30.0, 20 * std::sqrt(double(members.size())));
        const int n = int(members.size());
        for (int k = 0; k < n; ++k) {
            const double phi = 2 * std::numbers::pi * k / n;
            result.positions.insert(nodes[members[k]].id, centre + QPointF(r * std::cos(phi), r * std::sin(phi)));
        }
        a += sweep;
    }
    SeededRandom random(42);
    for (int i : ungrouped) {
        const double x = cx + (random.nextDouble() - 0.5) * 200;
        const double y = cy + (random.nextDouble() - 0.5) * 200;
        result.positions.insert(nodes[i].id, QPointF(x, y));
    }
    return result;
}

void applyGraphTuning(ForceSimulation& simulation) {
    simulation.settings.repulsionStrength = 480;
    simulation.settings.springStrength = 0.05;
    simulation.settings.gravityStrength = 0.012;
    simulation.settings.degreeLengthFactor = 26;
    simulation.settings.degreeLengthCap = 140;
}

std::unique_ptr<ForceSimulation> makeGraphSimulation(const GraphData& graph, GraphNodeShape shape,
                                                     const QSizeF& viewSize, const ForceSimulation* previous) {
    QHash<QString, QPointF> pins;
    LayoutResult before;
    if (previous) {
        before = previous->currentResult();
        for (const QString& id : previous->pinnedNodeIds())
            if (before.positions.contains(id)) pins.insert(id, before.positions.value(id));
    }
    return makeGraphSimulation(graph, shape, viewSize, before, pins);
}

std::unique_ptr<ForceSimulation> makeGraphSimulation(const GraphData& graph, GraphNodeShape shape,
                                                     const QSizeF& viewSize, const LayoutResult& before,
                                                     const QHash<QString, QPointF>& pins) {
    const LayoutInput request = graphLayoutRequest(graph, shape);
    LayoutResult start = computePreLayout(request.nodes, viewSize);
    for (const LayoutNode& n : request.nodes)
        if (const auto it = before.positions.constFind(n.id); it != before.positions.constEnd())
            start.positions.insert(n.id, *it);
    auto simulation =
        std::make_unique<ForceSimulation>(request, false, start, viewSize.width(), viewSize.height());
    applyGraphTuning(*simulation);
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        if (graph.getNode(it.key())) simulation->pinNode(it.key(), it.value());
    return simulation;
}

QString layoutDoneLine(bool settled, qint64 elapsedMs, double lastDisplacement) {
    return QStringLiteral("Layout done (%1) in %2ms, lastDisp=%3")
        .arg(settled ? QStringLiteral("converged") : QStringLiteral("timeout"))
        .arg(elapsedMs)
        .arg(lastDisplacement, 0, 'f', 2);
}

std::optional<GraphCamera> fitCamera(const GraphData& graph, const QSizeF& viewSize) {
    if (graph.isEmpty() || viewSize.width() <= 0 || viewSize.height() <= 0) return std::nullopt;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const GraphNode& n : graph.nodes()) {
        const double l = n.x - n.radius, t = n.y - n.radius, r = n.x + n.radius, b = n.y + n.radius;
        minX = first ? l : std::min(minX, l);
        minY = first ? t : std::min(minY, t);
        maxX = first ? r : std::max(maxX, r);
        maxY = first ? b : std::max(maxY, b);
        first = false;
    }
    const double w = maxX - minX, h = maxY - minY;
    if (!(w >= 1) || !(h >= 1)) return std::nullopt;
    const double scale =
        std::clamp(std::min((viewSize.width() - 80) / w, (viewSize.height() - 80) / h), 0.15, 3.0);
    const QPointF centre((minX + maxX) / 2, (minY + maxY) / 2);
    return GraphCamera{scale, QPointF(viewSize.width() / 2 - centre.x() * scale, viewSize.height() / 2 - centre.y() * scale)};
}

GraphCamera centredOn(const QPointF& point, double scale, const QSizeF& viewSize) {
    return GraphCamera{scale, QPointF(viewSize.width() / 2 - point.x() * scale, viewSize.height() / 2 - point.y() * scale)};
}

}  // namespace skerrow
