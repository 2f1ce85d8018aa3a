#include "services/session/note_history_hooks.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "models/note_id.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "utils/async_lock.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/in_flight.h"
#include "utils/log.h"

#include <QDir>
#include <map>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("NoteHistoryService");

// Checkpoints run on the UI thread's event loop; each is listed until it ends.
InFlight checkpoints;
// Much of a checkpoint runs on the UI thread (its folder, its list, hashing and sealing): the
// checkpoints of many writes at once (link upkeep after a rename) take their turns one by one,
// each in a turn of the event loop of its own.
AsyncMutex checkpointTurns;

QCoro::Task<void> takeCheckpoint(std::weak_ptr<VaultSession> session, QString noteId,
                                 std::shared_ptr<const json::Object> document, QString vaultRoot) {
    InFlight::Ticket listed(checkpoints);
    const bool waits = checkpointTurns.isLocked();
    auto turn = co_await checkpointTurns.lock();
    if (waits) co_await yieldToEventLoop();
    NoteHistoryService* history = nullptr;
    {
        // Not held across the snapshot: the session's owner keeps it, and its close awaits this.
        const std::shared_ptr<VaultSession> held = session.lock();
        if (!held) co_return;
        // A close that waits for the checkpoints in flight takes no more: the rest would keep it.
        if (waits && !held->takesCheckpoints()) co_return;
        history = &noteHistory(*held);
    }
    try {
        co_await history->saveHistorySnapshot(std::move(document), noteId, QStringLiteral("periodic"), vaultRoot);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Checkpoint snapshot of ") + noteId, e);
    }
}

}  // namespace

StoreHistoryVault::StoreHistoryVault(std::weak_ptr<VaultSession> session) : session_(std::move(session)) {}

VaultSession& StoreHistoryVault::session() const {
    std::shared_ptr<VaultSession> held = session_.lock();
    if (!held || !held->storeShared())
        throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
    return *held;  // the session's owner keeps it while this runs on the UI thread
}

void StoreHistoryVault::checkAccess(const QString& vaultRoot, const QString& noteId) const {
    requireSafeNoteId(noteId);
    const QString open = session().store().rootPath();
    if (QDir::cleanPath(vaultRoot) != open)
        throw StateError(QStringLiteral("History of another vault than the open one: ") + vaultRoot);
}

QString StoreHistoryVault::encrypt(const QString& noteId, const QString& plaintext) {
    return session().store().encryptDraftPayloadWithNoteDek(plaintext, noteId);
}

QByteArray StoreHistoryVault::encryptBytes(const QString& noteId, QByteArray plaintext) {
    return crypto::encryptBytesWithDekUtf8(session().store().draftPayloadDek(noteId), std::move(plaintext));
}

QCoro::Task<QString> StoreHistoryVault::decrypt(QString noteId, QString fileText) {
    VaultSession& open = session();
    auto repo = open.storeShared();
    const std::optional<QString> password = open.files().getCachedNpPassword(noteId);
    co_return co_await repo->decryptDraftPayloadWithNoteDek(noteId, fileText, password);
}

NoteHistoryService& noteHistory(VaultSession& session) {
    NoteHistoryService& service = session.history();
    if (!service.hasVault()) service.setVault(std::make_shared<StoreHistoryVault>(session.weak_from_this()));
    return service;
}

NoteHistoryService& noteHistory(const std::weak_ptr<VaultSession>& session) {
    const std::shared_ptr<VaultSession> held = session.lock();
    if (!held || !held->isCurrent())
        throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
    return noteHistory(*held);  // the session's owner keeps it while this runs on the UI thread
}

QCoro::Task<bool> saveListedSnapshot(std::weak_ptr<VaultSession> session, json::Object document, QString noteId,
                                     QString trigger, QString vaultRoot, bool isManualSave) {
    NoteHistoryService* history = nullptr;
    {
        // A vault already closing takes no new snapshot: its close may be past waiting for one.
        const std::shared_ptr<VaultSession> held = session.lock();
        if (!held || !held->isOpen()) co_return false;
        history = &noteHistory(*held);
    }
    InFlight::Ticket listed(checkpoints);
    const bool stored = co_await history->saveHistorySnapshot(std::move(document), noteId, trigger, vaultRoot, isManualSave);
    co_return stored;
}

int checkpointsInFlight() { return checkpoints.size(); }

QCoro::Task<void> awaitCheckpointsInFlight() { co_await checkpoints.settle(); }

void checkpointAfterWrite(VaultSession& session, const QString& noteId, const QString& documentJson) {
    try {
        checkpointAfterWrite(session, noteId, std::make_shared<const json::Object>(json::parseObject(documentJson)));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Checkpoint snapshot of ") + noteId, e);
    }
}

void checkpointAfterWrite(VaultSession& session, const QString& noteId, std::shared_ptr<const json::Object> document) {
    // A write that lands once its vault's close waits for the checkpoints in flight takes none:
    // it would outlive that wait and run into a history service gone with the session.
    if (!session.takesCheckpoints()) return;
    try {
        NoteHistoryService& history = noteHistory(session);
        const AppSettings settings = SettingsService::instance().readApp();
        if (!settings.historyEnabled) return;
        if (const auto last = history.lastSnapshotTime(noteId)) {
            const qint64 sinceMs = last->msecsTo(Clock::current().now());
            if (sinceMs >= 0 && sinceMs < settings.historyCheckpointIntervalMinutes * 60'000) return;
        }
        takeCheckpoint(session.weak_from_this(), noteId, std::move(document), session.store().rootPath());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Checkpoint snapshot of ") + noteId, e);
    }
}

QCoro::Task<int> runHistoryUpkeep(NoteHistoryService& history, std::shared_ptr<EncryptedRepo> repo) {
    if (!repo->isUnlocked()) {
        log::info(kTag, QStringLiteral("History upkeep skipped: the vault is locked"));
        co_return 0;
    }
    const QString root = repo->rootPath();
    co_await history.reconcileAll(root);
    QSet<QString> keep;
    for (const IndexRecord& record : repo->records()) keep.insert(record.id);
    if (keep.isEmpty()) {
        log::info(kTag, QStringLiteral("History purge skipped: the index holds no records"));
        co_return 0;
    }
    co_return co_await history.purgeOrphans(root, std::move(keep));
}

}  // namespace skerrow
