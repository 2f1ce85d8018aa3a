#pragma once

// What the services layer gives note history: the open vault's store as its vault (files under
// each note's own key, reads with the note password entered in this session), a checkpoint
// snapshot after a note's document is written, and the upkeep at vault opening.

#include "core/history/note_history_service.h"
#include "services/store/enc_store.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

// The history vault over the store of a vault session (files under each note's own key, note
// passwords entered in that session); once the session closed, StateError (locked).
class StoreHistoryVault final : public HistoryVault {
public:
    explicit StoreHistoryVault(std::weak_ptr<VaultSession> session);
    void checkAccess(const QString& vaultRoot, const QString& noteId) const override;
    QString encrypt(const QString& noteId, const QString& plaintext) override;
    QByteArray encryptBytes(const QString& noteId, QByteArray plaintext) override;
    QCoro::Task<QString> decrypt(QString noteId, QString fileText) override;

private:
    VaultSession& session() const;

    std::weak_ptr<VaultSession> session_;
};

// The session's history service with its store's vault installed (on first use). The second
// form, for a screen that holds its session weakly: StateError (locked) once that has closed.
NoteHistoryService& noteHistory(VaultSession& session);
NoteHistoryService& noteHistory(const std::weak_ptr<VaultSession>& session);

// After the note's document (its JSON text) was written in the session: a "periodic" snapshot
// when this process took none of the note for historyCheckpointIntervalMinutes (the service
// throttles and de-duplicates as usual). Runs on its own; failures are logged, never raised.
void checkpointAfterWrite(VaultSession& session, const QString& noteId, const QString& documentJson);
// The document is the one written, shared with its other holders: the snapshot takes no copy of it.
void checkpointAfterWrite(VaultSession& session, const QString& noteId, std::shared_ptr<const json::Object> document);
// A snapshot taken for an editor (on save, switch, close) in its session: listed with the
// checkpoints, so the vault's close awaits it instead of leaving it to resume into a closed
// vault. False, taking none, when that session is no longer open.
QCoro::Task<bool> saveListedSnapshot(std::weak_ptr<VaultSession> session, json::Object document, QString noteId,
                                     QString trigger, QString vaultRoot, bool isManualSave);
// How many checkpoint snapshots started by writes are still running.
int checkpointsInFlight();
// Completes when every checkpoint running at the call has ended. Never fails.
QCoro::Task<void> awaitCheckpointsInFlight();

// At vault opening, with the session's history service (its vault installed): repairs the
// listings, then deletes the history of notes the index does not know. Every record counts, trashed ones included; nothing is purged while the vault is locked
// or when the index holds no records. The number of folders deleted.
QCoro::Task<int> runHistoryUpkeep(NoteHistoryService& history, std::shared_ptr<EncryptedRepo> repo);

}  // namespace skerrow
