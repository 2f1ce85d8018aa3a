#pragma once

// Moving a contiguous run of body blocks one place up or down, or in front of a given
// document index, as one undoable step. The engine knows the editor only through
// BlockMoveContext: it changes the kit document's node list itself (in one batch, so
// listeners hear one change) and lets the context bring history, drafts, the selection,
// scrolling and the view up to date. The note's virtual header and footer never move.

#include "core/editor/model/document.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow::rich {

class BlockMoveContext {
public:
    virtual ~BlockMoveContext() = default;
    virtual kit::Document& document() = 0;
    // 1 when the virtual header is the first node, else 0: the first body index.
    virtual int virtualHeaderOffset() const = 0;
    virtual std::optional<kit::DocumentSelection> getCurrentSelection() const = 0;
    // Sets the selection as it is (no edit request, no undo step).
    virtual void setSelection(const kit::DocumentSelection& selection) = 0;
    virtual void pushHistorySnapshot(bool force, const QString& tag) = 0;
    // Forgets the per-block draft caches: every later block changed its place.
    virtual void invalidateCaches() = 0;
    // Marks the draft dirty and emits it at once.
    virtual void markDirtyAndSerialize(const QString& reason) = 0;
    virtual void ensureNodeVisible(const QString& nodeId) = 0;
    virtual void refreshUI() = 0;
    // A run moved from one document index to another (its first block's); for tracing.
    virtual void blocksMoved(const std::vector<QString>& /*ids*/, int /*from*/, int /*to*/) {}
};

class BlockMoveEngine {
public:
    static inline const QString kTag = QStringLiteral("blockMove");

    // The ids of the nodes from the selection's smaller to its larger end index, the
    // virtual header and footer left out; empty when either end's node is gone.
    static std::vector<QString> getSelectedBodyNodeIds(const kit::Document& document,
                                                       const kit::DocumentSelection& selection);
    // Moves the run of ids by direction (-1 up, +1 down) or in front of targetIndex (a
    // document index counted before the move; the node count means "at the end"). Exactly
    // one of the two is given. False, with nothing changed and no snapshot, for an empty
    // list, a virtual or unknown id, ids that are not one contiguous run, or a target
    // inside the run or at its own edges. Past the first or last body place the run stays
    // there and an empty paragraph goes on its other side.
    static bool moveBlocks(BlockMoveContext& context, const std::vector<QString>& ids,
                           std::optional<int> direction, std::optional<int> targetIndex);
    // The highest index whose node is not virtual; -1 when there is none.
    static int lastBodyNodeIndex(const kit::Document& document);

private:
    static bool executeMove(BlockMoveContext& context, const std::vector<QString>& ids, int target,
                            std::optional<int> edgeParagraphAt);
    static void restoreSelectionToNode(BlockMoveContext& context, const QString& nodeId);
    static void restoreSelectionKeepOffset(BlockMoveContext& context, const QString& nodeId,
                                           const std::optional<kit::DocumentPosition>& oldPosition);
};

}  // namespace skerrow::rich
