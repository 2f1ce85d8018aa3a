#pragma once

// The logic behind dragging a block by its gutter handle: which block the pointer hovers,
// one drag at a time for one pointer, the drop place and line from the pointer's height,
// auto-scroll near the editor's top and bottom edges, and on release one move through
// BlockMoveEngine. While a drag runs every event of its pointer reaches the controller,
// wherever it happens (an application-wide route); Escape cancels.

#include "core/editor/block_drag_layout_provider.h"
#include "core/editor/block_move_engine.h"
#include "utils/clock.h"

#include <QObject>
#include <QPointF>
#include <optional>

namespace skerrow::rich {

enum class DropZone : quint8 { before, after, deadZone };
QString dropZoneName(DropZone zone);  // "DropZone.before", ...

// Upper 45 % of a block: before; lower 45 %: after; the middle band (ends included) and a
// block of no height: deadZone.
DropZone calculateDropZone(double y, double blockTop, double blockHeight);
// Pixels to scroll per step for a pointer y below the editor's top: up to -10 within 48 px
// of the top, up to +10 within 48 px of the bottom (growing with the square of the depth).
double calculateAutoScrollDelta(double y, double editorHeight);

class BlockDragController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kAutoScrollMs = 16;
    static constexpr double kEdge = 48;
    static constexpr double kMaxSpeed = 10;

    BlockDragController(BlockDragLayoutProvider& layout, BlockMoveContext& moves, QObject* parent = nullptr);
    ~BlockDragController() override;

    const std::optional<QString>& hoveredNodeId() const { return hoveredNodeId_; }
    bool isDragging() const { return isDragging_; }
    const std::optional<QString>& draggedNodeId() const { return draggedNodeId_; }
    // Index into the body node ids (their count: after the last).
    std::optional<int> dropIndex() const { return dropIndex_; }
    QPointF pointerPosition() const { return pointerPosition_; }
    std::optional<double> indicatorY() const { return indicatorY_; }
    bool autoScrolling() const { return autoScrollTimer_.has_value(); }

    // The gutter's hover (none: left the strip). Ignored while dragging.
    void onBlockHover(const std::optional<QString>& nodeId);
    // Starts dragging the block for one pointer; ignored while dragging and for the
    // virtual header and footer.
    void startDrag(const QString& nodeId, const QPointF& globalPosition, int pointerId);
    // The drag's pointer moved, was released, or was cancelled (route of pointer events).
    void dragUpdate(const QPointF& globalPosition);
    void dragEnd();
    void cancelDrag();
    // Cancels a drag and stops for good (the editor's teardown).
    void dispose();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDropTarget(const QPointF& position);
    void updateAutoScroll(const QPointF& position);
    void scheduleAutoScroll();
    void doAutoScroll();
    void stopAutoScroll();
    void addPointerRoute();
    void cleanupPointerRoute();
    void resetDrag();

    BlockDragLayoutProvider& layout_;
    BlockMoveContext& moves_;
    std::optional<QString> hoveredNodeId_;
    bool isDragging_ = false;
    std::optional<QString> draggedNodeId_;
    std::optional<int> dropIndex_;
    QPointF pointerPosition_;
    std::optional<double> indicatorY_;
    std::optional<int> activePointer_;
    std::optional<Clock::TimerId> autoScrollTimer_;
    std::optional<int> lastDropIndex_;
    bool routed_ = false;
    bool disposed_ = false;
};

}  // namespace skerrow::rich
