// Bringing a place of the note into view for the panels (outline, links): a block by
// id or anchor, a task by its text, a heading by its number. The target is found now;
// the caret and the scroll follow after the next frame, when the layout is current.

#include "core/editor/blocks/note_header_footer.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QPointer>
#include <cmath>

namespace skerrow::rich {

namespace {

bool isTextKind(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem || n.kind() == kit::NodeKind::task;
}

}  // namespace

void RichDocEditor::goToNode(const QString& nodeId) {
    afterFrame([this, nodeId] {
        const kit::NodePtr node = document_ ? document_->nodeById(nodeId) : nullptr;
        if (!view_ || !node) return;
        if (!view_->hasFocus()) view_->setFocus();
        const kit::DocumentPosition at = node->hasText()
                                             ? kit::DocumentPosition::text(nodeId, 0)
                                             : kit::DocumentPosition::block(nodeId, kit::BlockEdge::upstream);
        editor_->execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(at)});
        if (!view_->documentLayout().caretRect(at).isValid()) return;
        // Asked on every frame: the blocks above settle their heights as they are laid out.
        QPointer<kit::DocumentEditorView> view = view_;
        view_->scrollToTarget(
            [view, at] {
                if (!view || view->document().indexOf(at.nodeId) < 0) return std::nan("");
                return std::max(0.0, view->documentLayout().caretRect(at).top() - kScrollToTopGap);
            },
            kit::ScrollMode::animate, kScrollToMs);
    });
}

bool RichDocEditor::scrollToBlockById(const QString& blockId) {
    if (blockId.isEmpty() || !document_) return false;
    const std::vector<kit::NodePtr> body = bodyNodes();
    QString target;
    if (document_->indexOf(blockId) >= 0 && !isNoteHeaderOrFooter(*document_->nodeById(blockId))) target = blockId;
    const QString anchor = QLatin1Char('^') + blockId;
    for (const kit::NodePtr& n : body) {
        if (!target.isEmpty()) break;
        if (isTextKind(*n) && n->text()->text().contains(anchor)) target = n->id();
    }
    for (const kit::NodePtr& n : body) {
        if (!target.isEmpty()) break;
        if (n->id().startsWith(blockId) || n->id().endsWith(blockId)) target = n->id();
    }
    const QString lower = blockId.toLower();
    for (const kit::NodePtr& n : body) {
        if (!target.isEmpty()) break;
        if (headingLevelOf(*n) && n->text()->text().toLower() == lower) target = n->id();
    }
    if (target.isEmpty()) return false;
    goToNode(target);
    return true;
}

bool RichDocEditor::scrollToTaskByText(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !document_) return false;
    const QString probe = wanted.left(20);
    for (const kit::NodePtr& n : bodyNodes()) {
        if (!isTextKind(*n)) continue;
        const QString t = QString(n->text()->text()).remove(QChar(0x200B)).trimmed();
        if (t.isEmpty() || !(t.contains(wanted) || t.contains(probe))) continue;
        goToNode(n->id());
        return true;
    }
    return false;
}

bool RichDocEditor::scrollToHeaderByIndex(int index) {
    if (!document_) return false;
    const int wanted = index < 0 ? 1 : index + 1;
    int seen = 0;
    // Counted as the outline counts them: a heading without text is not listed there.
    for (const kit::NodePtr& n : bodyNodes()) {
        if (!headingLevelOf(*n) || !n->hasText() || QString(n->text()->text()).remove(QChar(0x200B)).trimmed().isEmpty()) continue;
        if (++seen == wanted) {
            goToNode(n->id());
            return true;
        }
    }
    return false;
}

std::pair<int, int> RichDocEditor::selectionNodeRange(const kit::DocumentSelection& selection) const {
    if (!document_) return {-1, -1};
    const int a = document_->indexOf(selection.base.nodeId);
    const int b = document_->indexOf(selection.extent.nodeId);
    if (a < 0 || b < 0) return {-1, -1};
    int first = std::min(a, b), last = std::max(a, b);
    const kit::DocumentPosition& atLast = a > b ? selection.base : selection.extent;
    // A selection that ends at the very start of a node does not cover it.
    if (first < last && atLast.isText() && atLast.offset() == 0) --last;
    return {first, last};
}

}  // namespace skerrow::rich
