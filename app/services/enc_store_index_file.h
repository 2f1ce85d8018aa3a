#pragma once

// The index file's forms and its snapshots, and telling a right vault password from a wrong one without the index. A folder
// that holds anything written under a master key (the sealed vault DEK, index
// snapshots, vault and decoration blobs, a password change record, notes) is an
// existing vault: a password opens it only when its key opens one of those.
// Only a folder with nothing encrypted in it is a new vault.

#include "services/crypto_core.h"
#include "services/index_record.h"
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
// The records of an index JSON text; records with unsafe ids are skipped and logged
// under `what`. FormatError or TypeError when the text is not an index.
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

// Whether anything in the vault folder was written under a master key or a key it wraps.
bool holdsEncryptedData(const QString& root);

// Whether the folder holds anything that keyOpensVaultData could check a key against.
bool holdsKeyChecks(const QString& root);

// Whether the key opens the sealed vault DEK, an index snapshot or a blob under the master key.
bool keyOpensVaultData(const QString& root, const crypto::SecretKey& key);

// An index snapshot that decrypted and loaded.
struct LoadedSnapshot {
    QString name;  // file name in "index_snapshots"
    QString text;  // the file's text, to put back as the index
    QList<IndexRecord> records;
    int keyIndex = 0;  // which of the given keys opened it
};

// Index snapshot files ("*.enc", regular files only), newest first; a linked folder is refused (IoError).
QList<fileio::DirEntry> listIndexSnapshots(const QString& snapshotsDir);

// The newest snapshot that one of the keys opens and whose records load; nothing when none does.
std::optional<LoadedSnapshot> newestLoadableSnapshot(const QString& snapshotsDir,
                                                     const std::vector<const crypto::SecretKey*>& keys);

// The records of an index text in either form (SecretBox under key, or the older plain
// JSON or its Base64); nothing when the key does not open it or it does not load.
std::optional<QList<IndexRecord>> loadIndexText(const QString& text, const crypto::SecretKey* key);

}  // namespace skerrow::encstore
