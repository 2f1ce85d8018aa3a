#pragma once

// The conflicts of one vault: a file changed on both sides that no merge settled keeps its local
// version as a copy in "<vault>/conflicts", and the pair is a record in
// "<vault>/.sync/conflicts.json" (a JSON array, in the order recorded; settled records stay,
// marked resolved). A user settles one by keeping the version the file holds now (the remote one
// the round downloaded) or by putting the copy back. Every change of the file is one
// read-modify-write in the file's turn, so a dialog settling a conflict while a round records
// another loses neither; a file that does not read is set aside before a new one is written.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct SKERROW_APP_API ConflictRecord {
    QString originalPath;  // vault-relative, "/"-separated, as the sync index names it
    QString conflictPath;  // absolute path of the copy (stored relative to the vault)
    qint64 timestamp = 0;  // ms since the epoch when the copy was made; also in its name
    bool resolved = false;

    // "originalPath", "conflictPath" (texts), "timestamp" (a number, truncated) and "resolved"
    // (missing: false); anything else is a TypeError.
    static ConflictRecord fromJson(const json::Value& value);
    json::Object toJson() const;
    ConflictRecord copyWith(bool resolvedNow) const;
    // "ConflictRecord(original: <originalPath>, conflict: <conflictPath>, resolved: <resolved>)".
    QString toString() const;
    bool operator==(const ConflictRecord&) const = default;
};

// The copy's file name for the relative path p made at ms: "<dir with / as _>_<stem>.<ms><ext>",
// or "<stem>.<ms><ext>" at the vault's top level; ext is the last segment from its last ".".
SKERROW_APP_API QString conflictCopyName(const QString& relativePath, qint64 ms);

// Owned through a shared_ptr (the engine's, a dialog's), a store whose owners go while one of its
// changes waits is kept until that change ends: a settlement begun is never left half made.
class SKERROW_APP_API ConflictStore : public std::enable_shared_from_this<ConflictStore> {
public:
    // report gets the lines meant for the sync activity log (an unreadable file set aside, a
    // record that could not be written).
    explicit ConflictStore(QString vaultDir, std::function<void(QString line)> report = {});

    const QString& vaultDir() const { return vaultDir_; }
    QString filePath() const;      // "<vault>/.sync/conflicts.json"
    QString conflictsDir() const;  // "<vault>/conflicts"

    // The records; empty when the file is missing or does not read (it is left as it is).
    QList<ConflictRecord> load() const;
    int unresolvedCount() const;

    // Appends an unresolved record. Never fails: a failure is reported (the copy stays).
    QCoro::Task<void> recordConflict(QString relativePath, QString copyPath, qint64 ms);
    // Settles the conflict of that copy for the file as it is: the record marked resolved, the
    // copy deleted, the vault's sync status synced or conflict with the count left. Nothing
    // (status included) for a copy without a record. A record that could not be saved fails
    // here, with the copy and the status left as they were.
    QCoro::Task<void> resolveConflict(QString copyPath);
    // Settles it for the local version: the file's present bytes kept as
    // "<file>.before_conflict_resolve", the copy written over the file, then resolveConflict.
    // "Conflict not found" (notFound) without a record; nothing when the copy is gone. Failures
    // (a missing file among them) reach the caller with the record and the copy left in place.
    QCoro::Task<void> useConflictVersion(QString copyPath);

private:
    void publishStatus(int unresolved) const;
    // Records name their copy relative to the vault in the file, so a moved vault still finds
    // it; in memory the path is absolute. A path from an older file that no longer exists is
    // looked for by its name in this vault's conflicts folder.
    ConflictRecord fromStored(const json::Value& value) const;
    json::Object toStored(const ConflictRecord& record) const;

    QString vaultDir_;
    std::function<void(QString)> report_;
};

}  // namespace skerrow
