#include "ui/editor_pane/pane_history.h"

#include "core/history/note_history_service.h"
#include "services/note_history_hooks.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

PaneHistory::PaneHistory(PaneState& state) : state_(state) {}

PaneHistory::~PaneHistory() { *alive_ = false; }

void PaneHistory::noteDraft(std::shared_ptr<const json::Object> draftMap, bool changed) {
    lastDraftMap_ = std::move(draftMap);
    if (!changed) return;
    dirty_ = true;
    ++draftSeq_;
}

void PaneHistory::clearForSwitch() {
    lastDraftMap_.reset();
    dirty_ = false;
    ++draftSeq_;
}

QCoro::Task<bool> PaneHistory::saveSnapshot(QString trigger, bool isManualSave, std::optional<QString> overrideNotePath) {
    beforeRead();
    if (!state_.settings().historyEnabled || !lastDraftMap_) co_return false;
    const QString path = overrideNotePath.value_or(state_.notePath());
    // Only notes of the vault have a history (a loose file names no vault folder).
    if (!isVaultNotePath(path)) co_return false;
    json::Object content = *lastDraftMap_;
    const quint64 seq = draftSeq_;
    std::weak_ptr<bool> alive = alive_;
    try {
        const bool stored = co_await saveListedSnapshot(std::move(content), paneNoteId(path), trigger,
                                                        vaultRootOfNotePath(path), isManualSave);
        if (stored && !alive.expired() && seq == draftSeq_) dirty_ = false;
        co_return stored;
    } catch (const std::exception& e) {
        log::error(QStringLiteral("EditorPane"), QStringLiteral("[EditorPane] Failed to save history snapshot: ") + errorText(e));
        co_return false;
    }
}

void PaneHistory::startPeriodic(qint64 intervalMs) {
    if (intervalMs <= 0) return;
    std::weak_ptr<bool> alive = alive_;
    periodic_.startPeriodic(intervalMs, [this, alive] {
        if (alive.expired() || !isDirty()) return;
        auto t = saveSnapshot(QStringLiteral("periodic"));
        Q_UNUSED(t);
    });
}

}  // namespace skerrow
