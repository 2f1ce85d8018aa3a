#include "widgets/rich_doc_editor/block_drag_support.h"

#include "core/editor/blocks/note_header_footer.h"
#include "utils/color_utils.h"
#include "widgets/block_drag_gutter_strip.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace skerrow::rich {

// ---- Move context ----

kit::Document& RichBlockMoveContext::document() { return editor_.document(); }
int RichBlockMoveContext::virtualHeaderOffset() const { return editor_.virtualHeaderOffset(); }

std::optional<kit::DocumentSelection> RichBlockMoveContext::getCurrentSelection() const {
    return editor_.composer().selection();
}

void RichBlockMoveContext::setSelection(const kit::DocumentSelection& selection) {
    editor_.composer().setSelection(selection, kit::SelectionChangeType::placeCaret,
                                    kit::SelectionChangeReason::contentChange);
}

void RichBlockMoveContext::pushHistorySnapshot(bool force, const QString& tag) {
    editor_.pushHistorySnapshot(tag, force);
}

void RichBlockMoveContext::invalidateCaches() { editor_.invalidateDraftCaches(); }

void RichBlockMoveContext::markDirtyAndSerialize(const QString& reason) {
    editor_.draftTimer().markDirty();
    editor_.emitDraftNowFromDoc(reason);
}

void RichBlockMoveContext::ensureNodeVisible(const QString& nodeId) {
    QPointer<RichDocEditor> editor(&editor_);
    editor_.afterFrame([editor, nodeId] {
        if (!editor || !editor->editorReady()) return;
        kit::DocumentEditorView& view = editor->view();
        const QRectF box = view.documentLayout().blockRect(nodeId);
        if (box.isNull()) return;
        const double offset = view.verticalScrollBar()->value();
        const double top = box.top() - offset;  // in the viewport
        const double extent = view.viewport()->height();
        double next = offset;
        if (top < kVisibleMargin)
            next = offset + top - kVisibleMargin;
        else if (top + box.height() > extent - kVisibleMargin)
            next = offset + top + box.height() - extent + kVisibleMargin;
        else
            return;
        next = std::clamp(next, 0.0, double(view.verticalScrollBar()->maximum()));
        view.scrollToY(next, kit::ScrollMode::animate, kScrollMs);
    });
}

void RichBlockMoveContext::refreshUI() {
    editor_.view().viewport()->update();
    editor_.blockDrag().placeGutter();
}

// ---- Layout provider ----

kit::DocumentEditorView* RichBlockDragLayout::view() const {
    return editor_.editorReady() ? &editor_.view() : nullptr;
}

// The text's own left edge and width: the body's insets change with the window's width
// (and vanish on a fixed page), so the viewport tells where the text runs.
double RichBlockDragLayout::contentLeftOffset() const {
    kit::DocumentEditorView* v = view();
    return v ? v->viewport()->mapTo(&editor_, QPoint(0, 0)).x() : 0;
}

double RichBlockDragLayout::contentAreaWidth() const {
    kit::DocumentEditorView* v = view();
    if (!v || !getEditorGlobalRect()) return kBlockDragDefaultContentWidth;
    return v->viewport()->width();
}

std::optional<QRectF> RichBlockDragLayout::getEditorGlobalRect() const {
    if (!editor_.isVisible() || editor_.width() <= 0) return std::nullopt;
    return QRectF(editor_.mapToGlobal(QPointF(0, 0)), QSizeF(editor_.size()));
}

std::optional<QRectF> RichBlockDragLayout::getNodeGlobalRect(const QString& nodeId) const {
    kit::DocumentEditorView* v = view();
    if (!v || v->document().indexOf(nodeId) < 0) return std::nullopt;
    const QRectF box = v->documentLayout().blockRect(nodeId);
    if (box.isNull()) return std::nullopt;
    const QPointF topLeft = v->viewport()->mapToGlobal(v->documentToViewport(box.topLeft()));
    return QRectF(topLeft, box.size());
}

std::optional<BlockDragHit> RichBlockDragLayout::hitTestNodeAtGlobalY(double globalY) const {
    kit::DocumentEditorView* v = view();
    if (!v) return std::nullopt;
    const double y = v->viewport()->mapFromGlobal(QPointF(0, globalY)).y();
    const std::optional<kit::DocumentPosition> at =
        v->documentLayout().positionAt(v->viewportToDocument(QPointF(v->viewport()->width() / 2.0, y)));
    if (!at || at->nodeId == kNoteHeaderNodeId || at->nodeId == kNoteFooterNodeId) return std::nullopt;
    const std::optional<QRectF> rect = getNodeGlobalRect(at->nodeId);
    if (!rect) return std::nullopt;
    return BlockDragHit{at->nodeId, *rect};
}

std::vector<QString> RichBlockDragLayout::getBodyNodeIds() const {
    std::vector<QString> out;
    if (!editor_.editorReady()) return out;
    for (const kit::NodePtr& n : editor_.bodyNodes()) out.push_back(n->id());
    return out;
}

QString RichBlockDragLayout::getNodeTypeName(const QString& nodeId) const {
    if (!editor_.editorReady()) return {};
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    return n ? blockDragTypeName(*n) : QString();
}

QString RichBlockDragLayout::getNodePreviewText(const QString& nodeId) const {
    if (!editor_.editorReady()) return {};
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    return n ? blockDragPreviewText(*n) : QString();
}

std::optional<double> RichBlockDragLayout::scrollOffset() const {
    kit::DocumentEditorView* v = view();
    if (!v) return std::nullopt;
    return double(v->verticalScrollBar()->value());
}

double RichBlockDragLayout::maxScrollExtent() const {
    kit::DocumentEditorView* v = view();
    return v ? v->verticalScrollBar()->maximum() : 0;
}

void RichBlockDragLayout::jumpScrollTo(double offset) {
    if (kit::DocumentEditorView* v = view()) v->scrollToY(offset, kit::ScrollMode::jump);
}

// ---- The editor's drag support ----

namespace {

BlockDragColors colorsFor(const RichDocEditorConfig& config) {
    BlockDragColors c;
    c.paper = bodyPageColor(config.paperColorHex);
    c.ink = QVgetHighContrastInkColor(c.paper);
    c.subtleInk = QVgetSubtleInkColor(c.paper);
    c.accent = QVcomputeAdaptiveLinkColor(bodyInkColor(config.fontColorHex, config.paperColorHex), c.paper);
    return c;
}

}  // namespace

BlockDragSupport::BlockDragSupport(RichDocEditor& editor)
    : editor_(editor), moves_(editor), layout_(editor),
      controller_(std::make_unique<BlockDragController>(layout_, moves_)) {
    connect(&editor_, &RichDocEditor::documentBuilt, this, [this] { attachView(); });
    editor_.installEventFilter(this);
    moves_.onMoved = [this](const std::vector<QString>& ids, int from, int to) {
        emit moved(QStringList(ids.begin(), ids.end()), from, to);
    };
}

BlockDragSupport::~BlockDragSupport() {
    controller_->dispose();
    delete gutter_.data();
}

void BlockDragSupport::attachView() {
    if (view_) view_->removeEventFilter(this);
    view_ = editor_.editorReady() ? &editor_.view() : nullptr;
    if (view_) view_->installEventFilter(this);
    controller_->cancelDrag();
    placeGutter();
    if (!handedToPane_ && editor_.configuration().onGutterControllerReady) {
        handedToPane_ = true;
        editor_.configuration().onGutterControllerReady(*controller_, layout_);
    }
}

void BlockDragSupport::placeGutter() {
    const double width = view_ ? editor_.body().insets().left : 0;
    if (!view_ || width < kGutterMinWidth) {
        if (gutter_) gutter_->hide();
        return;
    }
    const BlockDragColors colors = colorsFor(editor_.configuration());
    if (!gutter_) {
        gutter_ = new BlockDragGutterStrip(controller_.get(), &layout_, width, colors, &editor_, &editor_);
    } else {
        gutter_->setGutterWidth(width);
        gutter_->setColors(colors);
    }
    const QPoint at = view_->mapTo(&editor_, QPoint(0, 0));
    gutter_->setGeometry(QRect(at, QSize(int(width), view_->height())));
    gutter_->show();
    gutter_->raise();
}

bool BlockDragSupport::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if ((watched == view_ || watched == &editor_) && (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show))
        placeGutter();
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow::rich
