#include "widgets/rich_doc_editor/paste_splice.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "widgets/blocks/own_block_kind.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QSet>

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

bool isEmptyText(const kit::Node& n) {
    const QString& t = n.text()->text();
    return t.isEmpty() || t == QString(kZeroWidthSpace);
}

// A paragraph that is a block of its own (code, math, attachment, diagram, reference,
// quote, whiteboard, ink, rule, caption): it never merges into the caret's text.
bool isBlockParagraph(const kit::Node& n) {
    return ownBlockKindOf(n) || QuoteMeta::marks(n);
}

}  // namespace

void ensureTrailingCaretParagraph(RichDocEditor& editor) {
    kit::Document& d = editor.document();
    int end = d.nodeCount();
    if (end > 0 && d.nodeAt(end - 1)->id() == kNoteFooterNodeId) --end;
    const kit::NodePtr n = end > 0 ? d.nodeAt(end - 1) : nullptr;
    if (n && !RichDocEditor::needsTrailingParagraphAfter(*n)) return;
    editor.kitEditor().execute(kit::InsertNodeRequest{end, kit::ParagraphNode::create(editor.uniqueNodeId(), {})});
}

QString insertParsedNodesAtCaret(RichDocEditor& editor, std::vector<kit::NodePtr> nodes) {
    std::erase(nodes, nullptr);
    if (nodes.empty() || !editor.composer().selection()) return {};
    kit::Document& d = editor.document();
    kit::Editor& ke = editor.kitEditor();
    // Ids stay unique in the document and among the nodes (a reader elsewhere may have made
    // them); a node that must change keeps nothing pointing at it but its own id.
    QSet<QString> all;
    for (const kit::NodePtr& n : nodes) all.insert(n->id());
    QSet<QString> taken;
    for (kit::NodePtr& n : nodes) {
        if (d.indexOf(n->id()) >= 0 || taken.contains(n->id())) {
            QString id;
            do id = editor.uniqueNodeId();
            while (d.indexOf(id) >= 0 || all.contains(id));
            n = n->withId(id);
            all.insert(id);
        }
        taken.insert(n->id());
    }
    QString lastId;
    ke.runAsOneChange([&] {
        const auto sel = d.clamp(*editor.composer().selection());
        if (!sel) return;
        if (!sel->isCollapsed()) ke.execute(kit::DeleteContentRequest{*sel});
        const auto now = editor.composer().selection();
        if (!now) return;
        kit::NodePtr caretNode = d.nodeById(now->extent.nodeId);
        if (!caretNode) return;
        kit::DocumentPosition caret = now->extent;
        // Nothing goes after the note's footer: the last body block takes the caret.
        if (caretNode->id() == kNoteFooterNodeId) {
            const int i = d.indexOf(caretNode->id()) - 1;
            if (i < 0) return;
            caretNode = d.nodeAt(i);
            caret = d.endOf(caretNode);
        }
        const bool textBlock = caretNode->hasText() && !isNoteHeaderOrFooter(*caretNode);
        lastId = nodes.front()->id();
        if (textBlock && isEmptyText(*caretNode) && !isBlockParagraph(*caretNode)) {
            // The empty block gives way; the pasted nodes keep their own ids, so a caption
            // still names its image.
            const int index = d.indexOf(caretNode->id());
            ke.execute(kit::DeleteNodeRequest{caretNode->id()});
            for (std::size_t i = 0; i < nodes.size(); ++i) ke.execute(kit::InsertNodeRequest{index + int(i), nodes[i]});
            lastId = nodes.back()->id();
        } else if (textBlock && nodes.size() == 1 && nodes.front()->kind() == kit::NodeKind::paragraph &&
                   !isBlockParagraph(*nodes.front())) {
            const kit::AttributedText& pasted = *nodes.front()->text();
            if (pasted.isEmpty()) {
                lastId.clear();
                return;
            }
            kit::AttributedText text = *caretNode->text();
            const int at = caret.isText() ? std::clamp(caret.offset(), 0, text.length()) : text.length();
            // The runs around the caret grow over the pasted text, then its own formats go on.
            text.splice(at, at, pasted.text());
            const bool keepOwnFormats = caretNode->kind() == kit::NodeKind::paragraph;
            if (keepOwnFormats) {
                for (const kit::Span& s : pasted.spans()) text.addAttribution(s.attribution, s.start + at, s.end + at);
            }
            for (const auto& [offset, placeholder] : pasted.placeholders()) text.setPlaceholder(offset + at, placeholder);
            ke.execute(kit::ReplaceNodeRequest{kit::withText(caretNode, text)});
            ke.execute(kit::ChangeSelectionRequest{
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caretNode->id(), at + pasted.length()))});
            lastId = caretNode->id();
            return;
        } else {
            QString previous = caretNode->id();
            for (const kit::NodePtr& n : nodes) {
                ke.execute(kit::InsertNodeAfterRequest{previous, n});
                previous = n->id();
            }
            lastId = previous;
        }
        kit::NodePtr last = d.nodeById(lastId);
        if (last && !last->hasText()) {
            const kit::NodePtr after = kit::ParagraphNode::create(editor.uniqueNodeId(), {});
            ke.execute(kit::InsertNodeAfterRequest{lastId, after});
            lastId = after->id();
            last = after;
        }
        if (last) ke.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(d.endOf(last))});
    });
    if (!lastId.isEmpty()) {
        if (const auto& s = editor.composer().selection()) editor.view().scrollToPosition(s->extent);
        editor.view().setFocus();
    }
    return lastId;
}

}  // namespace skerrow::rich
