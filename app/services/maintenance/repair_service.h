#pragma once

// Repairs of the open vault, over the store's own operations: the integrity scan reads every
// note through the store and checks it with the note schema validator; quarantine moves the
// files of notes that do not decrypt, parse or validate into ".quarantine/<stamp>/<id>/" with a
// manifest of where they came from; the derived index is rebuilt from scratch; the registry
// comes back from the store's index snapshots.

#include "core/backup/backup_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class EncryptedRepo;
class DerivedService;

enum class NoteCheckStatus { valid, legacyOnly, invalid, unreadable, skippedNp };

struct NoteCheckResult {
    QString noteId;
    QString title;
    NoteCheckStatus status = NoteCheckStatus::valid;
    QStringList errors;
    // Whether quarantine may move it: a note that does not decrypt, parse or validate. One that
    // could not be read from disk, or while the store was locked, is reported but left alone.
    bool quarantinable = false;
};

QString noteCheckStatusText(NoteCheckStatus status);  // "NoteCheckStatus.valid"

struct RepairNoteReport {
    QList<NoteCheckResult> results;
    int quarantined = 0;
    int count(NoteCheckStatus s) const;
    int validCount() const { return count(NoteCheckStatus::valid); }
    int invalidCount() const { return count(NoteCheckStatus::invalid); }
    int unreadableCount() const { return count(NoteCheckStatus::unreadable); }
    int legacyCount() const { return count(NoteCheckStatus::legacyOnly); }
    int skippedNpCount() const { return count(NoteCheckStatus::skippedNp); }
    int problemCount() const { return invalidCount() + unreadableCount(); }
    int quarantinableCount() const;
};

struct RepairIndexReport {
    int count = 0;
    std::optional<QString> error;  // "no_valid_snapshot" when recovery found none
};

using RepairProgress = std::function<void(int done, int total)>;

namespace repair {
// Every listed note read through the store; progress before each (1-based position, total).
QCoro::Task<RepairNoteReport> scanNotes(std::shared_ptr<EncryptedRepo> store, RepairProgress progress = {});
// Each quarantinable note's "notes/<id>.json.enc", "notes/<id>.md.enc" and "notes/attachments/<id>/"
// moved by rename into "<vault>/.quarantine/<local yyyyMMddTHHmmss>/<id>/" beside a "manifest.json"
// naming where each came from. A note that cannot be moved is logged and left whole; the
// report counts the notes moved. IoError only when the stamp folder cannot be made.
QCoro::Task<RepairNoteReport> quarantineInvalid(std::shared_ptr<EncryptedRepo> store, RepairNoteReport report);
QCoro::Task<RepairIndexReport> recoverRegistry(std::shared_ptr<EncryptedRepo> store, RepairProgress progress = {});
// The stored derived index deleted, then rebuilt from every note; the count is the rebuild's total.
QCoro::Task<RepairIndexReport> repairIndex(DerivedService& derived, std::shared_ptr<EncryptedRepo> store,
                                           RepairProgress progress = {});
// Deletes the vault's local sync state files; returns the names cleared and the failures.
struct SyncStateResetResult {
    QStringList cleared;
    QStringList failures;
};
SyncStateResetResult resetSyncState(const QString& vaultPath);
}  // namespace repair

}  // namespace skerrow
