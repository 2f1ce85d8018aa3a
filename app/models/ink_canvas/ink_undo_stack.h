#pragma once

// Undo history of one ink canvas: each user action is one diff of the entities
// that came and the entities that went (a changed entity is listed on both
// sides with the same id). In memory only, for the life of the canvas.

#include "core/decoration/decoration.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <cstddef>
#include <optional>

namespace skerrow {

struct InkEntityDiff {
    QList<InkEntity> added;    // in their new state
    QList<InkEntity> removed;  // in their old state
    // A clear also took the decorations (kept in the block's attributes): these come back on
    // undo and go again on redo. Not part of the hash.
    std::optional<QList<Decoration>> clearedDecorations;
    // A layer deletion also took the layer: it comes back at its place on undo, so its items
    // are not restored onto a layer that no longer exists. Not part of the hash.
    std::optional<InkLayer> deletedLayer;
    int deletedLayerIndex = 0;

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && !clearedDecorations && !deletedLayer; }
    std::size_t hash() const;
    friend bool operator==(const InkEntityDiff&, const InkEntityDiff&) = default;
};

class InkUndoStack {
public:
    static constexpr int kLimit = 100;

    // Ignores an empty diff; otherwise records it, drops the oldest beyond the limit and forgets the redo list.
    void push(InkEntityDiff diff);
    // The newest diff, moved to the redo list; none when there is nothing to undo.
    std::optional<InkEntityDiff> popForUndo();
    // The newest undone diff, moved back to the undo list; none when there is nothing to redo.
    std::optional<InkEntityDiff> popForRedo();
    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    int undoCount() const { return int(undo_.size()); }
    void clear();

private:
    QList<InkEntityDiff> undo_;  // oldest first
    QList<InkEntityDiff> redo_;  // in the order undone
};

}  // namespace skerrow
