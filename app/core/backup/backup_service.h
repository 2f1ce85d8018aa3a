#pragma once

// A backup of one vault folder: a ZIP archive (".nbk") of every regular file beneath it,
// streamed on a worker to "<name>.part" beside the target, read back whole (every entry to
// its end, so its CRC is checked, and held to the names written) and only then renamed into
// place; the part, and so the backup, is 0600. An archive that does not read back is deleted
// and the backup fails. Old backups of the vault are pruned separately; the scratch killed
// backups and restores left is cleared by the next backup and when the scheduler starts.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// "skerrownotesBackups" in "Documents" of the user's folder ("USERPROFILE", else the home
// folder) when that exists, else directly in the user's folder. Nothing is created.
QString defaultBackupsDir();

class BackupService {
public:
    static constexpr std::chrono::seconds kDefaultRetention{14 * 86400};

    // A retention of 0 or less ages nothing out; a maxCount of 0 or less keeps any number; the
    // ZIP level is clamped to 0..9.
    explicit BackupService(QString vaultPath, std::optional<QString> backupsDir = std::nullopt,
                           std::chrono::seconds retention = kDefaultRetention, int maxCount = 0, int zipLevel = 6);

    const QString& vaultPath() const { return vault_; }
    const QString& backupsDir() const { return backupsDir_; }
    std::chrono::seconds retention() const { return retention_; }
    int maxCount() const { return maxCount_; }
    int zipLevel() const { return level_; }

    // "<folder name>_<UTC yyyyMMddTHHmmsszzz>Z.nbk" in the backups folder; returns its path.
    // IoError when it cannot be written or does not read back (nothing is left behind then).
    QCoro::Task<QString> createBackup();
    // Deletes this vault's backups older than the retention, then all but the newest maxCount.
    // Only names of this vault's own form are touched; a failure on one file is skipped.
    QCoro::Task<void> purgeOld();

    // Removes the scratch killed backups and restores left in the backups folder and beside
    // the vault (the lock of a running job's keeps it); the names removed.
    QCoro::Task<QStringList> clearAbandonedScratch() const;

    // The backup's file name for a vault folder name and a time (ms since the epoch, UTC).
    static QString backupFileName(const QString& vaultName, qint64 utcMs);
    // Whether a file name is one of this vault's backups (the current and the older form).
    static bool isOwnBackupName(const QString& vaultName, const QString& fileName);

    // For tests: called on the worker with the written ".part" file before it is read back.
    using WrittenHook = std::function<void(const QString& partPath)>;
    static void setWrittenHook(WrittenHook hook);

private:
    QString vault_;
    QString backupsDir_;
    std::chrono::seconds retention_;
    int maxCount_;
    int level_;
};

}  // namespace skerrow
