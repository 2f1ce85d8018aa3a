#include "core/canvas/canvas_minimap_painter.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace skerrow {

std::optional<BoardMinimapGeometry> minimapGeometry(const QList<CanvasNode>& nodes, QSizeF mapSize) {
    if (nodes.isEmpty()) return std::nullopt;
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const CanvasNode& n : nodes) {
        left = std::min(left, n.x);
        top = std::min(top, n.y);
        right = std::max(right, n.x + n.width);
        bottom = std::max(bottom, n.y + n.height);
    }
    const QRectF box(QPointF(left - 80, top - 80), QPointF(right + 80, bottom + 80));
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.width() <= 0 || box.height() <= 0)
        return std::nullopt;
    BoardMinimapGeometry g;
    g.box = box;
    g.scale = std::min(mapSize.width() / box.width(), mapSize.height() / box.height());
    if (!(g.scale > 0) || !std::isfinite(g.scale)) return std::nullopt;
    g.margin = QPointF((mapSize.width() - box.width() * g.scale) / 2, (mapSize.height() - box.height() * g.scale) / 2);
    return g;
}

std::optional<QColor> minimapParseHex(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString s = *text;
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() == 6) s.prepend(QStringLiteral("FF"));
    if (s.size() != 8) return std::nullopt;
    bool ok = false;
    const uint argb = s.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(argb);
}

void paintMinimapBoard(QPainter& painter, const CanvasData& board, QSizeF mapSize, const QColor& ink, bool isDark) {
    const auto g = minimapGeometry(board.nodes, mapSize);
    if (!g) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QHash<QString, const CanvasNode*> byId;
    for (const CanvasNode& n : board.nodes)
        if (!byId.contains(n.id)) byId.insert(n.id, &n);
    QColor faint = ink;
    faint.setAlphaF(0.12f);
    painter.setPen(QPen(faint, 0.5));
    for (const CanvasEdge& e : board.edges) {
        const CanvasNode* from = byId.value(e.fromNode);
        const CanvasNode* to = byId.value(e.toNode);
        if (!from || !to) continue;
        painter.drawLine(g->toMap(from->bounds().center()), g->toMap(to->bounds().center()));
    }
    painter.setPen(Qt::NoPen);
    const QColor fallback = isDark ? QColor::fromRgbF(1, 1, 1, 0.25f) : faint;
    for (const CanvasNode& n : board.nodes) {
        const QPointF topLeft = g->toMap(QPointF(n.x, n.y));
        const QSizeF size(std::max(3.0, n.width * g->scale), std::max(3.0, n.height * g->scale));
        painter.setBrush(minimapParseHex(n.color).value_or(fallback));
        painter.drawRoundedRect(QRectF(topLeft, size), 2, 2);
    }
    painter.restore();
}

void paintMinimapView(QPainter& painter, const CanvasData& board, QSizeF mapSize, const CanvasView& view,
                      QSizeF viewSize) {
    const auto g = minimapGeometry(board.nodes, mapSize);
    if (!g || !(view.zoom > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF visibleTopLeft = -view.pan / view.zoom;
    const QRectF visible(g->toMap(visibleTopLeft),
                         g->toMap(visibleTopLeft + QPointF(viewSize.width(), viewSize.height()) / view.zoom));
    QColor blue(0x5B, 0x9B, 0xD5);
    QColor fill = blue;
    fill.setAlphaF(0.10f);
    blue.setAlphaF(0.5f);
    painter.setBrush(fill);
    painter.setPen(QPen(blue, 1));
    // Held near the map: a far view must not hand the rasteriser a huge rectangle.
    const QRectF near = QRectF(QPointF(0, 0), mapSize).adjusted(-4, -4, 4, 4);
    const QRectF shown = visible.normalized().intersected(near);
    if (!shown.isEmpty()) painter.drawRoundedRect(shown, 2, 2);
    painter.restore();
}

void paintMinimapContent(QPainter& painter, const CanvasData& board, QSizeF mapSize, const CanvasView& view,
                         QSizeF viewSize, const QColor& ink, bool isDark) {
    paintMinimapBoard(painter, board, mapSize, ink, isDark);
    paintMinimapView(painter, board, mapSize, view, viewSize);
}

}  // namespace skerrow
