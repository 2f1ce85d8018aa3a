#pragma once

// Painters drawn above a drawing: the select tool's overlay (selection frame and
// handles, the outline of a scale or rotation being dragged, the marquee and the
// lasso), the width sample of the tool rail's width chip, and the minimap (every
// stroke as a thin polyline, with the part of the drawing the view shows).

#include "models/ink_canvas/ink_entity.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>

class QPainter;

namespace skerrow {

struct InkSelectionOverlayPainter {
    QColor color;
    std::optional<QList<QPointF>> lassoPoints;
    std::optional<QRectF> marqueeRect;
    std::optional<QRectF> selectionRect;  // while a handle is dragged: the bounds at the start of the drag
    bool showHandles = false;
    std::optional<QPointF> pivot;  // present while a handle is dragged
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0;
    double handleUnit = 1.0;  // drawing units per screen pixel: the frame and handles keep their size on screen

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const InkSelectionOverlayPainter& old) const { return !(*this == old); }
    friend bool operator==(const InkSelectionOverlayPainter&, const InkSelectionOverlayPainter&) = default;

    // Dashes of 6 with gaps of 4, starting afresh at `from`; nothing for a zero-length line.
    static void drawDashedLine(QPainter& painter, QPointF from, QPointF to);
};

struct InkWidthChipPainter {
    double width = 2.5;
    QColor color;

    void paint(QPainter& painter, QSizeF size) const;
    friend bool operator==(const InkWidthChipPainter&, const InkWidthChipPainter&) = default;
};

struct InkMinimapPainter {
    QSizeF canvasSize;
    QTransform viewTransform;  // canvas units to the on-screen view
    QSizeF viewportSize;       // the view's size; empty: the canvas size
    QList<InkStroke> strokes;  // visible layers, paint order
    QColor paperColor;
    QColor accentColor;

    void paint(QPainter& painter, QSizeF size) const;
    // The two halves of paint: the paper and strokes (the same for every view), then the
    // view's frame and the border over them.
    void paintContent(QPainter& painter, QSizeF size) const;
    void paintFrame(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const InkMinimapPainter& old) const;
    // Whether paintContent would draw something else (the view aside).
    bool contentDiffers(const InkMinimapPainter& old) const;

    // 140 on the longer side, the shorter side raised to at least 72, aspect kept.
    static QSizeF minimapSize(QSizeF canvasSize);
    // The canvas point under a position on a minimap of the given size, clamped to the drawing.
    static QPointF canvasPointAt(QPointF local, QSizeF minimapSize, QSizeF canvasSize);
};

}  // namespace skerrow
