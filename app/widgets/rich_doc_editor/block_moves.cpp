#include "widgets/rich_doc_editor/block_moves.h"

#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/editor.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QKeyEvent>
#include <algorithm>

namespace skerrow::rich {

namespace {

int headerOffsetOf(const kit::Document& doc) {
    return doc.nodeCount() > 0 && doc.nodeAt(0)->id() == kNoteHeaderNodeId ? 1 : 0;
}

int lastBodyIndex(const kit::Document& doc) {
    for (int i = doc.nodeCount() - 1; i >= 0; --i)
        if (!isNoteHeaderOrFooter(*doc.nodeAt(i))) return i;
    return -1;
}

}  // namespace

std::vector<QString> BlockMoveEngine::selectedBodyNodeIds(const kit::Document& doc, const kit::DocumentSelection& sel) {
    const int a = doc.indexOf(sel.base.nodeId), b = doc.indexOf(sel.extent.nodeId);
    std::vector<QString> out;
    if (a < 0 || b < 0) return out;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        if (const kit::NodePtr n = doc.nodeAt(i); !isNoteHeaderOrFooter(*n)) out.push_back(n->id());
    return out;
}

bool BlockMoveEngine::move(RichDocEditor& editor, const std::vector<QString>& ids, int direction) {
    kit::Document& doc = editor.document();
    if (ids.empty() || (direction != -1 && direction != 1)) return false;
    const int first = doc.indexOf(ids.front());
    if (first < 0) return false;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (doc.indexOf(ids[i]) != first + int(i)) return false;  // not one contiguous run
    const int last = first + int(ids.size()) - 1;
    const kit::NodePtr neighbour = doc.nodeAt(direction < 0 ? first - 1 : last + 1);
    if (!neighbour || isNoteHeaderOrFooter(*neighbour)) return false;

    editor.pushHistorySnapshot(QStringLiteral("blockMove"), true);
    // Where the caret lands: the same place inside the moved run, else the run's start.
    std::optional<kit::DocumentSelection> caret = editor.composer().selection();
    const bool inside = caret && std::find(ids.begin(), ids.end(), caret->extent.nodeId) != ids.end() &&
                        std::find(ids.begin(), ids.end(), caret->base.nodeId) != ids.end();
    if (!inside) {
        const kit::NodePtr head = doc.nodeById(ids.front());
        caret = kit::DocumentSelection::collapsed(head->hasText() ? kit::DocumentPosition::text(head->id(), 0)
                                                                  : kit::DocumentPosition::block(head->id(), kit::BlockEdge::upstream));
    }
    // Moving the neighbour across the run moves the run one place the other way.
    editor.kitEditor().execute({kit::MoveNodeRequest{neighbour->id(), direction < 0 ? last : first},
                                kit::ChangeSelectionRequest{caret}});
    editor.draftTimer().emitNow();
    editor.view().scrollToNode(ids.front(), kit::ScrollMode::jump);
    return true;
}

namespace {

void moveSelected(RichDocEditor& editor, int direction) {
    const auto& sel = editor.composer().selection();
    if (!sel) return;
    const kit::Document& doc = editor.document();
    const std::vector<QString> ids = BlockMoveEngine::selectedBodyNodeIds(doc, *sel);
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
        if (last >= 0 && last >= lastBodyIndex(doc)) {
            EditorToast::show(&editor, localizedOrEnglish(QStringLiteral("Already at the bottom"), QStringLiteral("已是最后一个块")),
                              QStringLiteral("go-bottom"));
            return;
        }
    }
    BlockMoveEngine::move(editor, ids, direction);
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
