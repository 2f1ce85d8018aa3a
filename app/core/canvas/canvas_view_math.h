#pragma once

// The board view's pure geometry: the pan and zoom transform, fit to view,
// which nodes are drawn and in what order, hit tests, wheel zoom, resizing
// by a corner handle, grid snapping and double-tap timing. The interactive
// board and its tests share these so each rule lives in one place.

#include "models/canvas_data.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>
#include <optional>

namespace skerrow {

inline constexpr double kCanvasMinZoom = 0.1;
inline constexpr double kCanvasMaxZoom = 5.0;
inline constexpr double kCanvasCullMargin = 50.0;
inline constexpr double kCanvasGridSpacing = 24.0;
inline constexpr double kCanvasResizeHandleRadius = 8.0;
inline constexpr double kCanvasMaxNodeSide = 2000.0;
inline constexpr qint64 kCanvasDoubleTapMs = 350;
inline constexpr double kCanvasDoubleTapDistance = 20.0;
inline constexpr double kCanvasEdgeHitPixels = 14.0;

double clampCanvasZoom(double zoom);

// Screen = canvas x zoom + pan; pan is the screen position of the canvas origin.
struct CanvasView {
    QPointF pan;
    double zoom = 1.0;

    QPointF toScreen(const QPointF& canvas) const { return canvas * zoom + pan; }
    QPointF toCanvas(const QPointF& screen) const { return (screen - pan) / zoom; }
    QRectF toScreen(const QRectF& canvas) const { return QRectF(toScreen(canvas.topLeft()), canvas.size() * zoom); }

    friend bool operator==(const CanvasView&, const CanvasView&) = default;
};

// The view a board opens with: its viewport's pan and its zoom clamped to the zoom range.
CanvasView canvasViewFrom(const CanvasViewport& viewport);

// The bounding box of all nodes; nothing without nodes.
std::optional<QRectF> canvasNodesBounds(const QList<CanvasNode>& nodes);

// Fits every node into viewSize with padding pixels around them, zooming in no further than
// maxZoom. Nothing for a board without nodes or whose nodes span no width or no height.
// leftInset pixels at the view's left are covered by the host's chrome: the nodes go right of them.
std::optional<CanvasView> fitCanvasView(const QList<CanvasNode>& nodes, const QSizeF& viewSize, double padding = 60.0,
                                        double maxZoom = 1.0, double leftInset = 0.0);

// The canvas rectangle that is drawn: the view grown by the cull margin (canvas units).
QRectF visibleCanvasRect(const CanvasView& view, const QSizeF& viewSize);
bool nodeOverlaps(const QRectF& visible, const CanvasNode& node);

// Indices of nodes bottom to top: ascending zIndex, list order among equals.
QList<int> canvasPaintOrder(const QList<CanvasNode>& nodes);
// The top node whose shape holds the canvas point, as an index, else -1.
int hitTestCanvasNode(const QList<CanvasNode>& nodes, const QPointF& canvasPoint);

// The view after one wheel step at the pointer: out for a positive vertical delta, else in,
// keeping the canvas point under the pointer where it is.
CanvasView wheelZoomedView(const CanvasView& view, const QPointF& pointer, double deltaY);
// Pinch: the start zoom times scale, clamped, keeping the focal point's canvas point in place.
CanvasView scaledView(const CanvasView& view, const QPointF& focal, double startZoom, double scale);

enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };
QPointF resizeCornerPoint(const QRectF& bounds, ResizeCorner corner);
// The bounds a corner drag to p gives, the opposite corner of start fixed; square keeps the sides equal.
QRectF resizedBounds(const QRectF& start, ResizeCorner corner, const QPointF& p, const QSizeF& minSize, bool square);
// The first corner of the bounds within the handle radius of p, in the order of the enumeration.
std::optional<ResizeCorner> hitResizeCorner(const QRectF& bounds, const QPointF& p);
Qt::CursorShape resizeCursorFor(ResizeCorner corner);

// Alt inverts the board's snap setting while held.
inline bool canvasSnapActive(bool snapToGrid, bool altHeld) { return snapToGrid != altHeld; }
// The nearest multiple of the grid, halves away from zero.
double snapToCanvasGrid(double v);
// Snaps a resized node's edges to the grid: the top-left corner and the bottom-right corner.
QRectF snappedResizeBounds(const QRectF& bounds);

// A second primary press is a double tap when under 350 ms and under 20 pixels from the first.
bool isCanvasDoubleTap(qint64 elapsedMs, const QPointF& first, const QPointF& second);

}  // namespace skerrow
