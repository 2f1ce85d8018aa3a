#pragma once

// The index file's forms and its snapshots, and telling a right vault password from a wrong one without the index. A folder
// that holds anything written under a master key (the sealed vault DEK, index
// snapshots, vault and decoration blobs, a password change record, notes) is an
// existing vault: a password opens it only when its key opens one of those.
// Only a folder with nothing encrypted in it is a new vault.

#include "services/store/crypto_core.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace skerrow::encstore {

// Whether the text has the SecretBox shape (a JSON object with "ct", "nonce" and "mac").
bool looksLikeSecretBoxJson(const QString& text);
// The older, unencrypted index is JSON or its Base64: the JSON text.
QString decodeOlderIndexText(const QString& text);
// What an index JSON text holds: its records and, when a save of this version wrote it,
// the time of that save ("saved", milliseconds since 1970; older files lack it).
struct IndexContent {
    QList<IndexRecord> records;
    std::optional<qint64> saved;
};
// The records of an index JSON text; records with unsafe ids are skipped and logged
// under `what`. FormatError or TypeError when the text is not an index.
IndexContent indexContentFromJson(const QString& plain, const QString& what);
QList<IndexRecord> recordsFromIndexJson(const QString& plain, const QString& what);

// The JSON value of a text, or nothing when it is not JSON.
std::optional<json::Value> parseIfJson(const QString& text);
// The bytes of a Base64 text, or nothing when it is not Base64.
std::optional<QByteArray> base64IfValid(QStringView text);
// The text of strict UTF-8 bytes, or nothing when they are not.
std::optional<QString> utf8IfValid(const QByteArray& bytes);

// The file's bytes, or nothing when it is missing or unreadable (logged).
std::optional<QByteArray> readBytesIfAny(const QString& path);
// The file's text, or nothing when it is missing, unreadable (logged) or not UTF-8.
std::optional<QString> readTextIfAny(const QString& path);

// Whether the first master-key wrap of the records (the older plain index) opens under the
// key; true when no record has one, as there is nothing to check the key against.
bool firstMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key);
// Whether any master-key wrap of the records opens under the key (false when there is none).
bool anyMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key);
// Whether the records have master-key wraps and every one opens under the key.
bool everyMkWrapOpens(const QList<IndexRecord>& records, const crypto::SecretKey& key);
bool hasMkWraps(const QList<IndexRecord>& records);

// What proves that a key is the vault's master key: its index (sealed, or the older plain
// form through any of its wrapped keys), else other data under the master key.
enum class KeyProof { none, index, olderIndexWraps, otherData };
KeyProof proveKey(const QString& root, const std::optional<QString>& indexText, const crypto::SecretKey& key);

// Whether anything in the vault folder was written under a master key or a key it wraps.
bool holdsEncryptedData(const QString& root);

// Whether the folder holds anything that keyOpensVaultData could check a key against.
bool holdsKeyChecks(const QString& root);

// Whether the key opens the sealed vault DEK, an index snapshot or a blob under the master key.
bool keyOpensVaultData(const QString& root, const crypto::SecretKey& key);

// What a snapshot proves under one of the given keys: a sealed snapshot that decrypts and
// loads, or an older plain one whose every wrapped key opens. Ranked by what it holds
// (sealed before plain, then the save time it carries, else its newest record), never by
// the file's time alone, which anyone can set.
struct SnapshotProof {
    int keyIndex = 0;  // which of the given keys opened it
    bool sealed = false;
    qint64 stamp = 0;  // "saved", else the newest "updated" of its records
    std::optional<qint64> saved;
};
// Whether a ranks before b (a is the better copy of the index).
bool provesNewer(const SnapshotProof& a, qint64 aMtime, const QString& aName, const SnapshotProof& b, qint64 bMtime,
                 const QString& bName);
// The proof of a snapshot text under the keys; records filled when given. Nothing when none proves it.
std::optional<SnapshotProof> proveSnapshot(const QString& text, const std::vector<const crypto::SecretKey*>& keys,
                                           QList<IndexRecord>* records = nullptr);

// An index snapshot that decrypted and loaded.
struct LoadedSnapshot {
    QString name;  // file name in "index_snapshots"
    QString text;  // the file's text, to put back as the index
    QList<IndexRecord> records;
    int keyIndex = 0;  // which of the given keys opened it
    std::optional<qint64> saved;
};

// Index snapshot files ("*.enc", regular files only), newest first; a linked folder is refused (IoError).
QList<fileio::DirEntry> listIndexSnapshots(const QString& snapshotsDir);

// The best snapshot that one of the keys proves (see SnapshotProof); nothing when none does.
std::optional<LoadedSnapshot> newestLoadableSnapshot(const QString& snapshotsDir,
                                                     const std::vector<const crypto::SecretKey*>& keys);

// The records of an index text in either form (SecretBox under key, or the older plain
// JSON or its Base64); nothing when the key does not open it or it does not load.
std::optional<QList<IndexRecord>> loadIndexText(const QString& text, const crypto::SecretKey* key);
std::optional<IndexContent> loadIndexContent(const QString& text, const crypto::SecretKey* key);

// Ids of the note files in "notes" and ".trash" (every form) that have no record.
QStringList noteFilesWithoutRecord(const QString& root, const QList<IndexRecord>& records);

}  // namespace skerrow::encstore
