#pragma once

// A whole whiteboard board in miniature for a note's thumbnail: the board's bounds fitted
// into the box (centred, 5 % of the shorter side around them), edges as thin curves under
// the nodes, node shapes with their labels. Line widths are divided by the scale so that
// they stay 1 and 1.5 on screen at any board size. Pure painting, safe off the UI thread.

#include "models/canvas_data.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

class QPainter;
class QPainterPath;

namespace skerrow::thumbnail {

class CanvasMiniPainter {
public:
    CanvasMiniPainter(QList<CanvasNode> nodes, QList<CanvasEdge> edges, std::optional<QString> defaultEdgeStyle,
                      QColor paper, QColor font, std::optional<QString> fontFamily);

    void paint(QPainter& painter, QSizeF size) const;

    // Board units to box units; none when there is nothing to paint.
    static std::optional<QTransform> fit(const QList<CanvasNode>& nodes, QSizeF box);
    static QString labelOf(const CanvasNode& node);
    static QColor textColorForFill(const QColor& fill);
    static QColor paperCardBg(const QColor& paper);
    // "#RRGGBB" gets alpha FF; other digit counts are read by bit position (alpha in 24..31).
    static QColor parseHexOrDefault(const QString& text, const QColor& fallback);

private:
    void paintNode(QPainter& painter, const CanvasNode& node, double scale) const;
    void paintEdges(QPainter& painter, double scale) const;
    void paintEdgeLabel(QPainter& painter, const QPainterPath& path, const QString& label, QColor colour) const;

    QList<CanvasNode> nodes_;
    QList<CanvasEdge> edges_;
    std::optional<QString> defaultEdgeStyle_;
    QColor paper_;
    QColor font_;
    std::optional<QString> fontFamily_;
};

}  // namespace skerrow::thumbnail
