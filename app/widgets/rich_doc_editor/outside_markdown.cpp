#include "widgets/rich_doc_editor/outside_markdown.h"

#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/draft_reader.h"
#include "models/document/format_text.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow::rich {

namespace {

// The reader's nodes with ids the document does not hold yet.
std::vector<kit::NodePtr> readNodes(RichDocEditor& editor, const QString& markdown) {
    std::vector<kit::NodePtr> nodes = nodesFromMarkdown(markdown, editor.nodeIds(), editor.sideTables());
    QSet<QString> seen;
    for (kit::NodePtr& n : nodes) {
        if (editor.document().indexOf(n->id()) >= 0 || seen.contains(n->id())) n = n->withId(editor.uniqueNodeId());
        seen.insert(n->id());
    }
    return nodes;
}

kit::NodePtr caretParagraph(RichDocEditor& editor) {
    return kit::ParagraphNode::create(editor.uniqueNodeId(), kit::AttributedText(QString(doc::kZeroWidthSpace)));
}

bool isBlankParagraph(const kit::Node& node) {
    return node.kind() == kit::NodeKind::paragraph && node.blockType() != QStringLiteral("code_block") &&
           QString(node.text()->text()).remove(doc::kZeroWidthSpace).trimmed().isEmpty();
}

kit::DocumentPosition endOf(const kit::NodePtr& node) {
    return node->hasText() ? kit::DocumentPosition::text(node->id(), node->text()->length())
                           : kit::DocumentPosition::block(node->id(), kit::BlockEdge::upstream);
}

// The editor knows the Markdown as its own (the host handing it back is no outside
// change), the host hears of it, and the draft goes out at once.
void announce(RichDocEditor& editor, const QString& markdown, const QString& tag) {
    editor.rememberOutsideEcho(markdown);
    if (editor.configuration().onExternalContentApplied) editor.configuration().onExternalContentApplied(markdown);
    editor.emitDraftNowFromDoc(tag);
}

}  // namespace

void replaceAllMarkdownFromOutside(RichDocEditor& editor, const QString& markdown) {
    if (!editor.editorReady() || editor.isAsyncLoading()) return;
    const QString tag = QStringLiteral("template_full");
    editor.pushHistorySnapshot(tag, true);
    editor.sideTables().clearTaskReminders();
    std::vector<kit::NodePtr> nodes = readNodes(editor, markdown);
    if (nodes.empty() || !nodes.back()->hasText()) nodes.push_back(caretParagraph(editor));
    kit::Document& doc = editor.document();
    const int first = editor.virtualHeaderOffset();
    const int end = BlockMoveEngine::lastBodyNodeIndex(doc) + 1;
    {
        kit::DocumentBatch batch(doc);
        if (end > first) doc.deleteNodes(first, end);
        doc.insertNodes(first, nodes);
    }
    for (const kit::NodePtr& n : nodes)
        if (n->hasText()) {
            editor.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), 0)),
                                           kit::SelectionChangeType::alteredContent,
                                           kit::SelectionChangeReason::contentChange);
            break;
        }
    announce(editor, markdown, tag);
}

void insertMarkdownAtCursorFromOutside(RichDocEditor& editor, const QString& markdown) {
    if (!editor.editorReady() || editor.isAsyncLoading()) return;
    const std::optional<kit::DocumentSelection> selection = editor.composer().selection();
    if (!selection) return appendMarkdownAtEnd(editor, markdown);
    const QString tag = QStringLiteral("template_snippet");
    editor.pushHistorySnapshot(tag, true);
    if (markdown.trimmed().isEmpty()) return;
    std::vector<kit::NodePtr> nodes = readNodes(editor, markdown);
    kit::Document& doc = editor.document();
    const int header = editor.virtualHeaderOffset();
    const int i = doc.indexOf(selection->extent.nodeId);
    const kit::NodePtr at = doc.nodeAt(i);
    const bool replace = at && header <= i && i <= BlockMoveEngine::lastBodyNodeIndex(doc) && isBlankParagraph(*at);
    {
        kit::DocumentBatch batch(doc);
        if (replace) doc.deleteNode(at->id());
        // Never before the header nor after the footer.
        const int index = std::clamp(replace ? i : i + 1, header, BlockMoveEngine::lastBodyNodeIndex(doc) + 1);
        doc.insertNodes(index, nodes);
        if (doc.indexOf(nodes.back()->id()) == BlockMoveEngine::lastBodyNodeIndex(doc))
            doc.insertNode(doc.indexOf(nodes.back()->id()) + 1, caretParagraph(editor));
    }
    editor.composer().setSelection(kit::DocumentSelection::collapsed(endOf(nodes.back())),
                                   kit::SelectionChangeType::alteredContent, kit::SelectionChangeReason::contentChange);
    announce(editor, editor.exportMarkdownNow(false), tag);
}

void appendMarkdownAtEnd(RichDocEditor& editor, const QString& markdown) {
    if (!editor.editorReady() || editor.isAsyncLoading()) return;
    const QString tag = QStringLiteral("template_snippet_append");
    editor.pushHistorySnapshot(tag, true);
    if (markdown.trimmed().isEmpty()) return;
    std::vector<kit::NodePtr> nodes = readNodes(editor, markdown);
    nodes.push_back(caretParagraph(editor));
    kit::Document& doc = editor.document();
    doc.insertNodes(std::max(editor.virtualHeaderOffset(), BlockMoveEngine::lastBodyNodeIndex(doc) + 1), nodes);
    announce(editor, editor.exportMarkdownNow(false), tag);
}

}  // namespace skerrow::rich
