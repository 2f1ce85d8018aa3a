// Blocks put in at the caret (attachment cards, images with their caption), table
// edits under one wrapper, and the callbacks through which embedded blocks (canvas,
// handwriting) write their state back. Each goes through the kit editor, so the
// document listeners, the draft and the undo snapshots see it.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/table/table_requests.h"
#include "models/document/draft_document.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "widgets/blocks/own_block_kind.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QRegularExpression>
#include <QScrollBar>

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

kit::AttributedText caretText() { return kit::AttributedText(QString(kZeroWidthSpace)); }

// The drawing's blob name and stroke count follow the drawing, not the page's history: a change of
// only these is stored without an undo step, so undoing never points the block at an older drawing.
bool inkAttrsChangeIsUndoable(const kit::Node& node, const json::Object& next) {
    const auto old = node.metadata().value(key::inkCanvasAttrs);
    if (!old.canConvert<json::Value>()) return true;
    const json::Value oldValue = old.value<json::Value>();
    if (!oldValue.is_object()) return true;
    // Both in the attributes' own form: a stored block written with fewer or other keys than the
    // drawing writes back is not a change of the page.
    json::Object a = InkCanvasAttrs::fromJson(oldValue.as_object()).toJson();
    json::Object b = InkCanvasAttrs::fromJson(next).toJson();
    for (const char* k : {"stroke_blob_id", "stroke_count"}) {
        a.erase(k);
        b.erase(k);
    }
    return a != b;
}

}  // namespace

bool RichDocEditor::isHrNode(const kit::Node& node) {
    if (node.kind() == kit::NodeKind::horizontalRule) return true;
    if (RuleMeta::marks(node)) return true;
    if (!node.hasText()) return false;
    const kit::AttributedText& t = *node.text();
    if (!t.isEmpty() && t.carries([](const kit::Attribution& a) { return a.isNamed(noteattr::hrLine); })) return true;
    static const QRegularExpression rule(QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)"));
    return t.text() != QString(kZeroWidthSpace) && rule.match(t.text().trimmed()).hasMatch();
}

bool RichDocEditor::isEmbeddedBlockNode(const kit::Node* node) {
    if (!node) return false;
    if (node->kind() == kit::NodeKind::image) return true;
    if (node->kind() != kit::NodeKind::paragraph) return false;
    return node->blockType() == doc::block::diagram || CanvasMeta::marks(*node) || InkCanvasMeta::marks(*node);
}

bool RichDocEditor::isPlainEmptyParagraph(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph && n.hasText() && !ownBlockKindOf(n) &&
           (n.text()->isEmpty() || n.text()->text() == QString(kZeroWidthSpace));
}

void RichDocEditor::insertAssetBlockAtCaret(const QString& displayName, const QString& mime, const QString& resourceId,
                                            std::optional<qint64> sizeBytes) {
    const auto sel = composer_ ? composer_->selection() : std::nullopt;
    if (!sel) return;
    const int i = document_->indexOf(sel->extent.nodeId);
    if (i < 0) return;
    const int at = std::min(i + 1, headerOffset() + int(bodyNodes().size()));  // never after the footer
    const QString caretId = kit::newNodeId();
    const kit::NodePtr card = kit::ParagraphNode::create(
        kit::newNodeId(), displayName.isEmpty() ? caretText() : kit::AttributedText(displayName),
        AssetBlockMeta{resourceId, mime, sizeBytes}.metadata());
    pushHistorySnapshot(QStringLiteral("insertAssetBlock"));
    editor_->runAsOneChange([&] {
        editor_->execute(kit::InsertNodeRequest{at, card});
        editor_->execute(kit::InsertNodeRequest{at + 1, kit::ParagraphNode::create(caretId, caretText())});
    });
    pushHistorySnapshot(QStringLiteral("insertAssetBlock"), true);
    afterFrame([this, caretId] {
        if (!document_ || document_->indexOf(caretId) < 0) return;
        composer_->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caretId, 0)),
                                kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
        if (view_) view_->setFocus();
        emitDraftNow(QStringLiteral("insertAssetBlock"));
    });
}

void RichDocEditor::insertImage(const QString& url, const QString& alt, std::optional<QSize> natural) {
    const auto sel = composer_ ? composer_->selection() : std::nullopt;
    if (!sel) return;
    const kit::NodePtr n = document_->nodeById(sel->extent.nodeId);
    if (!n || isNoteHeaderOrFooter(*n)) return;
    const int i = document_->indexOf(n->id());
    const QString imageId = uniqueNodeId();
    const QString captionId = uniqueNodeId();
    QVariantMap meta{{key::width, newImageWidth(natural)}, {key::align, QStringLiteral("left")}};
    meta.insert(kit::meta::blockType, QVariant::fromValue(kit::Attribution::named(kit::blocktype::image)));
    const kit::NodePtr image = kit::ImageNode::create(imageId, url, alt, meta);
    const kit::NodePtr caption =
        kit::ParagraphNode::create(captionId, kit::AttributedText(), ImageCaptionMeta{imageId}.metadata());
    const bool emptyHere = isPlainEmptyParagraph(*n);
    pushHistorySnapshot(QStringLiteral("insertImage"));
    editor_->runAsOneChange([&] {
        if (emptyHere) {
            // The empty paragraph becomes the image.
            editor_->execute(kit::DeleteNodeRequest{n->id()});
            editor_->execute(kit::InsertNodeRequest{i, image});
            editor_->execute(kit::InsertNodeRequest{i + 1, caption});
            editor_->execute(kit::InsertNodeRequest{i + 2, kit::ParagraphNode::create(uniqueNodeId(), caretText())});
        } else {
            editor_->execute(kit::InsertNodeRequest{i + 1, image});
            editor_->execute(kit::InsertNodeRequest{i + 2, caption});
            if (i + 2 == document_->nodeCount() - 1)
                editor_->execute(kit::InsertNodeRequest{i + 3, kit::ParagraphNode::create(uniqueNodeId(), caretText())});
        }
    });
    pushHistorySnapshot(QStringLiteral("insertImage"), true);
    afterFrame([this, captionId] {
        if (!document_ || document_->indexOf(captionId) < 0) return;
        composer_->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(captionId, 0)),
                                kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
        if (view_) view_->setFocus();
        emitDraftNow(QStringLiteral("insertImage"));
    });
}

bool RichDocEditor::insertImageIntoTableCell(const TableCellRef& cell, const QString& url) {
    if (!document_ || !tableCellExists(*document_, cell)) return false;
    applyTableMutation(
        [&] {
            editor_->execute(std::make_shared<const table::QVUpdateTableCellImageRequest>(cell.tableNodeId, cell.row, cell.column,
                                                                                     tableCellImageFor(url)));
        },
        QStringLiteral("tableCellImage"));
    return true;
}

void RichDocEditor::applyTableMutation(const std::function<void()>& edit, const QString& tag) {
    const bool cell = tag == QLatin1String("tableCell");
    const qint64 now = Clock::current().nowMs();
    lastTableMutationAt_ = now;
    if (cell) lastEditAt_ = now;
    edit();
    timer_->markDirty();
    if (!cell) emitDraftNow(tag);
    const double offset = view_ ? view_->verticalScrollBar()->value() : 0;
    afterFrame([this, cell, tag, offset] {
        if (!view_) return;
        if (!cell) {
            // A structural edit lays the whole document out afresh; the reader stays where he was.
            view_->documentLayout().invalidateAll();
            view_->viewport()->update();
            afterFrame([this, offset] {
                if (!view_) return;
                QScrollBar* bar = view_->verticalScrollBar();
                const double target = std::clamp(offset, 0.0, double(bar->maximum()));
                if (std::abs(bar->value() - target) > 2) view_->scrollToY(target, kit::ScrollMode::jump);
            });
        }
        if (history_.phase() != UndoPhase::restoring) pushHistorySnapshot(tag, true);
    });
}

void RichDocEditor::onCanvasDataChanged(const QString& nodeId, const json::Object& data) {
    const kit::NodePtr node = document_ ? document_->nodeById(nodeId) : nullptr;
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    if (history_.phase() != UndoPhase::restoring) pushHistorySnapshot(QStringLiteral("editCanvas"), true);
    QVariantMap meta = node->metadata();
    meta.insert(key::canvasData, QVariant::fromValue(json::Value(data)));
    editor_->execute(kit::ReplaceNodeRequest{node->withMetadata(meta)});
    afterFrame([this] { emitDraftNow(QStringLiteral("canvasDataChanged")); });
}

void RichDocEditor::onInkCanvasAttrsChanged(const QString& nodeId, const json::Object& attrs) {
    const kit::NodePtr node = document_ ? document_->nodeById(nodeId) : nullptr;
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    if (history_.phase() != UndoPhase::restoring && inkAttrsChangeIsUndoable(*node, attrs))
        pushHistorySnapshot(QStringLiteral("editInkCanvas"), true);
    QVariantMap meta = node->metadata();
    meta.insert(key::inkCanvasAttrs, QVariant::fromValue(json::Value(attrs)));
    editor_->execute(kit::ReplaceNodeRequest{node->withMetadata(meta)});
    afterFrame([this] { emitDraftNow(QStringLiteral("inkCanvasAttrsChanged")); });
}

void RichDocEditor::onInkCanvasDeleteBlock(const QString& nodeId) {
    if (!document_ || document_->indexOf(nodeId) < 0) return;
    if (history_.phase() != UndoPhase::restoring) pushHistorySnapshot(QStringLiteral("deleteInkCanvas"), true);
    const std::vector<kit::NodePtr> body = bodyNodes();
    const auto it = std::find_if(body.begin(), body.end(), [&](const kit::NodePtr& n) { return n->id() == nodeId; });
    QString target;
    if (it != body.end() && it != body.begin()) target = (*std::prev(it))->id();
    else if (it != body.end() && body.size() >= 2) target = (*std::next(it))->id();
    editor_->runAsOneChange([&] {
        if (target.isEmpty()) {
            target = uniqueNodeId();
            editor_->execute(kit::InsertNodeRequest{headerOffset(), kit::ParagraphNode::create(target, caretText())});
        }
        editor_->execute(kit::DeleteNodeRequest{nodeId});
    });
    afterFrame([this, target] {
        if (const kit::NodePtr n = document_ ? document_->nodeById(target) : nullptr) {
            const kit::DocumentPosition end = n->hasText()
                                                  ? kit::DocumentPosition::text(n->id(), n->text()->length())
                                                  : kit::DocumentPosition::block(n->id(), kit::BlockEdge::downstream);
            composer_->setSelection(kit::DocumentSelection::collapsed(end), kit::SelectionChangeType::placeCaret,
                                    kit::SelectionChangeReason::userInteraction);
            if (view_) view_->setFocus();
        }
        emitDraftNow(QStringLiteral("deleteInkCanvas"));
    });
}

}  // namespace skerrow::rich
