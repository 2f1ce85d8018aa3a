#pragma once

// What a round checks before a downloaded file replaces anything: a note file must open (its
// sealed form, and with the open vault's keys where the vault can tell), and a download may
// replace a note only while no save of it can run. A copy that does not open is kept aside in
// ".sync/quarantine" and the paths of the last round's are listed in
// ".sync/unreadable_downloads.json", which the vault centre's sync card reads.

#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The open vault's side of those checks (core/sync reaches no store of its own).
class SyncNoteDoor {
public:
    virtual ~SyncNoteDoor() = default;
    // Why the downloaded note file (isSealedNotePath) does not open as the vault's relativePath:
    // not the sealed form at all, or not opening with the note's key where the vault has one.
    // None when it opens.
    virtual QCoro::Task<std::optional<QString>> whyUnreadable(QString relativePath, QString downloadedFile) = 0;
    // Runs work while no save of the note at relativePath can start or be under way; any other
    // path runs it at once. work may throw; the failure reaches the caller after the lock goes.
    virtual QCoro::Task<void> whileHeld(QString relativePath, std::function<void()> work) = 0;
};

// "notes/<...>.json.enc" and "notes/<...>.md.enc" outside "notes/attachments/".
SKERROW_APP_API bool isSealedNotePath(const QString& relativePath);
// Why bytes cannot be a sealed note (empty, not JSON, not the sealed form), or none.
SKERROW_APP_API std::optional<QString> sealedFormFault(const QByteArray& bytes);

// "<vault>/.sync/quarantine".
SKERROW_APP_API QString quarantineDir(const QString& vaultDir);
// Moves file into the quarantine as "<path with / as _>.<ms>" and gives the new path; IoError
// when it cannot (the file is then left where it was).
SKERROW_APP_API QString moveToQuarantine(const QString& vaultDir, const QString& relativePath, const QString& file,
                                         qint64 ms);

// The paths the last completed round could not read: written by each completed round (no file
// when there were none), read by the sync card; a file that does not read gives none.
SKERROW_APP_API void writeUnreadableDownloads(const QString& vaultDir, const QStringList& paths);
SKERROW_APP_API QStringList readUnreadableDownloads(const QString& vaultDir);

}  // namespace skerrow
