#include "core/layout/canvas_shape_path.h"

#include "core/layout/path_measure.h"

#include <cmath>
#include <limits>

namespace skerrow {

namespace {

const double kCos30 = std::cos(M_PI / 6);

QString shapeName(const std::optional<QString>& shape) { return shape.value_or(QStringLiteral("rounded")); }

}  // namespace

QString connectionSideName(ConnectionSide side) {
    switch (side) {
    case ConnectionSide::top: return QStringLiteral("top");
    case ConnectionSide::right: return QStringLiteral("right");
    case ConnectionSide::bottom: return QStringLiteral("bottom");
    case ConnectionSide::left: return QStringLiteral("left");
    }
    return QStringLiteral("top");
}

QString connectionSideText(ConnectionSide side) { return QStringLiteral("ConnectionSide.") + connectionSideName(side); }

std::optional<ConnectionSide> parseConnectionSide(const QString& text) {
    if (text == QLatin1String("top")) return ConnectionSide::top;
    if (text == QLatin1String("right")) return ConnectionSide::right;
    if (text == QLatin1String("bottom")) return ConnectionSide::bottom;
    if (text == QLatin1String("left")) return ConnectionSide::left;
    return std::nullopt;
}

std::optional<ConnectionSide> parseConnectionSide(const std::optional<QString>& text) {
    return text ? parseConnectionSide(*text) : std::nullopt;
}

QPointF sideDirection(ConnectionSide side) {
    switch (side) {
    case ConnectionSide::top: return {0, -1};
    case ConnectionSide::right: return {1, 0};
    case ConnectionSide::bottom: return {0, 1};
    case ConnectionSide::left: return {-1, 0};
    }
    return {0, -1};
}

bool isHorizontalSide(ConnectionSide side) { return side == ConnectionSide::left || side == ConnectionSide::right; }

ConnectionSide oppositeSide(ConnectionSide side) {
    switch (side) {
    case ConnectionSide::top: return ConnectionSide::bottom;
    case ConnectionSide::right: return ConnectionSide::left;
    case ConnectionSide::bottom: return ConnectionSide::top;
    case ConnectionSide::left: return ConnectionSide::right;
    }
    return ConnectionSide::bottom;
}

QPainterPath CanvasShapePath::getPath(const std::optional<QString>& shape, const QRectF& rect) {
    const QString s = shapeName(shape);
    QPainterPath path;
    if (s == QLatin1String("rect")) {
        path.addRoundedRect(rect, 2, 2);
    } else if (s == QLatin1String("circle")) {
        path.addEllipse(rect);
    } else if (s == QLatin1String("diamond")) {
        path = diamondPath(rect);
    } else if (s == QLatin1String("capsule")) {
        const double r = rect.height() / 2;
        path.addRoundedRect(rect, r, r);
    } else if (s == QLatin1String("hexagon")) {
        path = hexagonPath(rect);
    } else {
        path.addRoundedRect(rect, 12, 12);
    }
    return path;
}

QMarginsF CanvasShapePath::shapeInset(const std::optional<QString>& shape) {
    const QString s = shapeName(shape);
    auto sym = [](double h, double v) { return QMarginsF(h, v, h, v); };
    if (s == QLatin1String("circle")) return sym(24, 14.4);
    if (s == QLatin1String("diamond")) return sym(54, 32.4);
    if (s == QLatin1String("capsule")) return sym(24, 0);
    if (s == QLatin1String("hexagon")) return sym(24, 7.2);
    return sym(0, 0);
}

QPainterPath CanvasShapePath::hexagonPath(const QRectF& rect) {
    const QPointF c = rect.center();
    const double a = rect.width() / 2, b = rect.height() / 2;
    QPainterPath path;
    for (int i = 0; i < 6; ++i) {
        const double theta = (i * 60.0 - 30.0) * M_PI / 180.0;
        const QPointF p(c.x() + a * std::cos(theta), c.y() + b * std::sin(theta));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath CanvasShapePath::diamondPath(const QRectF& rect) {
    const QPointF c = rect.center();
    QPainterPath path;
    path.moveTo(c.x(), rect.top());
    path.lineTo(rect.right(), c.y());
    path.lineTo(c.x(), rect.bottom());
    path.lineTo(rect.left(), c.y());
    path.closeSubpath();
    return path;
}

bool CanvasShapePath::hitTest(const std::optional<QString>& shape, const QRectF& rect, const QPointF& p) {
    if (!(p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom())) return false;
    const QString s = shapeName(shape);
    if (s == QLatin1String("circle")) {
        const QPointF c = rect.center();
        const double dx = (p.x() - c.x()) / (rect.width() / 2), dy = (p.y() - c.y()) / (rect.height() / 2);
        return dx * dx + dy * dy <= 1.0;
    }
    if (s == QLatin1String("diamond")) return diamondPath(rect).contains(p);
    if (s == QLatin1String("hexagon")) return hexagonPath(rect).contains(p);
    return true;
}

QPointF CanvasShapePath::connectionPointOnShape(const std::optional<QString>& shape, const QRectF& rect,
                                                ConnectionSide side) {
    const QPointF c = rect.center();
    const double a = rect.width() / 2, b = rect.height() / 2;
    // Ellipse extreme points and the rectangle's side midpoints coincide.
    const double horizontal = shapeName(shape) == QLatin1String("hexagon") ? a * kCos30 : a;
    switch (side) {
    case ConnectionSide::top: return {c.x(), c.y() - b};
    case ConnectionSide::right: return {c.x() + horizontal, c.y()};
    case ConnectionSide::bottom: return {c.x(), c.y() + b};
    case ConnectionSide::left: return {c.x() - horizontal, c.y()};
    }
    return c;
}

QPointF connectionPoint(const QRectF& rect, ConnectionSide side, const std::optional<QString>& shape) {
    return CanvasShapePath::connectionPointOnShape(shape, rect, side);
}

QList<std::pair<ConnectionSide, QPointF>> allConnectionPoints(const QRectF& rect, const std::optional<QString>& shape) {
    QList<std::pair<ConnectionSide, QPointF>> out;
    for (ConnectionSide s : {ConnectionSide::top, ConnectionSide::right, ConnectionSide::bottom, ConnectionSide::left})
        out.push_back({s, connectionPoint(rect, s, shape)});
    return out;
}

ConnectionSide autoSide(const QRectF& from, const QRectF& to) {
    const double dx = to.center().x() - from.center().x();
    const double dy = to.center().y() - from.center().y();
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? ConnectionSide::right : ConnectionSide::left;
    return dy > 0 ? ConnectionSide::bottom : ConnectionSide::top;
}

RayHit rayRectBoundary(const QRectF& rect, const QPointF& origin, const QPointF& target) {
    const QPointF d = target - origin;
    if (std::hypot(d.x(), d.y()) < 0.001) return {QPointF(rect.right(), rect.center().y()), ConnectionSide::right};
    const double inf = std::numeric_limits<double>::infinity();
    const double tLeft = d.x() < 0 ? (rect.left() - origin.x()) / d.x() : inf;
    const double tRight = d.x() > 0 ? (rect.right() - origin.x()) / d.x() : inf;
    const double tTop = d.y() < 0 ? (rect.top() - origin.y()) / d.y() : inf;
    const double tBottom = d.y() > 0 ? (rect.bottom() - origin.y()) / d.y() : inf;
    const double t = std::min({tLeft, tRight, tTop, tBottom});
    ConnectionSide side = ConnectionSide::bottom;
    if (t == tLeft)
        side = ConnectionSide::left;
    else if (t == tRight)
        side = ConnectionSide::right;
    else if (t == tTop)
        side = ConnectionSide::top;
    return {origin + d * t, side};
}

StraightClip clipStraightLine(const QRectF& fromRect, const QRectF& toRect) {
    const RayHit a = rayRectBoundary(fromRect, fromRect.center(), toRect.center());
    const RayHit b = rayRectBoundary(toRect, toRect.center(), fromRect.center());
    return {a.point, b.point, a.side, b.side};
}

QPainterPath dashPath(const QPainterPath& path) {
    QPainterPath out;
    for (const PathContour& contour : measurePath(path)) {
        const double length = contour.length();
        for (double d = 0.0; d < length; d += 10.0) out.addPath(contour.extract(d, std::min(d + 6.0, length)));
    }
    return out;
}

}  // namespace skerrow
