#include "core/editor/model/edit_history.h"

namespace skerrow::kit {

void EditHistory::record(EditSnapshot before, bool typing, const QString& nodeId, qint64 nowMs) {
    redo_.clear();
    const bool join = typing && lastTyping_ && nodeId == lastNodeId_ && nowMs - lastMs_ <= joinWindowMs &&
                      !undo_.empty();
    lastTyping_ = typing;
    lastNodeId_ = nodeId;
    lastMs_ = nowMs;
    if (join) return;
    undo_.push_back(std::move(before));
    if (int(undo_.size()) > limit_) undo_.erase(undo_.begin());
}

std::optional<EditSnapshot> EditHistory::undo(EditSnapshot current) {
    if (undo_.empty()) return std::nullopt;
    EditSnapshot s = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(std::move(current));
    lastTyping_ = false;
    return s;
}

std::optional<EditSnapshot> EditHistory::redo(EditSnapshot current) {
    if (redo_.empty()) return std::nullopt;
    EditSnapshot s = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(std::move(current));
    lastTyping_ = false;
    return s;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    lastTyping_ = false;
}

}  // namespace skerrow::kit
