#include "core/ai/knowledge/knowledge_apply.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("KnowledgeApplicator");
}

void KnowledgeApplyTransaction::markApplied() {
    applied_ = true;
    undoUntilMs_ = Clock::current().nowMs() + kUndoWindowMs;
}

bool KnowledgeApplyTransaction::canUndo() const {
    return applied_ && !undoClosed_ && Clock::current().nowMs() < undoUntilMs_;
}

QStringList batchTagsOf(const QStringList& tags, const QStringList& add, const QStringList& remove) {
    QStringList out;
    for (const QString& t : tags)
        if (!remove.contains(t) && !out.contains(t)) out << t;
    for (const QString& t : add)
        if (!t.trimmed().isEmpty() && !out.contains(t.trimmed())) out << t.trimmed();
    return out;
}

QCoro::Task<void> KnowledgeApplicator::applyBatchTags(std::shared_ptr<KnowledgeApplyTransaction> transaction,
                                                      std::vector<BatchNote> notes, QStringList add,
                                                      QStringList remove) {
    for (const BatchNote& n : notes) {
        const QStringList after = batchTagsOf(n.tags, add, remove);
        if (after == n.tags) continue;
        co_await writer_(n.noteId, after);
        transaction->record({n.noteId, n.tags, after});
    }
    transaction->markApplied();
}

QCoro::Task<bool> KnowledgeApplicator::undoTransaction(std::shared_ptr<KnowledgeApplyTransaction> transaction) {
    if (!transaction->canUndo()) {
        log::info(kTag, QStringLiteral("Cannot undo: timer expired or not applied"));
        co_return false;
    }
    transaction->closeUndoWindow();
    const std::vector<KnowledgeChange> changes = transaction->changes();
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        try {
            co_await writer_(it->noteId, it->oldTags);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Undo failed for %1: %2").arg(it->noteId, errorText(e)));
        }
    }
    co_return true;
}

}  // namespace skerrow
