#pragma once

// The remote side of a sync round: the map read from the encrypted remote index, or rebuilt by
// listing the remote "notes" and "resources" folders when the index is missing, incompatible,
// unreadable or implausibly empty. Keys and names that would leave the vault are dropped.

#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_index.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct RemoteIndexResult {
    IdxMap files;
    std::optional<QString> etag;
    bool fromScan = false;
    bool indexMissing = false;  // the store has no index.json at all (the folder may be gone too)
    // Entries left out for a number no integer holds: the round takes them as unchanged.
    QStringList refused;
    // The server's "notes/attachments" holds nothing this map lacks, as far as the read found
    // (the probe listed nothing, the directory scan listed the folder, or the probe was known).
    bool attachmentsClean = false;
};

class SKERROW_APP_API RemoteIndexReader {
public:
    using Log = std::function<void(const QString& line)>;
    static constexpr int kMaxDepth = 4;

    // The client and the codec must outlive the reader's operations. sealedOnly (an encrypted
    // vault): an index held as plain JSON is refused (RemoteNotSealed).
    RemoteIndexReader(SyncClient& client, EncryptedIndexCodec& codec, QString vaultId, Log onLog,
                      bool sealedOnly = false);

    // Store read failures (refused credentials, transport), an index the vault's key does not
    // open (RemoteIndexUndecryptable) and a plain one where only sealed ones count
    // (RemoteNotSealed) pass to the caller; every other problem of the stored text gives the
    // directory scan.
    QCoro::Task<RemoteIndexResult> read();
    // The same over an index already read from the store (the round's credentials probe).
    QCoro::Task<RemoteIndexResult> readFrom(RemoteIndexRead stored);
    // An index carrying this tag was already found to lack no attachment the server holds (the
    // probe found nothing, or this device wrote it over such a state): its probe is not repeated.
    void setAttachmentsCleanAt(std::optional<QString> etag) { cleanAt_ = std::move(etag); }
    // "notes" then "resources", entries stamped with Clock's now, no hash, size 0.
    QCoro::Task<IdxMap> scanRemoteForFiles();
    // Adds the files under folder; stops below kMaxDepth; a listing failure is logged and the
    // entries found so far stay.
    QCoro::Task<void> scanRemoteSubdirRecursive(IdxMap& into, QString folder, qint64 scanTimeMs, int depth = 0);

private:
    QCoro::Task<RemoteIndexResult> fallbackScan();
    void dropped(const QString& key) const;

    SyncClient& client_;
    EncryptedIndexCodec& codec_;
    QString vaultId_;
    Log onLog_;
    bool sealedOnly_ = false;
    std::optional<QString> cleanAt_;
};

// Two entity tags name the same version: equal once a weak mark ("W/") is dropped.
SKERROW_APP_API bool sameEtagValue(const std::optional<QString>& a, const std::optional<QString>& b);

// Builds the remote index document (with "updatedAt"), seals it with the codec and writes it
// under the expected tag (none: unconditionally); a key failure or the store's 412 for an index
// changed since it was read passes to the caller.
SKERROW_APP_API QCoro::Task<void> writeRemoteIndex(SyncClient& client, EncryptedIndexCodec& codec, QString vaultId,
                                                   IdxMap files, std::optional<QString> ifMatch);

}  // namespace skerrow
