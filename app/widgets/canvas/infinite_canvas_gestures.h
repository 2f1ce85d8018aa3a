#pragma once

// The whiteboard's pointer gestures: a press, drag and release of the mouse (moving cards,
// resizing one by a corner, drawing an edge out of a connection point, a marquee with Shift,
// panning the empty board), the wheel's zoom, two-finger pinches, double taps and the hover
// that shows handles. It holds what a gesture running now needs and leaves the board's
// content, selection and view to the board, which it changes through it.

#include "core/canvas/canvas_board_rules.h"
#include "core/canvas/canvas_edge_painter.h"
#include "core/canvas/canvas_view_math.h"
#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>
#include <limits>
#include <optional>
#include <utility>

class QEvent;
class QMouseEvent;
class QWheelEvent;

namespace skerrow {

class InfiniteCanvasWidget;

class SKERROW_APP_API InfiniteCanvasGestures {
public:
    explicit InfiniteCanvasGestures(InfiniteCanvasWidget& board) : w_(board) {}
    InfiniteCanvasGestures(const InfiniteCanvasGestures&) = delete;
    InfiniteCanvasGestures& operator=(const InfiniteCanvasGestures&) = delete;

    // The board's pointer events.
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void wheel(QWheelEvent* event);
    // A pinch gesture or a touchpad's native one: true when it was taken.
    bool gestureEvent(QEvent* event);
    void pinchStart(const QPointF& focal);
    void pinchUpdate(const QPointF& focal, double scale);
    void pinchEnd();
    bool pinching() const { return pinching_; }

    // The space bar held: the pointer pans whatever it presses on. True when that changed.
    bool setSpacePanning(bool on);
    bool spacePanning() const { return spacePanning_; }
    Qt::CursorShape cursor() const;

    // What the board paints of a gesture and of the hover.
    const std::optional<QString>& hoveredNodeId() const { return hoveredNodeId_; }
    const std::optional<QString>& hoveredEdgeId() const { return hoveredEdgeId_; }
    const std::optional<ResizeCorner>& hoveredResizeCorner() const { return hoveredResizeCorner_; }
    const std::optional<EdgeDragPreview>& edgeDragPreview() const { return edgeDragPreview_; }
    const std::optional<QString>& dropTargetGroup() const { return groupDropTargetId_; }
    // The marquee's corners in canvas coordinates while one is drawn.
    std::optional<std::pair<QPointF, QPointF>> marquee() const;
    // A gesture that changes the board runs (cards moved, resized, a marquee, an edge drawn).
    bool changingBoard() const;

    // The edge under a canvas point, if any.
    const CanvasEdge* hitEdge(const QPointF& p) const;

private:
    void onPointerDown(const QPointF& local, Qt::MouseButtons buttons);
    void onHover(const QPointF& local);
    void onScaleStart(const QPointF& focal, Qt::KeyboardModifiers mods);
    void onScaleUpdate(const QPointF& focal, double scale = 1);
    void onScaleEnd(Qt::KeyboardModifiers mods);
    void handleDoubleTap(const QPointF& local);
    void onNodeTap(const QString& id, bool shift);
    std::optional<std::pair<QString, ResizeCorner>> hitResizeHandle(const QPointF& p) const;

    InfiniteCanvasWidget& w_;
    std::optional<QPointF> lastFocalPoint_;
    std::optional<double> gestureStartZoom_;
    bool gestureRunning_ = false;
    bool pinching_ = false;
    double nativePinchScale_ = 1;
    Qt::KeyboardModifiers gestureMods_;
    bool spacePanning_ = false;
    // Cards dragged by one of them, and the group they would drop into.
    std::optional<QString> draggingNodeId_;
    bool nodeDragMoved_ = false;
    std::optional<QString> groupDropTargetId_;
    // The last press, for double taps.
    qint64 lastTapTime_ = std::numeric_limits<qint64>::min() / 2;
    QPointF lastTapPosition_;
    std::optional<QString> hoveredNodeId_;
    std::optional<QString> hoveredEdgeId_;
    std::optional<ResizeCorner> hoveredResizeCorner_;
    std::optional<EdgeDragPreview> edgeDragPreview_;
    std::optional<QString> edgeDragSourceId_;
    std::optional<QString> resizingNodeId_;
    std::optional<ResizeCorner> resizeCorner_;
    std::optional<QRectF> resizeStartBounds_;
    std::optional<QPointF> marqueeStart_, marqueeEnd_;
};

}  // namespace skerrow
