#include "core/canvas/canvas_edge_painter.h"

#include "core/canvas/canvas_colors.h"
#include "core/layout/edge_path.h"
#include "core/layout/path_measure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString portKey(const QString& nodeId, ConnectionSide side) { return nodeId + QLatin1Char('_') + connectionSideName(side); }

int roundHalfAway(double v) { return int(std::round(v)); }

const QColor kSelected = QColor::fromRgba(0xFF5B9BD5);
const QColor kHovered = QColor::fromRgba(0xFF64B5F6);
const QColor kPreview = QColor::fromRgba(0xFF90CAF9);

}  // namespace

std::optional<QColor> CanvasEdgePainter::parseHexColor(const std::optional<QString>& text) {
    return parseCanvasHex(text);
}

QString CanvasEdgePainter::styleOf(const CanvasEdge& e) const {
    if (e.style) return *e.style;
    return in_.defaultEdgeStyle.value_or(QStringLiteral("bezier"));
}

CanvasEdgePainter::Sides CanvasEdgePainter::resolveSides(const CanvasEdge& e, const CanvasNode& from,
                                                         const CanvasNode& to) const {
    return {parseConnectionSide(e.fromSide).value_or(autoSide(from.bounds(), to.bounds())),
            parseConnectionSide(e.toSide).value_or(autoSide(to.bounds(), from.bounds()))};
}

QRectF CanvasEdgePainter::rectToScreen(const QRectF& r) const {
    return QRectF(toScreen(r.topLeft()), r.size() * in_.zoom);
}

QPointF CanvasEdgePainter::distributedPoint(const QRectF& rect, ConnectionSide side, int index, int count,
                                            const std::optional<QString>& shape) const {
    const QPointF base = CanvasShapePath::connectionPointOnShape(shape, rect, side);
    if (count <= 1) return base;
    const double t = double(index + 1) / (count + 1);
    if (isHorizontalSide(side)) return QPointF(base.x(), rect.top() + 0.2 * rect.height() + 0.6 * rect.height() * t);
    return QPointF(rect.left() + 0.2 * rect.width() + 0.6 * rect.width() * t, base.y());
}

void CanvasEdgePainter::buildPortMap() {
    portMap_.clear();
    if (!in_.edges) return;
    for (const CanvasEdge& e : *in_.edges) {
        const CanvasNode* from = in_.nodeLookup(e.fromNode);
        const CanvasNode* to = in_.nodeLookup(e.toNode);
        if (!from || !to) continue;
        const Sides s = resolveSides(e, *from, *to);
        portMap_[portKey(e.fromNode, s.start)].push_back(e.id);
        portMap_[portKey(e.toNode, s.end)].push_back(e.id);
    }
    QHash<QString, const CanvasEdge*> byId;
    for (const CanvasEdge& e : *in_.edges)
        if (!byId.contains(e.id)) byId.insert(e.id, &e);
    for (auto it = portMap_.begin(); it != portMap_.end(); ++it) {
        if (it->size() < 2) continue;
        const int cut = int(it.key().lastIndexOf(QLatin1Char('_')));
        const QString nodeId = it.key().left(cut);
        const bool horizontal = isHorizontalSide(*parseConnectionSide(it.key().mid(cut + 1)));
        auto otherCoord = [&](const QString& edgeId) -> std::optional<double> {
            const CanvasEdge* e = byId.value(edgeId);
            if (!e) return std::nullopt;
            const CanvasNode* other = in_.nodeLookup(e->fromNode == nodeId ? e->toNode : e->fromNode);
            if (!other) return std::nullopt;
            return horizontal ? other->y + other->height / 2 : other->x + other->width / 2;
        };
        std::stable_sort(it->begin(), it->end(), [&](const QString& a, const QString& b) {
            const auto ca = otherCoord(a), cb = otherCoord(b);
            if (!ca || !cb) return false;
            return *ca < *cb;
        });
    }
}

std::optional<CanvasEdgePainter::EdgeEnds> CanvasEdgePainter::endsOf(const CanvasEdge& e) const {
    const CanvasNode* from = in_.nodeLookup(e.fromNode);
    const CanvasNode* to = in_.nodeLookup(e.toNode);
    if (!from || !to) return std::nullopt;
    const QRectF fr = rectToScreen(from->bounds()), tr = rectToScreen(to->bounds());
    Sides s = resolveSides(e, *from, *to);
    if (styleOf(e) == QLatin1String("straight") && !e.fromSide && !e.toSide) {
        const StraightClip clip = clipStraightLine(fr, tr);
        return EdgeEnds{clip.start, clip.end, clip.fromSide, clip.toSide};
    }
    auto place = [&](const QString& nodeId, ConnectionSide side, const QRectF& rect, const CanvasNode& node) {
        const QStringList list = portMap_.value(portKey(nodeId, side));
        const int index = std::max(0, int(list.indexOf(e.id)));
        return distributedPoint(rect, side, index, list.isEmpty() ? 1 : int(list.size()), node.shape);
    };
    return EdgeEnds{place(e.fromNode, s.start, fr, *from), place(e.toNode, s.end, tr, *to), s.start, s.end};
}

void CanvasEdgePainter::buildChannelMap() {
    channelOffsets_.clear();
    if (!in_.edges) return;
    QStringList order;
    QHash<QString, QList<std::pair<double, QString>>> groups;
    for (const CanvasEdge& e : *in_.edges) {
        if (styleOf(e) != QLatin1String("orthogonal") || e.waypoints) continue;
        const auto ends = endsOf(e);
        if (!ends) continue;
        const bool h1 = isHorizontalSide(ends->startSide), h2 = isHorizontalSide(ends->endSide);
        if (h1 != h2) continue;
        const QString key = h1 ? QStringLiteral("h|%1|%2").arg(roundHalfAway(ends->start.x() / 16)).arg(roundHalfAway(ends->end.x() / 16))
                               : QStringLiteral("v|%1|%2").arg(roundHalfAway(ends->start.y() / 16)).arg(roundHalfAway(ends->end.y() / 16));
        if (!groups.contains(key)) order.push_back(key);
        groups[key].push_back({h1 ? ends->start.y() : ends->start.x(), e.id});
    }
    for (const QString& key : order) {
        auto list = groups.value(key);
        if (list.size() < 2) continue;
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const int n = int(list.size());
        for (int j = 0; j < n; ++j) channelOffsets_.insert(list[j].second, (j - (n - 1) / 2.0) * 24);
    }
}

CanvasEdgePainter::EdgeLook CanvasEdgePainter::lookOf(const CanvasEdge& e) const {
    QColor color = parseHexColor(e.color).value_or(in_.edgeColor);
    double width = e.strokeWidth ? *e.strokeWidth : in_.isExporting ? 3.0 : 1.5;
    double opacity = 1;
    if (!in_.isExporting) {
        if (in_.selectedEdgeIds && in_.selectedEdgeIds->contains(e.id)) {
            width = std::max(width + 1, 3.0);
            color = kSelected;
        } else if (in_.hoveredEdgeId == e.id) {
            width = std::max(width + 1, 3.0);
            color = kHovered;
        } else if (in_.hoveredNodeId) {
            if (e.fromNode == *in_.hoveredNodeId || e.toNode == *in_.hoveredNodeId)
                width = std::max(width, 2.5);
            else
                opacity = 0.18;
        }
    }
    return {width, withOpacity(color, opacity), opacity};
}

QPainterPath CanvasEdgePainter::shortenPath(const QPainterPath& path, double startCut, double endCut) {
    if (startCut <= 0 && endCut <= 0) return path;
    const QList<PathContour> contours = measurePath(path);
    if (contours.isEmpty()) return {};
    const PathContour& c = contours.first();
    const double length = c.length();
    const double s = std::clamp(startCut, 0.0, length);
    const double e = std::clamp(length - endCut, s, length);
    if (s >= e) return {};
    return c.extract(s, e);
}

void CanvasEdgePainter::drawDashedPath(QPainter& painter, const QPainterPath& path, const QPen& pen, double width) {
    const double dash = std::clamp(5 * width, 6.0, 16.0), gap = std::clamp(3 * width, 4.0, 10.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const PathContour& c : measurePath(path)) {
        const double length = c.length();
        for (double d = 0; d < length; d += dash + gap) painter.drawPath(c.extract(d, std::min(d + dash, length)));
    }
}

void CanvasEdgePainter::paintEdge(QPainter& painter, const CanvasEdge& e) {
    const auto ends = endsOf(e);
    if (!ends) return;
    QList<QPointF> waypoints;
    if (e.waypoints)
        for (const QPointF& p : *e.waypoints) waypoints.push_back(toScreen(p));
    const EdgeCurve curve = buildEdgeCurve(ends->start, ends->startSide, ends->end, ends->endSide, styleOf(e),
                                           waypoints, channelOffsets_.value(e.id, 0.0));
    const EdgeLook look = lookOf(e);
    const QString mode = e.arrowMode.value_or(QStringLiteral("forward"));
    const bool endHead = mode == QLatin1String("forward") || mode == QLatin1String("both");
    const bool startHead = mode == QLatin1String("backward") || mode == QLatin1String("both");
    const double size = std::clamp(in_.zoom * 8, 5.0, 11.0);
    const QPainterPath stroked = shortenPath(curve.path, startHead ? size : 0, endHead ? size : 0);

    QPen pen(look.color, look.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (e.dashed && *e.dashed) {
        drawDashedPath(painter, stroked, pen, look.width);
    } else {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(stroked);
    }
    const QList<PathContour> contours = measurePath(stroked);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color);
    if (endHead) {
        const QPointF base = contours.isEmpty() ? ends->end - curve.endTangent * size
                                                : contours.last().pointAt(contours.last().length());
        painter.drawPath(buildChordArrow(base, ends->end, size));
    }
    if (startHead) {
        const QPointF base = contours.isEmpty() ? ends->start + curve.startTangent * size : contours.first().pointAt(0);
        painter.drawPath(buildChordArrow(base, ends->start, size));
    }
    if (e.label && !e.label->isEmpty()) paintLabel(painter, curve.path, *e.label, look.color, look.opacity);
}

void CanvasEdgePainter::paintLabel(QPainter& painter, const QPainterPath& path, const QString& label,
                                   const QColor& color, double opacity) {
    const QList<PathContour> contours = measurePath(path);
    if (contours.isEmpty()) return;
    const PathContour& c = contours.first();
    const double length = c.length();
    const double f = std::clamp(in_.zoom * 12, 6.0, 14.0);
    QFont font = in_.fontFamily ? QFont(*in_.fontFamily) : QFont();
    // f is in screen pixels; fonts take points at the device's resolution.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    font.setPointSizeF(f * 72.0 / (dpi > 0 ? dpi : 96));
    const QFontMetricsF fm(font, painter.device());
    const QString text = fm.elidedText(label, Qt::ElideRight, 200);
    const double textWidth = fm.horizontalAdvance(text);
    const QColor ink = withOpacity(color, opacity);
    const QColor halo = withOpacity(in_.backgroundColor, opacity);
    painter.setFont(font);
    if (length > textWidth + 16 && f >= 8) {
        // Along the path, centred at 40 % of its length, never upside down.
        const double start = std::clamp(0.4 * length - textWidth / 2, 0.0, std::clamp(length - textWidth, 0.0, length));
        const double haloWidth = std::clamp(0.28 * f, 2.0, 4.0);
        const bool reversed = c.directionAt(0.4 * length).x() < -0.01;
        double before = 0;
        for (const QChar ch : text) {
            const double w = fm.horizontalAdvance(ch);
            double at = reversed ? start + textWidth - before - w / 2 : start + before + w / 2;
            at = std::clamp(at, 0.0, length);
            QPointF v = c.directionAt(at);
            if (reversed) v = -v;
            const QPointF p = c.pointAt(at) + QPointF(-v.y(), v.x()) * (0.55 * f);
            painter.save();
            painter.translate(p);
            painter.rotate(std::atan2(v.y(), v.x()) * 180.0 / M_PI);
            QPainterPath glyph;
            glyph.addText(-w / 2, (fm.ascent() - fm.descent()) / 2, font, QString(ch));
            painter.strokePath(glyph, QPen(halo, haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.fillPath(glyph, ink);
            painter.restore();
            before += w;
        }
        return;
    }
    const QPointF at = c.pointAt(0.4 * length);
    const QPointF v = c.directionAt(0.4 * length);
    const QPointF centre = at + QPointF(-v.y(), v.x()) * 8;
    const QRectF pill(centre.x() - (textWidth + 8) / 2, centre.y() - (fm.height() + 4) / 2, textWidth + 8, fm.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawRoundedRect(pill, 4, 4);
    painter.setPen(ink);
    painter.drawText(pill, Qt::AlignCenter, text);
}

void CanvasEdgePainter::paintDragPreview(QPainter& painter, const EdgeDragPreview& preview) {
    const QPointF start = toScreen(preview.sourcePoint), end = toScreen(preview.currentPoint);
    ConnectionSide endSide;
    if (preview.targetSide) {
        endSide = *preview.targetSide;
    } else if (std::hypot(end.x() - start.x(), end.y() - start.y()) >= 1) {
        endSide = autoSide(QRectF(end - QPointF(0.5, 0.5), QSizeF(1, 1)), QRectF(start - QPointF(0.5, 0.5), QSizeF(1, 1)));
    } else {
        endSide = oppositeSide(preview.sourceSide);
    }
    const EdgeCurve curve = buildEdgeCurve(start, preview.sourceSide, end, endSide,
                                           in_.defaultEdgeStyle.value_or(QStringLiteral("bezier")));
    painter.setPen(QPen(kPreview, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve.path);
    painter.setPen(Qt::NoPen);
    if (preview.targetNodeId) {
        painter.setBrush(withOpacity(kPreview, 0.35));
        painter.drawEllipse(end, 7, 7);
        painter.setBrush(kPreview);
        painter.drawEllipse(end, 3, 3);
    } else {
        painter.setBrush(kPreview);
        painter.drawPath(buildTangentArrow(end, curve.endTangent));
    }
}

void CanvasEdgePainter::paint(QPainter& painter, const QSizeF&) {
    buildPortMap();
    buildChannelMap();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (in_.edges)
        for (const CanvasEdge& e : *in_.edges) paintEdge(painter, e);
    if (in_.dragPreview) paintDragPreview(painter, *in_.dragPreview);
    painter.restore();
}

bool CanvasEdgePainter::shouldRepaint(const CanvasEdgePainter& old) const {
    return old.in_.edges != in_.edges || old.in_.zoom != in_.zoom || old.in_.pan != in_.pan ||
           old.in_.selectedEdgeIds != in_.selectedEdgeIds || old.in_.hoveredEdgeId != in_.hoveredEdgeId ||
           old.in_.hoveredNodeId != in_.hoveredNodeId || old.in_.dragPreview != in_.dragPreview ||
           old.in_.isExporting != in_.isExporting || old.in_.defaultEdgeStyle != in_.defaultEdgeStyle;
}

std::optional<std::pair<double, double>> CanvasGridPainter::dotLook() const {
    if (zoom_ < 0.25 || spacing_ * zoom_ < 6) return std::nullopt;
    return std::pair{std::clamp(dotRadius_ * zoom_, 0.5, 1.5), std::clamp(0.6 * zoom_, 0.15, 0.6)};
}

void CanvasGridPainter::paint(QPainter& painter, const QSizeF& size) const {
    const auto look = dotLook();
    if (!look) return;
    const double step = spacing_ * zoom_;
    auto firstOf = [step](double pan) {
        double r = std::fmod(pan, step);
        if (r < 0) r += step;
        return r - step;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(dotColor_, look->second));
    for (double x = firstOf(pan_.x()); x <= size.width() + step; x += step)
        for (double y = firstOf(pan_.y()); y <= size.height() + step; y += step)
            painter.drawEllipse(QPointF(x, y), look->first, look->first);
    painter.restore();
}

}  // namespace skerrow
