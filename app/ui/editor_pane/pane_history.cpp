#include "ui/editor_pane/pane_history.h"

#include "core/history/note_history_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_history_hooks.h"
#include "ui/editor_pane/pane_loader.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

// The note's stored document as a draft map; none without one (or when it cannot be read).
QCoro::Task<std::optional<json::Object>> storedDraftOf(PaneVault vault, NoteId noteId) {
    std::optional<json::Object> primary;
    try {
        // Named before the wait: a temporary in the awaited call would be destroyed twice.
        notes::ReadRequest request{noteId.toString(), std::nullopt};
        auto reading = vault.notes().read(std::move(request));
        primary = co_await std::move(reading);
    } catch (const std::exception& e) {
        log::info(QStringLiteral("PaneHistory"), QStringLiteral("stored document not read: ") + errorText(e));
    }
    const json::Object* doc = primary ? json::optObject(*primary, "doc") : nullptr;
    if (!doc) co_return std::nullopt;
    co_return draftMapForDoc(*doc, Clock::current().nowMs());
}

}  // namespace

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

QCoro::Task<bool> PaneHistory::saveSnapshot(QString trigger, bool isManualSave, std::shared_ptr<NoteEntry> ofNote) {
    beforeRead();
    if (!state_.settings().historyEnabled) co_return false;
    // Without a rich draft (the note shown as Markdown, which a vault note only reads) a
    // manual save keeps the stored document, which is what the user sees.
    if (!lastDraftMap_ && !(isManualSave && !state_.masked())) co_return false;
    const std::shared_ptr<NoteEntry> note = ofNote ? std::move(ofNote) : state_.note;
    // Only notes of the vault have a history (a loose file names no vault folder).
    if (!note || !note->isVaultNote()) co_return false;
    const NoteId noteId = note->noteId();
    const QString vaultDir = note->vaultDir();
    const bool fromDraft = bool(lastDraftMap_);
    json::Object content = fromDraft ? *lastDraftMap_ : json::Object();
    const quint64 seq = draftSeq_;
    std::weak_ptr<bool> alive = alive_;
    try {
        if (!fromDraft) {
            auto reading = storedDraftOf(state_.vault, noteId);
            std::optional<json::Object> stored = co_await std::move(reading);
            if (!stored) co_return false;
            content = std::move(*stored);
        }
        const bool stored =
            co_await saveListedSnapshot(state_.vault.shared(), std::move(content), noteId.toString(), trigger, vaultDir,
                               isManualSave);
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
