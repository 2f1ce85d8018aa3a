#pragma once

// Snapshot undo: each step keeps the node list and the selection from before the
// change. Nodes are immutable and shared, so a snapshot of a large document is
// one vector of pointers.

#include <QString>
#include <optional>
#include <vector>

#include "core/editor/model/nodes.h"
#include "core/editor/model/position.h"

namespace skerrow::kit {

struct EditSnapshot {
    std::vector<NodePtr> nodes;
    std::optional<DocumentSelection> selection;
};

class EditHistory {
public:
    explicit EditHistory(int limit = 500) : limit_(limit) {}

    // Records the state before a change. A typing step joins the previous typing step
    // of the same node when it came within joinWindowMs; otherwise a new step begins.
    void record(EditSnapshot before, bool typing, const QString& nodeId, qint64 nowMs);
    std::optional<EditSnapshot> undo(EditSnapshot current);
    std::optional<EditSnapshot> redo(EditSnapshot current);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void clear();
    // Ends a typing run, so that the next typed text starts its own step.
    void breakTyping() { lastTyping_ = false; }

    static constexpr qint64 joinWindowMs = 1500;

private:
    int limit_;
    std::vector<EditSnapshot> undo_;
    std::vector<EditSnapshot> redo_;
    bool lastTyping_ = false;
    QString lastNodeId_;
    qint64 lastMs_ = 0;
};

}  // namespace skerrow::kit
