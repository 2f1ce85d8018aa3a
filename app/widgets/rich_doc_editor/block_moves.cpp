#include "widgets/rich_doc_editor/block_moves.h"

#include "config/s.h"
#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/editor.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/block_drag_support.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QKeyEvent>
#include <algorithm>

namespace skerrow::rich {

namespace {

int headerOffsetOf(const kit::Document& doc) {
    return doc.nodeCount() > 0 && doc.nodeAt(0)->id() == kNoteHeaderNodeId ? 1 : 0;
}

void moveSelected(RichDocEditor& editor, int direction) {
    const auto& sel = editor.composer().selection();
    if (!sel) return;
    const kit::Document& doc = editor.document();
    const std::vector<QString> ids = BlockMoveEngine::getSelectedBodyNodeIds(doc, *sel);
    if (ids.empty()) return;
    if (direction < 0) {
        const int first = doc.indexOf(ids.front());
        if (first >= 0 && first <= headerOffsetOf(doc)) {
            EditorToast::show(&editor, localizedOrEnglish(QStringLiteral("Already at the top"), QStringLiteral("已是第一个块")),
                              QStringLiteral("go-top"));
            return;
        }
    } else {
        const int last = doc.indexOf(ids.back());
        if (last >= 0 && last >= BlockMoveEngine::lastBodyNodeIndex(doc)) {
            EditorToast::show(&editor, localizedOrEnglish(QStringLiteral("Already at the bottom"), QStringLiteral("已是最后一个块")),
                              QStringLiteral("go-bottom"));
            return;
        }
    }
    BlockMoveEngine::moveBlocks(editor.blockDrag().moveContext(), ids, direction, std::nullopt);
}

}  // namespace

void handleMoveBlockUp(RichDocEditor& editor) { moveSelected(editor, -1); }
void handleMoveBlockDown(RichDocEditor& editor) { moveSelected(editor, 1); }

kit::KeyboardAction moveBlockKeyboardAction(RichDocEditor& editor) {
    return kit::pressOnly([&editor](kit::DocumentEditorView&, const QKeyEvent& e) {
        const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
        if ((e.key() != Qt::Key_Up && e.key() != Qt::Key_Down) || mods != Qt::AltModifier) return kit::KeyResult::continueChain;
        if (e.key() == Qt::Key_Up)
            handleMoveBlockUp(editor);
        else
            handleMoveBlockDown(editor);
        return kit::KeyResult::halt;
    });
}

}  // namespace skerrow::rich
