#pragma once

// The sync entry of one vault file and the index document that holds a map of them: kept plain
// in the vault as the base index (".sync/index.base.json") and encrypted on the remote side.
// Three such maps (base, local scan, remote index) feed the three-way decision.

#include "utils/app_api.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/ordered_map.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

// One vault-relative path's record. A tombstone (deleted) says the path was deleted at ts.
struct SKERROW_APP_API Idx {
    qint64 ts = 0;                // ms since the epoch: mtime, scan time or deletion time
    qint64 size = 0;              // bytes; 0 for tombstones and directory-scan entries
    std::optional<QString> hash;  // SHA-256, 64 lowercase hex digits; none when unknown
    bool deleted = false;

    bool alive() const { return !deleted; }
    static Idx tombstone(qint64 ts) { return Idx{ts, 0, std::nullopt, true}; }

    // Members "ts", "size", then "hash" (only when known), then "deleted": true (only for tombstones).
    json::Object toJson() const;
    // A non-object reads as an alive empty entry; "ts"/"size" take any number an int64 holds
    // (truncated; past that IndexEntryRefused), absent or null is 0; "deleted" is set only by the
    // boolean true. A "ts"/"size" that is not a number or a "hash" that is not a text is a
    // TypeError: the document holding it is unreadable.
    static Idx fromDyn(const json::Value& value);

    bool operator==(const Idx&) const = default;
};

using SyncIndexEntry = Idx;

// Path -> entry in insertion order (the decision keeps base, then local, then remote order).
using IdxMap = OrderedMap<Idx>;

// Keys no index reader takes into a map: the sync bookkeeping, key files and the indexes themselves.
SKERROW_APP_API bool isReservedSyncKey(const QString& key);

// A key a remote side may name without leaving the vault: no empty, "." or ".." segment, no
// leading "/", no "\\" and no NUL.
SKERROW_APP_API bool isSafeRelativeKey(const QString& key);
// A safe key that names a file as a vault of any device holds it: no segment that is "~" or
// holds a ":" (a drive, a stream), none whose escapes undo to "." or "..", a "/" or a "\\", no
// control or direction mark, no name a Windows device takes (CON, NUL, COM1, ... with any
// extension), none ending in a dot or a blank. The server's keys that fail it are dropped.
SKERROW_APP_API bool isVaultLayoutKey(const QString& key);

enum class IndexKind { base, remote };

// The index document: "version" 3, "capabilities" ["hash"], "files", then "savedAt" (base, local
// time without zone) or "updatedAt" (remote, UTC with "Z"), to the microsecond; time from Clock.
SKERROW_APP_API json::Object buildIndexDocument(const IdxMap& files, IndexKind kind);

// Reads the "files" member of a document entry by entry, dropping reserved keys and (with a
// dropped list) unsafe keys, each named in dropped. An absent or null "files" is empty; any
// other non-object, or an entry of the wrong types, is a TypeError.
struct FilesRead {
    IdxMap files;
    QStringList dropped;  // unsafe keys left out
    QStringList refused;  // entries left out for a "ts" or "size" no integer holds (1e300, NaN)
};

// An entry whose "ts" or "size" is a number no integer holds: the entry is refused, not the
// document.
class SKERROW_APP_API IndexEntryRefused : public TypeError {
public:
    using TypeError::TypeError;
};
SKERROW_APP_API FilesRead readIndexFiles(const json::Object& document);

// The base index in the vault: a missing file, unreadable text, bad JSON or a wrong-typed entry
// gives an empty map (the round then merges without a base).
SKERROW_APP_API IdxMap readBaseIndex(const QString& vaultDir);
// Creates ".sync" when needed and writes "index.base.json" atomically; failures raise IoError.
SKERROW_APP_API void writeBaseIndex(const QString& vaultDir, const IdxMap& files);

// "index.etag": the tag alone, no line end; skipped for an empty tag; failures ignored.
SKERROW_APP_API void persistEtag(const QString& vaultDir, const QString& etag);

// The base copies that the content merges take as the common ancestor: note files
// ("notes/...json.enc") in ".sync/base_notes", tag files ("tag_graph_v2.json",
// "tag_styles_v2.json" in any folder) in ".sync/base_tags", each named by its file name alone.
// After the apply step: a deleted path removes its copy, any other takes the vault file's bytes
// (when it exists). Failures are logged and the next path is handled.
struct BaseCopyStep {
    QString path;          // vault-relative
    bool deleted = false;  // the round's action for the path was a delete
};
SKERROW_APP_API void saveBaseCopies(const QString& vaultDir, const std::vector<BaseCopyStep>& steps);
// Where the base copy of a vault-relative path lives, or nothing for a path that keeps none.
SKERROW_APP_API std::optional<QString> baseCopyPath(const QString& vaultDir, const QString& path);

}  // namespace skerrow
