#include "models/ink_canvas/ink_undo_stack.h"

namespace skerrow {

std::size_t InkEntityDiff::hash() const {
    std::size_t seed = inkListHash(added);
    inkhash::combine(seed, inkListHash(removed));
    return seed;
}

void InkUndoStack::push(InkEntityDiff diff) {
    if (diff.isEmpty()) return;
    undo_.append(std::move(diff));
    if (undo_.size() > kLimit) undo_.removeFirst();
    redo_.clear();
}

std::optional<InkEntityDiff> InkUndoStack::popForUndo() {
    if (undo_.isEmpty()) return std::nullopt;
    InkEntityDiff diff = undo_.takeLast();
    redo_.append(diff);
    return diff;
}

std::optional<InkEntityDiff> InkUndoStack::popForRedo() {
    if (redo_.isEmpty()) return std::nullopt;
    InkEntityDiff diff = redo_.takeLast();
    undo_.append(diff);
    return diff;
}

void InkUndoStack::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace skerrow
