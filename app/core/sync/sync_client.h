#pragma once

// The one door through which the sync engine reaches a remote store (a WebDAV server, a cloud
// account or a shared folder). Paths are vault-relative with "/" as separator and no leading
// "/"; every operation takes the vault id, which names the vault's folder on the remote side.

#include "utils/app_api.h"
#include "utils/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The store refused the credentials (HTTP 401). Callers test the type, never the text.
class SKERROW_APP_API AuthRequired : public IoError {
public:
    AuthRequired() : IoError(QStringLiteral("Authentication failed (401)")) {}
    // A store's own wording of the refusal.
    explicit AuthRequired(const QString& message) : IoError(message) {}
};

struct RemoteIndexRead {
    std::optional<QString> text;  // none: the vault has no index.json yet
    std::optional<QString> etag;  // opaque; handed back unchanged to writeIndexJson
};

class SyncClient {
public:
    virtual ~SyncClient() = default;

    virtual QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) = 0;
    // Writes the remote file's bytes to localTarget (its folder created); a missing remote file
    // fails with the store's not-found failure.
    virtual QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) = 0;
    // As downloadFile, for a file that should hold at most maxBytes: a store that streams cuts
    // the transfer once it passes; the others refuse a larger file after it arrived. Either way
    // the target is not written and the failure names the size. A store wrapping another
    // forwards this too, or the wrapped one's cut is lost.
    virtual QCoro::Task<void> downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget,
                                               qint64 maxBytes) {
        co_await downloadFile(vaultId, relativePath, localTarget);
        if (QFileInfo(localTarget).size() > maxBytes) {
            QFile::remove(localTarget);
            throw IoError(QStringLiteral("GET %1 => the answer is larger than the %2 bytes expected; cut")
                              .arg(relativePath)
                              .arg(maxBytes));
        }
    }
    // The device id of a round running on this vault, or none.
    virtual QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) = 0;
    virtual QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) = 0;
    // Names directly inside the folder; sub-folders (where listed) end with "/". A missing
    // folder or a failure gives an empty list.
    virtual QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) = 0;
    virtual QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) = 0;
    virtual QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) = 0;
    // With an expected tag the write happens only while the stored index still carries it,
    // else a failure whose message contains "412"; none writes unconditionally.
    virtual QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) = 0;
    // Whether indexEtagAfterOwnWrite can answer: a store that learns the tag its own index write
    // got. A store wrapping another forwards both, or the wrapped one's answer is lost.
    virtual bool tellsOwnIndexEtag() const { return false; }
    // The tag the stored index carries since this store's own last write of it (asked of the
    // server at once where it is not known yet); none where it cannot tell.
    virtual QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString vaultId) {
        Q_UNUSED(vaultId);
        co_return std::nullopt;
    }
    virtual QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) = 0;
    virtual QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) = 0;
    virtual QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) = 0;
    // Never fails the round.
    virtual QCoro::Task<void> endSyncSession(QString vaultId) = 0;
};

}  // namespace skerrow
