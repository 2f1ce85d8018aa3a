#include "widgets/rich_doc_editor/wys_controller.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow::rich {

void WysController::attach(RichDocEditor* editor) {
    if (editor_ == editor) return;
    editor_ = editor;
    if (editor) syncHistoryState(editor->history().state());
}

void WysController::detach(RichDocEditor* editor) {
    if (editor_ != editor) return;
    editor_ = nullptr;
    syncHistoryState({});
}

bool WysController::safeExecute(const std::function<void(RichDocEditor&)>& op, const char* what) {
    if (!editor_) return false;
    try {
        op(*editor_);
        return true;
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("WysController"), QString::fromLatin1(what), e);
        return false;
    }
}

void WysController::syncHistoryState(WysUndoState state) {
    if (state == state_) return;
    state_ = state;
    emit undoStateChanged(state.canUndo, state.canRedo);
}

bool WysController::undo() {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.undo(); }, "undo") && done;
}

bool WysController::redo() {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.redo(); }, "redo") && done;
}

bool WysController::insertHorizontalRule() {
    return safeExecute([](RichDocEditor& e) { e.insertHorizontalRule(); }, "insertHorizontalRule");
}

bool WysController::insertImage(const QString& url, const QString& alt) {
    return safeExecute([&](RichDocEditor& e) { e.insertImage(url, alt); }, "insertImage");
}

bool WysController::scrollToBlock(const QString& nodeId) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToBlock(nodeId); }, "scrollToBlock") && done;
}

bool WysController::scrollToHeading(int index) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToHeading(index); }, "scrollToHeading") && done;
}

bool WysController::scrollToTask(int index) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToTask(index); }, "scrollToTask") && done;
}

QString WysController::markdown() const { return editor_ ? editor_->exportMarkdown() : QString(); }

}  // namespace skerrow::rich
