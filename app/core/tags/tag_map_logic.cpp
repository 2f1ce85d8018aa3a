#include "core/tags/tag_map_logic.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace skerrow::tagmap {

QList<LayoutRawEdge> collectEdges(const TagGraph& graph) {
    const QStringList live = graph.tagIds();
    const QSet<QString> ids(live.begin(), live.end());
    QSet<QString> seen;
    QList<LayoutRawEdge> edges;
    for (const TagNode& n : graph.nodes()) {
        for (const QString& p : n.parents) {
            if (!ids.contains(p)) continue;
            const QString key = p + QStringLiteral("::") + n.tagId;
            if (seen.contains(key)) continue;
            seen.insert(key);
            edges << LayoutRawEdge{p, n.tagId, EdgeKind::manual};
        }
        for (const InferredEdge& e : graph.getInferredEdges(n.tagId)) {
            if (!ids.contains(e.parentId) || n.parents.contains(e.parentId)) continue;
            const QString key = e.parentId + QStringLiteral("::") + n.tagId;
            if (seen.contains(key)) continue;
            seen.insert(key);
            if (e.state == InferredEdgeState::pending) edges << LayoutRawEdge{e.parentId, n.tagId, EdgeKind::inferredPending};
            else if (e.state == InferredEdgeState::active) edges << LayoutRawEdge{e.parentId, n.tagId, EdgeKind::inferredActive};
        }
    }
    return edges;
}

double nodeWidth(double textWidth) { return std::clamp(textWidth + 14, 40.0, 200.0); }

LayoutResult layoutWithGrid(const LayoutResult& hierarchy, const QList<SizedTag>& isolated, double maxRowWidth) {
    LayoutResult out = hierarchy;
    if (isolated.isEmpty()) return out;
    const bool zero = hierarchy.bounds == QRectF();
    double rowTop = zero ? 60 : hierarchy.bounds.bottom() + 120;
    double x = 0, rowHeight = 0;
    QList<std::pair<QString, QPointF>> grid;
    for (const SizedTag& t : isolated) {
        if (x > 0 && x + t.width > maxRowWidth) {
            rowTop += rowHeight + 56;
            x = 0;
            rowHeight = 0;
        }
        grid.push_back({t.id, QPointF(x + t.width / 2, rowTop + t.height / 2)});
        rowHeight = std::max(rowHeight, t.height);
        x += t.width + 36;
    }
    double lo = grid.front().second.x(), hi = lo;
    for (const auto& [id, p] : grid) lo = std::min(lo, p.x()), hi = std::max(hi, p.x());
    const double shift = (zero ? 0 : hierarchy.bounds.center().x()) - (lo + hi) / 2;
    QRectF bounds = zero ? QRectF() : hierarchy.bounds;
    for (int i = 0; i < int(grid.size()); ++i) {
        const QPointF p = grid[i].second + QPointF(shift, 0);
        out.positions.insert(grid[i].first, p);
        const QRectF box(p.x() - isolated[i].width / 2, p.y() - isolated[i].height / 2, isolated[i].width, isolated[i].height);
        bounds = bounds.isNull() ? box : bounds.united(box);
    }
    out.bounds = bounds;
    return out;
}

QPointF contentOffset(const QRectF& bounds) { return {kMargin - bounds.left(), kMargin - bounds.top()}; }

std::optional<QTransform> fitTransform(const QRectF& bounds, const QSizeF& viewport) {
    if (bounds == QRectF()) return std::nullopt;
    const QSizeF v = viewport.isEmpty() ? QSizeF(800, 600) : viewport;
    const double scale =
        std::clamp(std::min(v.width() / (bounds.width() + 80), v.height() / (bounds.height() + 80)), 0.1, 1.5);
    const QPointF c = bounds.center() + contentOffset(bounds);
    return QTransform(scale, 0, 0, scale, v.width() / 2 - c.x() * scale, v.height() / 2 - c.y() * scale);
}

QTransform centreTransform(const QPointF& point, const QRectF& bounds, const QSizeF& viewport, double zoom) {
    const QSizeF v = viewport.isEmpty() ? QSizeF(800, 600) : viewport;
    const QPointF p = point + contentOffset(bounds);
    return QTransform(zoom, 0, 0, zoom, v.width() / 2 - p.x() * zoom, v.height() / 2 - p.y() * zoom);
}

double zoomOf(const QTransform& t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

double easeOutCubic(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Solve x(s) = t for the curve's parameter s by bisection, then y(s).
    const double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1.0;
    const auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return bez(y1, y2, s);
}

QTransform lerpTransform(const QTransform& a, const QTransform& b, double e) {
    const auto mix = [e](double x, double y) { return x + (y - x) * e; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()), mix(a.m21(), b.m21()),
                      mix(a.m22(), b.m22()), mix(a.m23(), b.m23()), mix(a.m31(), b.m31()), mix(a.m32(), b.m32()),
                      mix(a.m33(), b.m33()));
}

QList<LayoutRoutedEdge> forceEdges(const QList<LayoutRoutedEdge>& edges, const QHash<QString, QPointF>& positions) {
    QList<LayoutRoutedEdge> out;
    for (const LayoutRoutedEdge& e : edges) {
        const auto f = positions.constFind(e.from);
        const auto t = positions.constFind(e.to);
        if (f == positions.constEnd() || t == positions.constEnd()) continue;
        const QPointF p1 = *f, p2 = *t;
        const double d = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        if (d < 0.001) continue;
        const double bend = (e.from < e.to ? 1.0 : -1.0) * 0.16 * d;
        const QPointF normal(-(p2.y() - p1.y()) / d, (p2.x() - p1.x()) / d);
        const QPointF control = (p1 + p2) / 2 + normal * bend;
        LayoutRoutedEdge r{e.from, e.to, {}, e.kind};
        for (int i = 0; i <= 14; ++i) {
            const double s = double(i) / 14;
            const double u = 1 - s;
            r.points << p1 * (u * u) + control * (2 * u * s) + p2 * (s * s);
        }
        out << r;
    }
    return out;
}

QPainterPath smoothPath(const QList<QPointF>& p) {
    QPainterPath path;
    if (p.size() < 2) return path;
    path.moveTo(p[0]);
    if (p.size() == 2) {
        const double v = 0.35 * std::max(std::abs(p[1].y() - p[0].y()), 1.0);
        path.cubicTo(QPointF(p[0].x() + 0.2 * (p[1].x() - p[0].x()), p[0].y() + v), QPointF(p[1].x(), p[1].y() - v), p[1]);
        return path;
    }
    for (int i = 0; i + 1 < int(p.size()); ++i) {
        const QPointF prev = i == 0 ? p[0] : p[i - 1];
        const QPointF next = i + 2 < int(p.size()) ? p[i + 2] : p[i + 1];
        path.cubicTo(p[i] + (p[i + 1] - prev) / 6, p[i + 1] - (next - p[i]) / 6, p[i + 1]);
    }
    return path;
}

QPolygonF arrowhead(const QPointF& from, const QPointF& tip, double size) {
    const double d = std::hypot(tip.x() - from.x(), tip.y() - from.y());
    if (d < 1) return {};
    const QPointF u = (tip - from) / d;
    const QPointF n(-u.y(), u.x());
    const QPointF base = tip - u * size;
    return QPolygonF({tip, base + n * 0.35 * size, base - n * 0.35 * size});
}

QStringList relatedTags(const TagGraph& graph, const QString& tagId) {
    const TagNode* self = graph.node(tagId);
    if (!self) return {};
    QStringList set;
    const auto add = [&set](const QString& id) {
        if (!set.contains(id)) set << id;
    };
    add(tagId);
    for (const QString& p : self->parents) add(p);
    const QList<TagNode> live = graph.nodes();
    for (const TagNode& n : live)
        if (n.parents.contains(tagId)) add(n.tagId);
    for (const InferredEdge& e : graph.getInferredEdges(tagId)) add(e.parentId);
    for (const TagNode& n : live)
        for (const InferredEdge& e : graph.getInferredEdges(n.tagId))
            if (e.parentId == tagId) add(n.tagId);
    const QStringList first = set;
    for (const QString& id : first) {
        if (id == tagId) continue;
        const TagNode* m = graph.node(id);
        if (!m) continue;
        for (const QString& p : m->parents) add(p);
        for (const TagNode& n : live)
            if (n.parents.contains(id)) add(n.tagId);
    }
    return set;
}

TagStats calculateStats(const TagGraph& graph, const QHash<QString, int>& counts) {
    TagStats s;
    const QList<TagNode> live = graph.nodes();
    s.totalTags = int(live.size());
    qint64 sum = 0;
    QList<std::pair<QString, int>> all;
    for (const TagNode& n : live) {
        const int c = counts.value(n.name, 0);
        sum += c;
        if (n.parents.isEmpty()) ++s.rootTags;
        s.maxDepth = std::max(s.maxDepth, int(graph.getEffectiveAncestors(n.tagId).size()));
        if (c == 0) s.orphanTags << n.name;
        if (c >= 50) s.overloadedTags.push_back({n.name, c});
        all.push_back({n.name, c});
    }
    s.averageNotes = live.isEmpty() ? 0 : double(sum) / double(live.size());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    s.hotTags = all.mid(0, 5);
    return s;
}

QStringList searchTags(const TagGraph& graph, const QString& text) {
    if (text.isEmpty()) return {};
    const QString q = text.toLower();
    QStringList out;
    for (const TagNode& n : graph.nodes())
        if (n.name.toLower().contains(q)) out << n.tagId;
    return out;
}

}  // namespace skerrow::tagmap
