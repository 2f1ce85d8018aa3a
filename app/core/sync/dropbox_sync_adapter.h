#pragma once

// The sync store in the user's cloud drive: every operation of SyncClient through one
// DropboxClient, each vault in the folder "/<vault id>" of the app's space.
//
// The index write is guarded by the file's revision: the content hash is checked on the same
// metadata read whose revision the upload must still meet ("update" mode), so a write by another
// device in between is refused by the service instead of overwritten. The ETag of this store is
// the content hash the service reports.

#include "core/sync/dropbox_auth.h"
#include "core/sync/dropbox_client.h"
#include "core/sync/sync_client.h"
#include "utils/app_api.h"

#include <QSet>
#include <memory>

namespace skerrow {

class SKERROW_APP_API DropboxSyncAdapter : public SyncClient {
public:
    explicit DropboxSyncAdapter(std::shared_ptr<DropboxClient> client);

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) override;
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override;
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override;
    QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) override;
    // Files only (no sub-folders, no names beginning with "."). A missing folder lists empty; any
    // other failure raises (an empty listing taken for a failed one would read as every remote
    // file deleted).
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override;
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override;
    // A missing file is success.
    QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) override;
    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override;
    QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) override;
    QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) override;
    // False only when the file is missing; a failed lookup raises, so that a present file is
    // never taken for an absent one and replaced.
    QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) override;
    QCoro::Task<void> endSyncSession(QString vaultId) override;

    DropboxClient& client() { return *client_; }

private:
    std::shared_ptr<DropboxClient> client_;
    QSet<QString> madeFolders_;
};

// The store of one account as the sync builders make it: none without an app key or without a
// refresh token (nothing is sent then). Its first call fetches the access token.
SKERROW_APP_API std::shared_ptr<DropboxSyncAdapter> makeDropboxStore(const QString& refreshToken,
                                                                     const QString& appKey = DropboxAuth::buildAppKey(),
                                                                     DropboxEndpoints endpoints = {});

}  // namespace skerrow
