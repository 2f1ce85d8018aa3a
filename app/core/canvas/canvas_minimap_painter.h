#pragma once

// The board's overview: every node as a small box, every edge as a hairline and the part of
// the board in view as a blue rectangle, fitted into a small panel.

#include "core/canvas/canvas_view_math.h"
#include "models/canvas_data.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <optional>

namespace skerrow {

inline constexpr double kMinimapWidth = 160;
inline constexpr double kMinimapHeight = 100;

// The nodes' box grown by 80 on every side, scaled to fit the map and centred in it.
struct BoardMinimapGeometry {
    QRectF box;
    double scale = 1;
    QPointF margin;
    QPointF toMap(QPointF canvas) const { return (canvas - box.topLeft()) * scale + margin; }
    QPointF toCanvas(QPointF map) const { return (map - margin) / scale + box.topLeft(); }
};
// Nothing without nodes or for a box without width or height (or not finite).
std::optional<BoardMinimapGeometry> minimapGeometry(const QList<CanvasNode>& nodes,
                                               QSizeF mapSize = {kMinimapWidth, kMinimapHeight});

// "#RRGGBB" (opaque) or "AARRGGBB", with or without the hash; nothing for anything else.
std::optional<QColor> minimapParseHex(const std::optional<QString>& text);

// The board's part (edges and nodes) and the view's rectangle apart: a pan repaints only the
// second over a kept picture of the first.
void paintMinimapBoard(QPainter& painter, const CanvasData& board, QSizeF mapSize, const QColor& ink, bool isDark);
void paintMinimapView(QPainter& painter, const CanvasData& board, QSizeF mapSize, const CanvasView& view,
                      QSizeF viewSize);
// Both; the panel itself is the caller's.
void paintMinimapContent(QPainter& painter, const CanvasData& board, QSizeF mapSize, const CanvasView& view,
                         QSizeF viewSize, const QColor& ink, bool isDark);

}  // namespace skerrow
