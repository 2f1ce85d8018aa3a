#include "core/editor/block_drag_controller.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace skerrow::rich {

// ---- Layout helpers ----

QString blockDragTypeName(const kit::Node& node) {
    switch (node.kind()) {
    case kit::NodeKind::task:
        return QStringLiteral("Task");
    case kit::NodeKind::paragraph: {
        const QString type = node.blockType();
        if (type.size() == 7 && type.startsWith(QStringLiteral("header")) && type[6] >= u'1' && type[6] <= u'6')
            return QStringLiteral("H") + type[6];
        if (QuoteMeta::marks(node)) return QStringLiteral("Quote");
        return QStringLiteral("Paragraph");
    }
    case kit::NodeKind::listItem:
        return QStringLiteral("List");
    case kit::NodeKind::image:
        return QStringLiteral("Image");
    default:
        break;
    }
    if (const auto* block = dynamic_cast<const kit::BlockNode*>(&node)) {
        if (block->blockName() == QStringLiteral("table")) return QStringLiteral("Table");
        if (block->blockName() == QStringLiteral("collapsible")) return QStringLiteral("Collapsible");
    }
    if (CodeBlockMeta::marks(node)) return QStringLiteral("Code");
    if (MathBlockMeta::marks(node)) return QStringLiteral("Math");
    if (AssetBlockMeta::marks(node)) return QStringLiteral("Asset");
    if (DiagramMeta::marks(node)) return QStringLiteral("Diagram");
    if (RuleMeta::marks(node)) return QStringLiteral("HR");
    if (RefBlockMeta::marks(node)) return QStringLiteral("Ref");
    return QStringLiteral("Block");
}

QString blockDragPreviewText(const kit::Node& node) {
    if (!node.hasText()) return {};
    const QString text = node.text()->text();
    if (text.size() <= kBlockDragPreviewChars) return text;
    return text.left(kBlockDragPreviewChars) + QStringLiteral("...");
}

// ---- Routines ----

QString dropZoneName(DropZone zone) {
    switch (zone) {
    case DropZone::before:
        return QStringLiteral("DropZone.before");
    case DropZone::after:
        return QStringLiteral("DropZone.after");
    case DropZone::deadZone:
        break;
    }
    return QStringLiteral("DropZone.deadZone");
}

DropZone calculateDropZone(double y, double top, double height) {
    const double f = height > 0 ? std::clamp((y - top) / height, 0.0, 1.0) : 0.5;
    if (f < 0.45) return DropZone::before;
    if (f > 0.55) return DropZone::after;
    return DropZone::deadZone;
}

double calculateAutoScrollDelta(double y, double height) {
    constexpr double edge = BlockDragController::kEdge, speed = BlockDragController::kMaxSpeed;
    if (y < edge) {
        const double t = std::clamp(1 - y / edge, 0.0, 1.0);
        return -(t * t * speed);
    }
    if (y > height - edge) {
        const double t = std::clamp(1 - (height - y) / edge, 0.0, 1.0);
        return t * t * speed;
    }
    return 0;
}

// ---- Controller ----

BlockDragController::BlockDragController(BlockDragLayoutProvider& layout, BlockMoveContext& moves, QObject* parent)
    : QObject(parent), layout_(layout), moves_(moves) {}

BlockDragController::~BlockDragController() {
    cleanupPointerRoute();
    stopAutoScroll();
}

void BlockDragController::onBlockHover(const std::optional<QString>& nodeId) {
    if (isDragging_ || disposed_ || nodeId == hoveredNodeId_) return;
    hoveredNodeId_ = nodeId;
    emit changed();
}

void BlockDragController::startDrag(const QString& nodeId, const QPointF& position, int pointerId) {
    if (isDragging_ || disposed_ || nodeId == kNoteHeaderNodeId || nodeId == kNoteFooterNodeId) return;
    isDragging_ = true;
    draggedNodeId_ = nodeId;
    pointerPosition_ = position;
    activePointer_ = pointerId;
    dropIndex_.reset();
    lastDropIndex_.reset();
    indicatorY_.reset();
    addPointerRoute();
    emit changed();
}

void BlockDragController::dragUpdate(const QPointF& position) {
    if (!isDragging_) return;
    pointerPosition_ = position;
    updateDropTarget(position);
    updateAutoScroll(position);
    emit changed();
}

void BlockDragController::updateDropTarget(const QPointF& position) {
    const std::optional<BlockDragHit> hit = layout_.hitTestNodeAtGlobalY(position.y());
    if (!hit) return;
    const std::vector<QString> ids = layout_.getBodyNodeIds();
    const auto it = std::find(ids.begin(), ids.end(), hit->nodeId);
    if (it == ids.end()) return;
    const int i = int(it - ids.begin());
    DropZone zone = calculateDropZone(position.y(), hit->rect.top(), hit->rect.height());
    if (zone == DropZone::deadZone) {
        // Over the dragged block itself the middle keeps no place; elsewhere it keeps the
        // last one, and counts as before when there was none yet.
        if (hit->nodeId == draggedNodeId_) return;
        if (lastDropIndex_) {
            dropIndex_ = lastDropIndex_;
            return;
        }
        zone = DropZone::before;
    }
    const bool before = zone == DropZone::before;
    dropIndex_ = before ? i : i + 1;
    lastDropIndex_ = dropIndex_;
    indicatorY_ = before ? hit->rect.top() : hit->rect.bottom();
}

void BlockDragController::updateAutoScroll(const QPointF& position) {
    const std::optional<QRectF> editor = layout_.getEditorGlobalRect();
    if (!editor) return;
    if (calculateAutoScrollDelta(position.y() - editor->top(), editor->height()) == 0) {
        stopAutoScroll();
        return;
    }
    if (!autoScrollTimer_) scheduleAutoScroll();
}

void BlockDragController::scheduleAutoScroll() {
    autoScrollTimer_ = Clock::current().schedule(kAutoScrollMs, [this] {
        autoScrollTimer_.reset();
        doAutoScroll();
    });
}

void BlockDragController::doAutoScroll() {
    const std::optional<QRectF> editor = layout_.getEditorGlobalRect();
    if (!editor || !isDragging_) return stopAutoScroll();
    const double delta = calculateAutoScrollDelta(pointerPosition_.y() - editor->top(), editor->height());
    if (delta == 0) return stopAutoScroll();
    scheduleAutoScroll();  // the next step; a tick that cannot scroll waits for the next one
    const std::optional<double> offset = layout_.scrollOffset();
    if (!offset) return;
    const double next = std::clamp(*offset + delta, 0.0, std::max(0.0, layout_.maxScrollExtent()));
    if (next == *offset) return;
    layout_.jumpScrollTo(next);
    updateDropTarget(pointerPosition_);
    emit changed();
}

void BlockDragController::stopAutoScroll() {
    if (autoScrollTimer_) Clock::current().cancel(*autoScrollTimer_);
    autoScrollTimer_.reset();
}

void BlockDragController::dragEnd() {
    if (!isDragging_) return;
    cleanupPointerRoute();
    stopAutoScroll();
    if (draggedNodeId_ && dropIndex_) {
        const std::vector<QString> ids = layout_.getBodyNodeIds();
        const auto it = std::find(ids.begin(), ids.end(), *draggedNodeId_);
        if (it != ids.end()) {
            const int i = int(it - ids.begin());
            const int drop = *dropIndex_;
            if (drop >= int(ids.size()) || (drop != i && drop != i + 1)) {
                const int start = moves_.document().indexOf(ids.front());
                BlockMoveEngine::moveBlocks(moves_, {*draggedNodeId_}, std::nullopt, start + drop);
            }
        }
    }
    resetDrag();
}

void BlockDragController::cancelDrag() {
    cleanupPointerRoute();
    stopAutoScroll();
    resetDrag();
}

void BlockDragController::dispose() {
    cancelDrag();
    stopAutoScroll();
    disposed_ = true;
}

void BlockDragController::resetDrag() {
    isDragging_ = false;
    draggedNodeId_.reset();
    dropIndex_.reset();
    indicatorY_.reset();
    activePointer_.reset();
    lastDropIndex_.reset();
    emit changed();
}

void BlockDragController::addPointerRoute() {
    if (routed_ || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(this);
    routed_ = true;
}

void BlockDragController::cleanupPointerRoute() {
    if (!routed_) return;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    routed_ = false;
}

bool BlockDragController::eventFilter(QObject* watched, QEvent* event) {
    // Widgets only: a mouse event reaches its window first, whose own handling (the mouse
    // grab) must stay untouched.
    if (!isDragging_ || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The same event reaches the filter once per widget it propagates to.
        if (e->globalPosition() != pointerPosition_) dragUpdate(e->globalPosition());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            if (e->globalPosition() != pointerPosition_) dragUpdate(e->globalPosition());
            dragEnd();
            return true;  // the drop is the drag's own: no click below
        }
        return false;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDrag();
            return true;
        }
        return false;
    case QEvent::TouchCancel:
        cancelDrag();
        return false;
    default:
        return false;
    }
}

}  // namespace skerrow::rich
