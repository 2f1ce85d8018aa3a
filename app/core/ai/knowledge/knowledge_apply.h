#pragma once

// One applied batch of tag changes with its undo: every changed note's tag list before and
// after, and an undo window of 10 s from the moment it was applied (on the clock facility).
// The applicator writes a note's tags through the writer its owner gives (the vault session's
// note door: document and index) and undoes a batch in reverse order.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct KnowledgeChange {
    QString noteId;
    QStringList oldTags;
    QStringList newTags;
};

class KnowledgeApplyTransaction {
public:
    static constexpr qint64 kUndoWindowMs = 10'000;

    const std::vector<KnowledgeChange>& changes() const { return changes_; }
    void record(KnowledgeChange change) { changes_.push_back(std::move(change)); }
    // Applied now: the undo window opens.
    void markApplied();
    bool applied() const { return applied_; }
    // Applied, not undone, and within its undo window.
    bool canUndo() const;
    void closeUndoWindow() { undoClosed_ = true; }

private:
    std::vector<KnowledgeChange> changes_;
    bool applied_ = false;
    bool undoClosed_ = false;
    qint64 undoUntilMs_ = 0;
};

class KnowledgeApplicator {
public:
    // Replaces a note's tags; raises when it cannot.
    using TagWriter = std::function<QCoro::Task<void>(QString noteId, QStringList tags)>;
    explicit KnowledgeApplicator(TagWriter writer) : writer_(std::move(writer)) {}

    struct BatchNote {
        QString noteId;
        QStringList tags;  // as the list holds them
    };
    // Adds each name to every note that lacks it and removes the ticked names from the notes
    // that carry them; a note whose tags do not change is not written. Raises the first failure
    // (the notes written before it stay written and recorded).
    QCoro::Task<void> applyBatchTags(std::shared_ptr<KnowledgeApplyTransaction> transaction,
                                     std::vector<BatchNote> notes, QStringList add, QStringList remove);
    // Puts every changed note's tags back, last change first, and closes the undo window. A
    // failed change is logged and skipped. False (nothing done) when it can no longer be undone.
    QCoro::Task<bool> undoTransaction(std::shared_ptr<KnowledgeApplyTransaction> transaction);

private:
    TagWriter writer_;
};

// The tags a batch leaves on a note: its own, less the removed ones, then the added ones it
// lacked (names compared exactly, as the index holds them).
QStringList batchTagsOf(const QStringList& tags, const QStringList& add, const QStringList& remove);

}  // namespace skerrow
