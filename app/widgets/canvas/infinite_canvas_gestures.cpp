#include "widgets/canvas/infinite_canvas_gestures.h"

#include "widgets/canvas/infinite_canvas_widget.h"

#include "config/s.h"
#include "core/canvas/board_node_creation.h"
#include "core/canvas/canvas_colors.h"
#include "core/canvas/canvas_keys.h"
#include "core/canvas/canvas_node_renderer.h"
#include "core/layout/edge_path.h"
#include "utils/color_utils.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_board_accessible.h"
#include "widgets/canvas/canvas_text_node_editor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

namespace skerrow {

bool InfiniteCanvasGestures::setSpacePanning(bool on) {
    if (on == spacePanning_) return false;
    spacePanning_ = on;
    return true;
}

std::optional<std::pair<QPointF, QPointF>> InfiniteCanvasGestures::marquee() const {
    if (!marqueeStart_ || !marqueeEnd_) return std::nullopt;
    return std::pair{*marqueeStart_, *marqueeEnd_};
}

bool InfiniteCanvasGestures::changingBoard() const {
    return (draggingNodeId_ && nodeDragMoved_) || resizingNodeId_ || marqueeStart_ || edgeDragPreview_;
}

void InfiniteCanvasGestures::pinchStart(const QPointF& focal) {
    if (!w_.data_) return;
    // The first finger's press began a one-pointer gesture: the second finger makes it a pinch.
    if (gestureRunning_) {
        gestureRunning_ = false;
        onScaleEnd(Qt::NoModifier);
    }
    pinching_ = true;
    lastFocalPoint_ = focal;
    gestureStartZoom_ = w_.view_.zoom;
    gestureMods_ = Qt::NoModifier;
}

void InfiniteCanvasGestures::pinchUpdate(const QPointF& focal, double scale) {
    if (!pinching_) pinchStart(focal);
    if (!pinching_) return;
    onScaleUpdate(focal, scale);
}

void InfiniteCanvasGestures::pinchEnd() {
    if (!pinching_) return;
    pinching_ = false;
    onScaleEnd(Qt::NoModifier);
}

bool InfiniteCanvasGestures::gestureEvent(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            const QPointF focal = w_.mapFromGlobal(pinch->centerPoint().toPoint());
            if (pinch->state() == Qt::GestureStarted) pinchStart(focal);
            else if (pinch->state() == Qt::GestureUpdated) pinchUpdate(focal, pinch->totalScaleFactor());
            else pinchEnd();
            g->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        // A touchpad pinch: steps of scale − 1 between a begin and an end.
        auto* n = static_cast<QNativeGestureEvent*>(event);
        if (n->gestureType() == Qt::BeginNativeGesture) {
            nativePinchScale_ = 1;
            pinchStart(n->position());
        } else if (n->gestureType() == Qt::ZoomNativeGesture) {
            nativePinchScale_ *= 1 + n->value();
            pinchUpdate(n->position(), nativePinchScale_);
        } else if (n->gestureType() == Qt::EndNativeGesture) {
            pinchEnd();
        }
        event->accept();
        return true;
    }
    return false;
}

Qt::CursorShape InfiniteCanvasGestures::cursor() const {
    if (spacePanning_) return Qt::OpenHandCursor;
    if (draggingNodeId_ && gestureRunning_) return Qt::ClosedHandCursor;
    if (resizeCorner_) return resizeCursorFor(*resizeCorner_);
    if (hoveredResizeCorner_) return resizeCursorFor(*hoveredResizeCorner_);
    return Qt::ArrowCursor;
}

// ---- hit tests

std::optional<std::pair<QString, ResizeCorner>> InfiniteCanvasGestures::hitResizeHandle(const QPointF& p) const {
    if (!w_.data_) return std::nullopt;
    for (const QString& id : w_.selectedNodeIds_) {
        const CanvasNode* n = w_.data_->nodeById(id);
        if (!n) continue;
        if (auto corner = hitResizeCorner(n->bounds(), p)) return std::make_pair(id, *corner);
    }
    return std::nullopt;
}

const CanvasEdge* InfiniteCanvasGestures::hitEdge(const QPointF& p) const {
    if (!w_.data_) return nullptr;
    for (const CanvasEdge& e : w_.data_->edges) {
        const CanvasNode* a = w_.data_->nodeById(e.fromNode);
        const CanvasNode* b = w_.data_->nodeById(e.toNode);
        if (!a || !b) continue;
        const ConnectionSide s1 = parseConnectionSide(e.fromSide).value_or(autoSide(a->bounds(), b->bounds()));
        const ConnectionSide s2 = parseConnectionSide(e.toSide).value_or(autoSide(b->bounds(), a->bounds()));
        const QPointF p1 = CanvasShapePath::connectionPointOnShape(a->shape, a->bounds(), s1);
        const QPointF p2 = CanvasShapePath::connectionPointOnShape(b->shape, b->bounds(), s2);
        const QString style = e.style.value_or(w_.data_->viewport.defaultEdgeStyle.value_or(QStringLiteral("bezier")));
        const QPainterPath path = buildEdgeCurve(p1, s1, p2, s2, style, e.waypoints.value_or(QList<QPointF>{}), 0).path;
        if (isPointNearEdgePath(path, p, kCanvasEdgeHitPixels / w_.view_.zoom)) return &e;
    }
    return nullptr;
}

// ---- pointer

void InfiniteCanvasGestures::press(QMouseEvent* event) {
    const QPointF local = event->position();
    onPointerDown(local, event->buttons());
    if (event->buttons() == Qt::LeftButton) {
        gestureRunning_ = true;
        onScaleStart(local, event->modifiers());
    }
    event->accept();
}

void InfiniteCanvasGestures::move(QMouseEvent* event) {
    if (gestureRunning_ && (event->buttons() & Qt::LeftButton)) {
        gestureMods_ = event->modifiers();
        onScaleUpdate(event->position());
    } else if (!gestureRunning_) {
        onHover(event->position());
    }
}

void InfiniteCanvasGestures::release(QMouseEvent* event) {
    if (!gestureRunning_ || event->button() != Qt::LeftButton) return;
    onScaleEnd(event->modifiers());
    gestureRunning_ = false;
    w_.setCursor(cursor());
}

void InfiniteCanvasGestures::onPointerDown(const QPointF& local, Qt::MouseButtons buttons) {
    if (!w_.hasFocus()) w_.requestKeyboardFocus();
    if (buttons == Qt::RightButton) {
        // The menu opens after this frame, once: never a second while one is open.
        if (w_.config_.readOnly || w_.dialogOpen_ || w_.contextMenuPending_) return;
        w_.contextMenuPending_ = true;
        const QPoint global = w_.mapToGlobal(local.toPoint());
        QTimer::singleShot(0, &w_, [self = QPointer<InfiniteCanvasWidget>(&w_), global, local] {
            if (!self) return;
            self->contextMenuPending_ = false;
            self->showContextMenu(global, local);
        });
        return;
    }
    if (buttons != Qt::LeftButton) return;
    if (w_.config_.readOnly && !w_.config_.isPreview) return;
    const qint64 now = w_.nowMs_();
    if (isCanvasDoubleTap(now - lastTapTime_, lastTapPosition_, local)) {
        lastTapTime_ = std::numeric_limits<qint64>::min() / 2;  // a third press starts afresh
        handleDoubleTap(local);
    } else {
        lastTapTime_ = now;
        lastTapPosition_ = local;
    }
}

void InfiniteCanvasGestures::onHover(const QPointF& local) {
    if (!w_.data_) return;
    const QPointF p = w_.view_.toCanvas(local);
    std::optional<ResizeCorner> corner;
    std::optional<QString> node, edge;
    if (!w_.config_.readOnly) {
        if (auto handle = hitResizeHandle(p)) corner = handle->second;
    }
    if (!corner) {
        const int i = hitTestCanvasNode(w_.data_->nodes, p);
        if (i >= 0)
            node = w_.data_->nodes[i].id;
        else if (const CanvasEdge* e = hitEdge(p))
            edge = e->id;
    }
    if (corner == hoveredResizeCorner_ && node == hoveredNodeId_ && edge == hoveredEdgeId_) return;
    hoveredResizeCorner_ = corner;
    hoveredNodeId_ = node;
    hoveredEdgeId_ = edge;
    w_.rebuild();
}

void InfiniteCanvasGestures::wheel(QWheelEvent* event) {
    event->accept();
    if (w_.config_.readOnly) return;
    w_.view_ = wheelZoomedView(w_.view_, event->position(),
                            event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y());
    w_.rebuild();
    w_.notifyViewportChanged();
}

void InfiniteCanvasGestures::onScaleStart(const QPointF& f, Qt::KeyboardModifiers mods) {
    lastFocalPoint_ = f;
    gestureStartZoom_ = w_.view_.zoom;
    gestureMods_ = mods;
    if (spacePanning_ || !w_.data_) return;
    if (w_.config_.readOnly) return;  // decorations of previews come with the decoration layer
    const bool shift = mods & Qt::ShiftModifier;
    const QPointF p = w_.view_.toCanvas(f);
    if (w_.decorations_.decorationPointerDown(f, shift)) return;
    w_.selectedDecorationIds_.clear();

    QStringList candidates;
    if (hoveredNodeId_) candidates << *hoveredNodeId_;
    candidates << w_.selectedNodeIds_;
    if (auto cp = hitConnectionPoint(*w_.data_, candidates, p)) {
        const CanvasNode* n = w_.data_->nodeById(cp->nodeId);
        const QPointF start = CanvasShapePath::connectionPointOnShape(n->shape, n->bounds(), cp->side);
        edgeDragSourceId_ = cp->nodeId;
        edgeDragPreview_ = EdgeDragPreview{cp->side, start, start, std::nullopt, std::nullopt};
        w_.rebuild();
        return;
    }
    if (auto handle = hitResizeHandle(p)) {
        resizingNodeId_ = handle->first;
        resizeCorner_ = handle->second;
        resizeStartBounds_ = w_.data_->nodeById(handle->first)->bounds();
        return;
    }
    const int hit = hitTestCanvasNode(w_.data_->nodes, p);
    if (hit >= 0) {
        const QString id = w_.data_->nodes[hit].id;
        draggingNodeId_ = id;
        nodeDragMoved_ = false;
        if (shift) {
            if (!w_.selectedNodeIds_.contains(id)) w_.selectedNodeIds_.append(id);
        } else if (!w_.selectedNodeIds_.contains(id)) {
            w_.selectedNodeIds_ = {id};
            w_.selectedEdgeIds_.clear();
        }
        if (w_.editingNodeId_ && *w_.editingNodeId_ != id) w_.editingNodeId_.reset();
        w_.rebuild();
        return;
    }
    if (const CanvasEdge* e = hitEdge(p)) {
        if (!shift) {
            w_.selectedNodeIds_.clear();
            w_.selectedEdgeIds_.clear();
        }
        if (!w_.selectedEdgeIds_.contains(e->id)) w_.selectedEdgeIds_.append(e->id);
        w_.editingNodeId_.reset();
        w_.rebuild();
        return;
    }
    if (shift) {
        marqueeStart_ = marqueeEnd_ = p;
    } else {
        w_.selectedNodeIds_.clear();
        w_.selectedEdgeIds_.clear();
        w_.editingNodeId_.reset();
    }
    w_.rebuild();
}

void InfiniteCanvasGestures::onScaleUpdate(const QPointF& f, double scale) {
    if (!lastFocalPoint_ || !w_.data_) return;
    if (w_.decorations_.dragging()) {
        w_.decorations_.decorationPointerMove(f);
        return;
    }
    if (edgeDragPreview_) {
        const QPointF p = w_.view_.toCanvas(f);
        if (auto t = findEdgeTarget(*w_.data_, *edgeDragSourceId_, p, kEdgeTargetMarginDrawing)) {
            const CanvasNode* n = w_.data_->nodeById(t->nodeId);
            edgeDragPreview_->currentPoint = CanvasShapePath::connectionPointOnShape(n->shape, n->bounds(), t->side);
            edgeDragPreview_->targetNodeId = t->nodeId;
            edgeDragPreview_->targetSide = t->side;
        } else {
            edgeDragPreview_->currentPoint = p;
            edgeDragPreview_->targetNodeId.reset();
            edgeDragPreview_->targetSide.reset();
        }
        lastFocalPoint_ = f;
        w_.rebuild();
        return;
    }
    if (resizingNodeId_) {
        if (CanvasNode* n = w_.data_->nodeById(*resizingNodeId_)) {
            const QSizeF min = w_.config_.renderers->get(n->type).minSize();
            const QRectF r = resizedBounds(*resizeStartBounds_, *resizeCorner_, w_.view_.toCanvas(f), min,
                                           gestureMods_ & Qt::ShiftModifier);
            n->x = r.x();
            n->y = r.y();
            n->width = r.width();
            n->height = r.height();
        }
        lastFocalPoint_ = f;
        w_.rebuild();
        return;
    }
    if (marqueeStart_) {
        marqueeEnd_ = w_.view_.toCanvas(f);
        lastFocalPoint_ = f;
        w_.rebuild();
        return;
    }
    if (draggingNodeId_ && !w_.config_.readOnly && !spacePanning_) {
        const QPointF delta = (f - *lastFocalPoint_) / w_.view_.zoom;
        lastFocalPoint_ = f;
        const QSet<QString> moved = draggedNodeSet(*w_.data_, w_.selectedNodeIds_);
        for (CanvasNode& n : w_.data_->nodes) {
            if (!moved.contains(n.id)) continue;
            n.x += delta.x();
            n.y += delta.y();
        }
        nodeDragMoved_ = true;
        groupDropTargetId_ = groupDropTarget(*w_.data_, *draggingNodeId_, w_.selectedNodeIds_);
        w_.rebuild();
        return;
    }
    if (scale != 1 && gestureStartZoom_) w_.view_ = scaledView(w_.view_, f, *gestureStartZoom_, scale);
    w_.view_.pan += f - *lastFocalPoint_;
    lastFocalPoint_ = f;
    w_.rebuild();
    w_.notifyViewportChanged();
}

void InfiniteCanvasGestures::onScaleEnd(Qt::KeyboardModifiers mods) {
    if (!w_.data_) return;
    if (w_.decorations_.dragging()) {
        w_.decorations_.decorationPointerUp();
        lastFocalPoint_.reset();
        return;
    }
    const bool snap = canvasSnapActive(w_.data_->viewport.snapToGrid, mods & Qt::AltModifier);
    if (resizingNodeId_) {
        if (CanvasNode* n = w_.data_->nodeById(*resizingNodeId_)) {
            if (snap) {
                const QRectF r = snappedResizeBounds(n->bounds());
                n->x = r.x();
                n->y = r.y();
                n->width = r.width();
                n->height = r.height();
            }
            w_.lastNodeSize_ = QSizeF(n->width, n->height);
            w_.notifyChanged();
        }
        resizingNodeId_.reset();
        resizeCorner_.reset();
        resizeStartBounds_.reset();
        lastFocalPoint_.reset();
        w_.rebuild();
        return;
    }
    if (marqueeStart_) {
        const QRectF r = QRectF(*marqueeStart_, *marqueeEnd_).normalized();
        if (r.width() > 5 || r.height() > 5) {
            for (const CanvasNode& n : w_.data_->nodes) {
                const bool overlaps =
                    n.x < r.right() && n.x + n.width > r.left() && n.y < r.bottom() && n.y + n.height > r.top();
                if (overlaps && !w_.selectedNodeIds_.contains(n.id)) w_.selectedNodeIds_.append(n.id);
            }
        }
        marqueeStart_.reset();
        marqueeEnd_.reset();
        lastFocalPoint_.reset();
        w_.rebuild();
        return;
    }
    if (edgeDragPreview_) {
        const EdgeDragPreview preview = *edgeDragPreview_;
        const QString source = *edgeDragSourceId_;
        edgeDragPreview_.reset();
        edgeDragSourceId_.reset();
        lastFocalPoint_.reset();
        BoardIdAllocator ids(*w_.data_);
        if (auto r = completeEdgeDrop(*w_.data_, ids, source, preview.sourceSide, preview.currentPoint, w_.lastNodeSize_,
                                      w_.lastNodeColor_)) {
            if (r->newNodeId) {
                w_.selectedNodeIds_ = {*r->newNodeId};
                w_.selectedEdgeIds_.clear();
                w_.editingNodeId_ = r->newNodeId;
            }
            w_.rebuild();
            w_.notifyChanged();
        } else {
            w_.rebuild();
        }
        return;
    }
    if (draggingNodeId_) {
        if (!nodeDragMoved_ && !w_.editingNodeId_) {
            onNodeTap(*draggingNodeId_, mods & Qt::ShiftModifier);
        } else if (nodeDragMoved_) {
            if (snap) snapMovedSet(*w_.data_, *draggingNodeId_, draggedNodeSet(*w_.data_, w_.selectedNodeIds_));
            applyGroupMembershipOnDrop(*w_.data_, w_.selectedNodeIds_);
            w_.notifyChanged();
        }
    }
    groupDropTargetId_.reset();
    draggingNodeId_.reset();
    nodeDragMoved_ = false;
    lastFocalPoint_.reset();
    gestureStartZoom_.reset();
    w_.rebuild();
}

void InfiniteCanvasGestures::handleDoubleTap(const QPointF& local) {
    if (!w_.data_) return;
    if (w_.config_.readOnly) {
        if (w_.config_.isPreview && w_.config_.onPreviewDoubleTap) w_.config_.onPreviewDoubleTap();
        return;
    }
    const QPointF p = w_.view_.toCanvas(local);
    // A sticky note over the cards opens for typing.
    if (const std::optional<QString> deco = hitBoardDecoration(*w_.data_, p)) {
        w_.editStickyNote(*deco);
        return;
    }
    const int hit = hitTestCanvasNode(w_.data_->nodes, p);
    if (hit < 0) {
        BoardEditState state;
        state.lastResizeSize = w_.lastNodeSize_;
        state.lastAppliedColor = w_.lastNodeColor_;
        if (auto id = BoardNodeCreation::createTextNode(*w_.data_, state, p)) {
            w_.selectedNodeIds_ = {*id};
            w_.selectedEdgeIds_.clear();
            w_.editingNodeId_ = *id;
            w_.rebuild();
            w_.notifyChanged();
        }
        return;
    }
    const CanvasNode& n = w_.data_->nodes[hit];
    if (n.type == QLatin1String("text")) {
        w_.selectedNodeIds_ = {n.id};
        w_.editingNodeId_ = n.id;
        w_.rebuild();
    } else if (n.type == QLatin1String("image")) {
        w_.openAttachmentCard(n.id);
    }
}

void InfiniteCanvasGestures::onNodeTap(const QString& id, bool shift) {
    if (w_.config_.readOnly) return;
    if (!shift) {
        w_.selectedNodeIds_.clear();
        w_.selectedEdgeIds_.clear();
    }
    if (!w_.selectedNodeIds_.contains(id)) w_.selectedNodeIds_.append(id);
    w_.editingNodeId_.reset();
    w_.rebuild();
}

}  // namespace skerrow
