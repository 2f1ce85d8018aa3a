#pragma once

// The note door of a vault that is not open: a note moved or copied into another vault is
// written through it, over that vault's own store (opened for the transfer), by the rules of
// every note write. New notes come in through the store's import batch (a fresh id, the
// document and attachments written before the one index save that makes the note live); a
// document written again is checked as every document is; each note brought in gets its first
// history entry in that vault once its document is final; a note deleted again takes its
// history with it. No session has this vault open, so nothing in this process follows it: its search
// index finds the notes it lacks and rebuilds when the vault next opens.

#include "core/history/note_history_service.h"
#include "services/store/enc_store.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TargetVaultCatalogue {
public:
    // StateError (locked) when the store is not unlocked.
    explicit TargetVaultCatalogue(std::shared_ptr<EncryptedRepo> store);
    ~TargetVaultCatalogue();
    TargetVaultCatalogue(const TargetVaultCatalogue&) = delete;
    TargetVaultCatalogue& operator=(const TargetVaultCatalogue&) = delete;

    EncryptedRepo& store() const { return *store_; }
    QString rootPath() const { return store_->rootPath(); }

    // The notes in one unit (EncryptedRepo::importNotes). The new ids in order; nothing when
    // cancelled. Their history begins with ensureHistory, once nothing more is written to them.
    QCoro::Task<std::optional<QStringList>> importPackage(std::vector<ImportedNote> batch);
    // The note's first history entry (its stored document) when it has none yet. A failure is
    // logged: the note stays as it is.
    QCoro::Task<void> ensureHistory(QString noteId);
    // The note's primary document (its note password by the rule below).
    QCoro::Task<std::optional<json::Object>> read(QString noteId);
    // The whole document written again, after the checks of every write.
    QCoro::Task<void> writeDocument(QString noteId, json::Object document);
    // Locks the note with a note password, which this catalogue then reads it with.
    QCoro::Task<void> setNotePassword(QString noteId, QString password, std::optional<QString> hint);
    // The note, its files and its history, gone for good.
    QCoro::Task<void> deleteForever(QString noteId);

    // Note passwords: the one this catalogue set or was told for the note, else none.
    void rememberNotePassword(const QString& noteId, const QString& password);
    std::optional<QString> notePasswordFor(const QString& noteId) const;

    // This vault's note history, read with the passwords above.
    NoteHistoryService& history() { return history_; }

private:
    class Vault;

    std::shared_ptr<EncryptedRepo> store_;
    QHash<QString, QString> passwords_;
    NoteHistoryService history_;
};

}  // namespace skerrow
