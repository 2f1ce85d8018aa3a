#include "core/editor/model/edit_history.h"

namespace skerrow::kit {

void EditHistory::record(EditStep step, bool typing, const QString& nodeId, qint64 nowMs) {
    redo_.clear();
    const bool join = typing && lastTyping_ && nodeId == lastNodeId_ && nowMs - lastMs_ <= joinWindowMs &&
                      !undo_.empty();
    lastTyping_ = typing;
    lastNodeId_ = nodeId;
    lastMs_ = nowMs;
    if (join) {
        EditStep& last = undo_.back();
        for (auto& edit : step.journal) {
            // Typing replaces one node again and again: the step keeps its first and last form.
            if (!last.journal.empty()) {
                DocumentEdit& previous = last.journal.back();
                if (edit.kind == DocumentEdit::Kind::replace && previous.kind == DocumentEdit::Kind::replace &&
                    previous.index == edit.index && previous.nodes[1] == edit.nodes[0]) {
                    previous.nodes[1] = std::move(edit.nodes[1]);
                    continue;
                }
            }
            last.journal.push_back(std::move(edit));
        }
        last.selectionAfter = step.selectionAfter;
        return;
    }
    undo_.push_back(std::move(step));
    if (int(undo_.size()) > limit_) undo_.erase(undo_.begin());
}

const EditStep* EditHistory::undo(const std::optional<DocumentSelection>& current) {
    if (undo_.empty()) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    redo_.back().selectionAfter = current;
    lastTyping_ = false;
    return &redo_.back();
}

const EditStep* EditHistory::redo(const std::optional<DocumentSelection>& current) {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    undo_.back().selectionBefore = current;
    lastTyping_ = false;
    return &undo_.back();
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    lastTyping_ = false;
}

}  // namespace skerrow::kit
