#pragma once

// Undo as a list of steps, each the document's own journal of one change (what was
// inserted, removed, replaced or moved, with the nodes before and after) and the
// selections around it. A step holds only the nodes its change touched; the rest of
// the document is shared with the live one, so a step at 50,000 blocks costs what
// its change costs, and undo and redo put back exactly the nodes that were there.

#include <QString>
#include <optional>
#include <vector>

#include "core/editor/model/document.h"
#include "core/editor/model/position.h"

namespace skerrow::kit {

struct EditStep {
    EditJournal journal;
    std::optional<DocumentSelection> selectionBefore;
    std::optional<DocumentSelection> selectionAfter;
};

class EditHistory {
public:
    explicit EditHistory(int limit = 500) : limit_(limit) {}

    // Records a change. A typing step joins the previous typing step of the same node
    // when it came within joinWindowMs; otherwise a new step begins.
    void record(EditStep step, bool typing, const QString& nodeId, qint64 nowMs);
    // The step to revert, moved onto the redo stack (its selection after becomes the
    // current one); nullptr when there is none.
    const EditStep* undo(const std::optional<DocumentSelection>& current);
    // The step to replay, moved back onto the undo stack; nullptr when there is none.
    const EditStep* redo(const std::optional<DocumentSelection>& current);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    int undoCount() const { return int(undo_.size()); }
    void clear();
    // Ends a typing run, so that the next typed text starts its own step.
    void breakTyping() { lastTyping_ = false; }

    static constexpr qint64 joinWindowMs = 1500;

private:
    int limit_;
    std::vector<EditStep> undo_;
    std::vector<EditStep> redo_;
    bool lastTyping_ = false;
    QString lastNodeId_;
    qint64 lastMs_ = 0;
};

}  // namespace skerrow::kit
