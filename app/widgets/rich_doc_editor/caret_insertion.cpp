// Text put in at the caret by the program rather than typed: symbols and templates
// (one insertion, which may convert the paragraph), and plain text pastes, whose
// lines become blocks of the caret block's kind. Every path splices the edited range
// only, so the formatting around it stays.

#include "core/editor/blocks/block_kinds.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

}  // namespace

kit::NodePtr RichDocEditor::rebuildTextNode(const kit::NodePtr& node) {
    if (!node || !node->hasText()) return node;
    return cloneTextNodeWithText(node, *node->text());
}

kit::NodePtr RichDocEditor::cloneTextNodeWithText(const kit::NodePtr& node, const kit::AttributedText& text) {
    switch (node->kind()) {
    case kit::NodeKind::paragraph:
        return kit::ParagraphNode::create(node->id(), text, node->metadata(), node->indent());
    case kit::NodeKind::listItem: {
        const auto& item = static_cast<const kit::ListItemNode&>(*node);
        return kit::ListItemNode::create(node->id(), item.listType(), text, node->indent(), node->metadata());
    }
    case kit::NodeKind::task: {
        const auto& task = static_cast<const kit::TaskNode&>(*node);
        return kit::TaskNode::create(node->id(), task.isCompleted(), text, node->indent(), node->metadata());
    }
    default:
        return kit::ParagraphNode::create(node->id(), text);
    }
}

void RichDocEditor::insertCharacter(const QString& text) {
    if (!document_ || text.isEmpty()) return;
    const std::optional<kit::DocumentSelection> sel = composer_->selection();
    kit::NodePtr node;
    int start = 0, end = 0;
    if (sel && sel->withinOneNode() && sel->base.isText() && sel->extent.isText()) {
        node = document_->nodeById(sel->extent.nodeId);
        if (node && (node->kind() == kit::NodeKind::listItem || node->kind() == kit::NodeKind::task)) {
            insertCharacterInListOrTask(node, *sel, text);
            return;
        }
        if (node && node->kind() == kit::NodeKind::paragraph && !isNoteHeaderOrFooter(*node)) {
            start = std::min(sel->base.offset(), sel->extent.offset());
            end = std::max(sel->base.offset(), sel->extent.offset());
        } else {
            node.reset();
        }
    }
    if (!node) {
        // No caret in a paragraph: the end of the last paragraph, when the document ends in one.
        const kit::NodePtr last = document_->nodeCount() ? document_->nodeAt(document_->nodeCount() - 1) : nullptr;
        if (!last || last->kind() != kit::NodeKind::paragraph || isNoteHeaderOrFooter(*last)) return;
        node = last;
        start = end = last->text()->length();
    }
    const int n = node->text()->length();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    const int caret = start + int(text.size());
    const bool skipPrefix = std::exchange(skipMdPrefixConvertOnce_, false);
    const bool skipBlock = std::exchange(skipBlockConvertOnce_, false);
    if (skipPrefix && skipBlock) {
        insertPreservingAttributions(node, caret, end, text, start);
    } else {
        ParagraphTextOptions options;
        options.allowMdPrefixAutoConvert = !skipPrefix;
        options.allowBlockAutoConvert = !skipBlock;
        options.explicitSelectionAfterEdit = kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), caret));
        options.recordHistory = true;
        spliceParagraphText(node, start, end, text, options);
    }
    if (view_) view_->setFocus();
}

void RichDocEditor::insertPreservingAttributions(const kit::NodePtr& node, int caret, int end, const QString& text,
                                                 int start) {
    if (history_.phase() != UndoPhase::restoring) pushHistorySnapshot(QStringLiteral("_insertCharPreserveAttrs"));
    kit::AttributedText next = *node->text();
    next.splice(start, end, text);
    editor_->runAsOneChange([&] {
        editor_->execute(kit::ReplaceNodeRequest{kit::withText(node, next)});
        editor_->execute(kit::ChangeSelectionRequest{
            kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), caret))});
    });
}

void RichDocEditor::insertCharacterInListOrTask(const kit::NodePtr& node, const kit::DocumentSelection& sel,
                                                const QString& text) {
    if (!sel.base.isText() || !sel.extent.isText()) return;
    const int n = node->text()->length();
    const int start = std::clamp(std::min(sel.base.offset(), sel.extent.offset()), 0, n);
    const int end = std::clamp(std::max(sel.base.offset(), sel.extent.offset()), start, n);
    if (history_.phase() != UndoPhase::restoring) pushHistorySnapshot(QStringLiteral("_insertCharTextNode"));
    kit::AttributedText next = *node->text();
    next.splice(start, end, text);  // placeholders inside the range go, later ones move
    // The item keeps its kind, list type, completion, indent and metadata (its alignment among them).
    editor_->runAsOneChange([&] {
        editor_->execute(kit::ReplaceNodeRequest{cloneTextNodeWithText(node, next)});
        editor_->execute(kit::ChangeSelectionRequest{
            kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), start + int(text.size())))});
    });
    emitDraftNow(QStringLiteral("insertCharTextNode"));
    if (view_) view_->setFocus();
}

void RichDocEditor::insertPlainTextAtCaret(const QString& input) {
    if (!document_ || input.isEmpty()) return;
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    pushHistorySnapshot(QStringLiteral("paste-plain"));
    skipMdPrefixConvertOnce_ = true;
    skipBlockConvertOnce_ = true;
    if (view_ && !view_->hasFocus()) view_->setFocus();
    if (const auto sel = composer_->selection(); sel && !sel->withinOneNode())
        editor_->execute(kit::DeleteContentRequest{*sel});
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1) {
        insertCharacter(text);
        return;
    }
    const auto sel = composer_->selection();
    const kit::NodePtr caretNode = sel ? document_->nodeById(sel->extent.nodeId) : nullptr;
    if (caretNode && caretNode->kind() == kit::NodeKind::paragraph &&
        (isCodeBlockNode(*caretNode) || caretNode->blockType() == kit::blocktype::blockquote)) {
        insertCharacter(text);  // the lines stay inside the code block or quote
        return;
    }
    skipMdPrefixConvertOnce_ = false;
    skipBlockConvertOnce_ = false;
    if (!sel || !caretNode || isNoteHeaderOrFooter(*caretNode)) return;
    // One block per line, of the caret block's kind; the fragment insert splits the caret
    // block, so the text after the caret follows the last line.
    std::vector<kit::NodePtr> fragment;
    fragment.reserve(std::size_t(lines.size()));
    for (const QString& line : lines) {
        const kit::AttributedText t(line);
        switch (caretNode->kind()) {
        case kit::NodeKind::listItem:
            fragment.push_back(kit::ListItemNode::create(kit::newNodeId(),
                                                         static_cast<const kit::ListItemNode&>(*caretNode).listType(), t,
                                                         caretNode->indent()));
            break;
        case kit::NodeKind::task:
            fragment.push_back(kit::TaskNode::create(kit::newNodeId(), false, t, caretNode->indent()));
            break;
        default:
            fragment.push_back(kit::ParagraphNode::create(kit::newNodeId(), t));
        }
    }
    kit::DocumentPosition at = sel->extent;
    if (at.isText() && caretNode->hasText() && caretNode->text()->text() == QString(kZeroWidthSpace)) {
        // A caret paragraph gives way to the pasted lines.
        editor_->execute(kit::ReplaceNodeRequest{kit::withText(caretNode, kit::AttributedText())});
        at = kit::DocumentPosition::text(caretNode->id(), 0);
    }
    editor_->execute(kit::InsertFragmentRequest{at, std::move(fragment), false});
}

}  // namespace skerrow::rich
