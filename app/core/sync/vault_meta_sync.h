#pragma once

// The note records of an encrypted vault (title, tags, aliases, key wraps, times) travel apart
// from its files: at the end of a round they are merged with the remote "vault_meta.enc"
// ({"version": 1, "items": [records]} sealed by the index codec), written back into the local
// index when this side lacked something and uploaded when the remote lacked something. The same
// remote object checks a typed password when a vault is cloned from the cloud.
//
// A remote object that is there but does not open is never written over: it is first kept on
// the server under a name of its own ("vault_meta.enc.unreadable-<ms>"), byte for byte. One that
// an encrypted vault finds as plain JSON is refused: the round stops before it changes anything.

#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_crypto.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace vaultmeta {

// The merge of the two record lists (pure). An empty side gives a copy of the other; otherwise
// records keyed by a non-empty text "id" (a repeated id: the later record in the earlier one's
// place), local order first, then the remote records this side lacks. The record with the
// larger "updated" wins (a tie keeps the local one); the winner takes the wraps it lacks from
// the other and the title with the later "title_updated". An element that is not an object, and
// a remote record whose "updated" or "title_updated" no integer holds, is left out (on either
// side, an empty one too); an "id" that is not text is a TypeError.
SKERROW_APP_API json::Array mergeItems(json::Array local, const json::Array& remote);
// The target takes the title and "title_updated" of whichever of local and remote changed its
// title later; nothing when both are unknown (0) or equal. Only members present are read: a side
// without "title_updated" leaves the target without one.
SKERROW_APP_API void mergeTitleField(json::Object& target, const json::Object& local, const json::Object& remote);
// Wraps of the source the target lacks ("np" only when the target's "has_np" is true); a target
// without a wraps object gets all of the source's.
SKERROW_APP_API void mergeWraps(json::Object& target, const json::Object& source);
// "id:updated:wrap names sorted and joined by ',':tags joined by ',':aliases joined by ','".
SKERROW_APP_API QString recordSignature(const json::Object& record);

}  // namespace vaultmeta

class SKERROW_APP_API VaultMetaSync {
public:
    // A remote object set aside is fetched up to this size (what an answer in memory may be).
    static constexpr qint64 kMaxAsideBytes = 64LL * 1024 * 1024;
    struct Inputs {
        SyncClient* client = nullptr;  // outlives this
        EncryptedIndexCodec codec;
        QString vaultId;
        QString vaultDir;          // its ".sync" holds the temporary file of a set-aside
        bool isEncrypted = false;  // the vault held "index.json.enc" when sync started
        std::function<json::Array()> exportIndexItems;
        std::function<QCoro::Task<void>(json::Array items)> mergeIndex;
        std::function<void(QString)> onLog;
        std::function<void(QString)> onError;
    };

    // The remote object as read: reachable, the read completed; text, none or blank when there
    // is none.
    struct RemoteMeta {
        bool reachable = false;
        std::optional<QString> text;
    };

    explicit VaultMetaSync(Inputs inputs);

    // The remote object of an encrypted vault (a failed read is reported, not raised); one held
    // as plain JSON raises RemoteNotSealed: its records are not this vault's to take. Nothing is
    // read for a vault that is not encrypted.
    QCoro::Task<RemoteMeta> readRemote();
    // One metadata sync; nothing for a vault that is not encrypted. Store, codec and local-index
    // failures are reported and the other steps go on; records that are not objects (or an id
    // that is not text) fail it. The first form reads the remote object itself.
    QCoro::Task<void> run();
    QCoro::Task<void> run(RemoteMeta read);

private:
    QCoro::Task<bool> keepUnreadableRemote();

    Inputs in_;
};

// What the cloud says of a vault password: it opens the vault's "vault_meta.enc", else its remote
// index (a vault with neither is empty and takes any); wrong when the key file refuses it or what
// is there does not open (a plain index proves nothing); unchecked, with why, when a read failed.
// Everything is read into memory: nothing is written anywhere.
struct CloudPasswordCheck {
    enum Verdict { opens, wrong, unchecked } verdict = unchecked;
    QString failure;
};
SKERROW_APP_API QCoro::Task<CloudPasswordCheck> checkCloudVaultPassword(std::shared_ptr<SyncClient> store,
                                                                        std::shared_ptr<const SyncCrypto> crypto,
                                                                        QString vaultId, QString mkJsonText,
                                                                        QString password);

}  // namespace skerrow
