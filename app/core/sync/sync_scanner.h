#pragma once

// The local side of a sync round: which vault files take part (the skip test), the scan of
// the vault folder into entries (hashes reused from the base where time and size match), and
// tombstones for files deleted since the base.

#include "core/sync/sync_index.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct SyncSkipRules {
    bool encryptedVault = false;  // the vault held "index.json.enc" when the engine was built
    bool syncReminders = false;
};

inline const QString kSyncTrashFolder = QStringLiteral("skerrownotesBackups");

// Whether a vault-relative path ("/" separated) is left out of sync. Folder rules look only at
// folders inside the vault, at any depth.
SKERROW_APP_API bool skipRelativePath(const QString& relativePath, const SyncSkipRules& rules);
// The same for a file path below root (both absolute; only the part inside root counts).
SKERROW_APP_API bool skipPath(const QString& root, const QString& filePath, const SyncSkipRules& rules);

// SHA-256 of the file's bytes as 64 lowercase hex digits, read as a stream; IoError on failure.
SKERROW_APP_API QString sha256Of(const QString& filePath);
// How many files sha256Of has read in this process: hashing is a round's costly step, and the
// figures of a round say how many it read.
SKERROW_APP_API qint64 filesHashedSoFar();

struct LocalScanInput {
    QString root;
    SyncSkipRules rules;
    IdxMap previous;  // lends hashes where ts and size are unchanged
};

struct LocalScan {
    IdxMap files;
    QStringList hashed;  // keys whose file was read this time; the rest reused a hash
};

// The walk itself, on the calling thread: no links followed, only plain files; any file-system
// failure raises IoError and ends the scan.
SKERROW_APP_API LocalScan scanLocalIndexSync(const LocalScanInput& input);
// The same in one background worker (inputs by copy), awaited.
SKERROW_APP_API QCoro::Task<LocalScan> scanLocalIndex(LocalScanInput input);

// The local map plus a tombstone at Clock's now for every alive base entry missing locally
// (".sync/" keys, "vault.meta.json" and "mk.json" excepted); base tombstones are not copied.
SKERROW_APP_API IdxMap injectLocalDeletionsAsTombstones(const IdxMap& base, const IdxMap& local);

}  // namespace skerrow
