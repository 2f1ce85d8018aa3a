#pragma once

// Backups and repairs of the open vault, over the store's own operations: a backup is a ZIP of
// the vault folder (".nbk"), written on a worker; the integrity scan reads every note through the
// store; quarantine moves the files of notes that do not read into ".quarantine"; the registry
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
};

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
};

struct RepairIndexReport {
    int count = 0;
    std::optional<QString> error;  // "no_valid_snapshot" when recovery found none
};

using RepairProgress = std::function<void(int done, int total)>;

namespace repair {
// Every listed note read through the store; progress before each (1-based position, total).
QCoro::Task<RepairNoteReport> scanNotes(std::shared_ptr<EncryptedRepo> store, RepairProgress progress = {});
// The problem notes' files moved into "<vault>/.quarantine"; the report counts the files moved.
QCoro::Task<RepairNoteReport> quarantineInvalid(std::shared_ptr<EncryptedRepo> store, RepairNoteReport report);
QCoro::Task<RepairIndexReport> recoverRegistry(std::shared_ptr<EncryptedRepo> store);
// The derived index (search, backlinks, tags) rebuilt from every note.
QCoro::Task<RepairIndexReport> rebuildIndex(DerivedService& derived, std::shared_ptr<EncryptedRepo> store,
                                            RepairProgress progress = {});
// Deletes the vault's local sync state files; returns the names cleared and the failures.
struct SyncStateResetResult {
    QStringList cleared;
    QStringList failures;
};
SyncStateResetResult resetSyncState(const QString& vaultPath);
}  // namespace repair

}  // namespace skerrow
