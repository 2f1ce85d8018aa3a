#include "widgets/rich_doc_editor/history_key_actions.h"

#include "core/editor/model/editor.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QKeyEvent>

namespace skerrow::rich {

kit::KeyboardAction snapshotOnEnterAction(RichDocEditor& editor) {
    return kit::pressOnly([&editor](kit::DocumentEditorView& view, const QKeyEvent& e) {
        if (e.key() != Qt::Key_Return && e.key() != Qt::Key_Enter) return kit::KeyResult::continueChain;
        if (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return kit::KeyResult::continueChain;
        editor.pushHistorySnapshot(QStringLiteral("enter"), true);
        const auto& sel = editor.composer().selection();
        if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return kit::KeyResult::continueChain;
        const kit::NodePtr node = editor.document().nodeById(sel->extent.nodeId);
        if (!node || node->kind() != kit::NodeKind::task) return kit::KeyResult::continueChain;
        const QString text = node->text()->text();
        if (text.isEmpty() || text == QString(QChar(0x200B)) || sel->extent.offset() != text.size())
            return kit::KeyResult::continueChain;
        const QString id = kit::newNodeId();
        editor.kitEditor().execute(
            {kit::InsertNodeAfterRequest{node->id(), kit::TaskNode::create(id, false, kit::AttributedText(), node->indent())},
             kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, 0)),
                                         kit::SelectionChangeType::placeCaret,
                                         kit::SelectionChangeReason::userInteraction}});
        view.scrollToPosition(kit::DocumentPosition::text(id, 0));
        return kit::KeyResult::halt;
    });
}

}  // namespace skerrow::rich
