#pragma once

// Geometry of board node shapes and the small geometry every edge shares:
// node sides, the automatic side choice, straight clipping and dashing. All
// functions are pure and answer in the coordinates of the rectangle given.

#include <QList>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>

namespace skerrow {

enum class ConnectionSide { top, right, bottom, left };

// "top", "right", "bottom", "left".
QString connectionSideName(ConnectionSide side);
// "ConnectionSide." followed by the name.
QString connectionSideText(ConnectionSide side);
// The side named by text; nothing for any other text (the side is then chosen automatically).
std::optional<ConnectionSide> parseConnectionSide(const QString& text);
std::optional<ConnectionSide> parseConnectionSide(const std::optional<QString>& text);
// Outward unit direction (the y axis points down).
QPointF sideDirection(ConnectionSide side);
bool isHorizontalSide(ConnectionSide side);
ConnectionSide oppositeSide(ConnectionSide side);

class CanvasShapePath {
public:
    // Closed outline of the shape filling rect; unknown and absent shapes are "rounded".
    static QPainterPath getPath(const std::optional<QString>& shape, const QRectF& rect);
    // Content inset: horizontal for left and right, vertical for top and bottom.
    static QMarginsF shapeInset(const std::optional<QString>& shape);
    // Whether point lies inside the node; rectangles are half-open (right and bottom edges outside).
    static bool hitTest(const std::optional<QString>& shape, const QRectF& rect, const QPointF& point);
    static QPointF connectionPointOnShape(const std::optional<QString>& shape, const QRectF& rect, ConnectionSide side);

    static QPainterPath hexagonPath(const QRectF& rect);
    static QPainterPath diamondPath(const QRectF& rect);
};

QPointF connectionPoint(const QRectF& rect, ConnectionSide side, const std::optional<QString>& shape = std::nullopt);
// The four (side, point) pairs in the order top, right, bottom, left.
QList<std::pair<ConnectionSide, QPointF>> allConnectionPoints(const QRectF& rect, const std::optional<QString>& shape);
// The side of from that faces to.
ConnectionSide autoSide(const QRectF& from, const QRectF& to);

struct RayHit {
    QPointF point;
    ConnectionSide side;
};
// Where the ray from origin (inside rect) towards target leaves rect.
RayHit rayRectBoundary(const QRectF& rect, const QPointF& origin, const QPointF& target);

struct StraightClip {
    QPointF start;
    QPointF end;
    ConnectionSide fromSide;
    ConnectionSide toSide;
};
// The centre-to-centre line of two rectangles clipped to their borders.
StraightClip clipStraightLine(const QRectF& fromRect, const QRectF& toRect);

// The dashes (6 on, 4 off, restarting on every contour) of a path.
QPainterPath dashPath(const QPainterPath& path);

}  // namespace skerrow
