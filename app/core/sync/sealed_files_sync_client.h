#pragma once

// A remote store seen through the vault's key: the files an encrypted vault keeps as plain JSON
// (the tag graph and tag styles, among others) are sealed on their way up and opened on their
// way down, so the server holds no note, title or tag in clear. Every other call passes through.

#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_client.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>

namespace skerrow {

class SKERROW_APP_API SealedFilesSyncClient : public SyncClient {
public:
    // Larger plain files are refused rather than read whole into memory.
    static constexpr qint64 kMaxPlainBytes = 64LL * 1024 * 1024;

    // tempDir: a private folder on the vault's disk for the sealed and downloaded copies.
    SealedFilesSyncClient(std::shared_ptr<SyncClient> inner, std::shared_ptr<EncryptedIndexCodec> codec,
                          QString tempDir);

    // The vault-relative paths that travel sealed: plain ".json" files, but for the index and
    // the key file "mk.json".
    static bool travelsSealed(const QString& relativePath);

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) override;
    // A sealed file the key does not open, or one that arrives unsealed, fails the download and
    // leaves localTarget as it was.
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override;
    // Files that travel sealed are larger on the server than their entry: those take the plain
    // download (which has its own cap).
    QCoro::Task<void> downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget,
                                       qint64 maxBytes) override;
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override;
    QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) override;
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override;
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override;
    QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) override;
    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override;
    bool tellsOwnIndexEtag() const override { return inner_->tellsOwnIndexEtag(); }
    QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString vaultId) override {
        return inner_->indexEtagAfterOwnWrite(std::move(vaultId));
    }
    QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) override;
    QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) override;
    QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) override;
    QCoro::Task<void> endSyncSession(QString vaultId) override;

private:
    std::shared_ptr<SyncClient> inner_;
    std::shared_ptr<EncryptedIndexCodec> codec_;
    QString tempDir_;
};

}  // namespace skerrow
