#pragma once

// The sync store on a WebDAV server: every operation of SyncClient through one WebDavClient,
// under "<vault id>/" below the client's base address.
//
// Index writes are guarded by the server's ETag. A weak tag (W/"...", which some servers give
// for a moment after a write) is never sent: If-Match with it always fails, so the store asks
// again until the tag is strong and sends that one when its value is the one read.
//
// The remote index and "vault_meta.enc" are read conditionally: the text last read with a
// strong tag is kept, and a read first asks HEAD for the tag; the same tag gives the kept text
// without its download (a round that changed nothing moves a few hundred bytes, not megabytes).
// The server names no tag in its answer to a PUT, so the tags of this store's own writes are
// asked by one listing of the vault folder at the session's end (or at once, where the engine
// asks for the index's), and the text written is kept under a tag whose file has its length.
// Once per account, before its first round, the store checks that the guard holds on this
// server: a file it writes must get a strong tag that stays as it is, and a PUT with a wrong
// If-Match must get 412. Where it does not (a server that ignores If-Match, gives weak tags only
// or a new tag at every read), rounds take a lock file in the vault folder (".sync_lock.json",
// the device and an expiry) and an index write goes ahead only while the index on the server is
// still the text the round read.

#include "core/sync/sync_client.h"
#include "core/sync/webdav_client.h"
#include "utils/app_api.h"
#include "utils/completion.h"

#include <QHash>
#include <QSet>
#include <memory>

namespace skerrow {

class WebDavClient;

class SKERROW_APP_API WebDavSyncAdapter : public SyncClient {
public:
    // How long an index write waits for a weak tag to turn strong.
    static constexpr qint64 kStrongTagWaitMs = 2000;
    static constexpr qint64 kStrongTagPollMs = 100;
    // A round's hold of the lock file; one left by a device that stopped goes after this.
    static constexpr qint64 kLockTtlMs = 15 * 60 * 1000;
    // Between writing the lock and reading it back, so that of two devices writing at once
    // each reads the one that stayed.
    static constexpr qint64 kLockSettleMs = 1000;
    static inline const QString kLockFile = QStringLiteral(".sync_lock.json");
    static inline const QString kProbeFile = QStringLiteral(".sync_ifmatch_probe");

    // What the check found: none while it has not run. guarded: index writes may rely on
    // If-Match; else why not, in the server's own answer.
    struct GuardCheck {
        bool guarded = true;
        QString why;
    };
    const std::optional<GuardCheck>& guardCheck() const { return guard_; }

    explicit WebDavSyncAdapter(std::shared_ptr<WebDavClient> client);

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) override;
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override;
    QCoro::Task<void> downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget,
                                       qint64 maxBytes) override;
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override;
    QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) override;
    // A missing folder lists empty; any other failure raises (an empty listing taken for a
    // failed one would read as every remote file deleted).
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override;
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override;
    QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) override;
    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override;
    bool tellsOwnIndexEtag() const override { return true; }
    QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString vaultId) override;
    QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) override;
    QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) override;
    QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) override;
    QCoro::Task<void> endSyncSession(QString vaultId) override;

    WebDavClient& client() { return *client_; }

private:
    // ensureAllDirs, skipping folders this store already made or found; uploads running at the
    // same time into one new folder share its one check.
    QCoro::Task<void> ensureFolders(QString path);
    QCoro::Task<std::optional<QString>> strongTagFor(QString path, QString expected);
    // The tag of path once it is strong (none: it stayed weak for kStrongTagWaitMs, or none came).
    QCoro::Task<std::optional<QString>> settledTag(QString path, bool& stayedWeak);
    QCoro::Task<GuardCheck> checkGuard();
    QCoro::Task<void> ensureGuardChecked();
    bool locking() const { return guard_ && !guard_->guarded; }
    QCoro::Task<std::optional<std::pair<QString, qint64>>> readLock(QString vaultId);

    std::shared_ptr<WebDavClient> client_;
    QSet<QString> ensured_;
    QHash<QString, Completion<void>> ensuring_;  // checks under way, by folder
    bool reportedNoEtag_ = false;
    // A text read under a strong tag, by path: read again only when the tag moved.
    struct Kept {
        QString text;
        QString etag;
    };
    QHash<QString, Kept> kept_;
    QCoro::Task<TextWithEtag> readKept(QString path);
    // Texts this store wrote whose tags are not learned yet, by path; the tag of its own last
    // index write, by vault.
    QHash<QString, QString> unlearned_;
    QHash<QString, QString> ownIndexTag_;
    QCoro::Task<void> learnOwnWrites(QString vaultId);
    std::optional<GuardCheck> guard_;
    QHash<QString, QByteArray> readIndexHash_;  // by vault: the index text the last read gave
    QString lockDevice_;                        // the device whose lock this store wrote
};

// True for a weak entity tag (W/"...").
SKERROW_APP_API bool isWeakEtag(const QString& tag);
// The tag's quoted value without the weak mark: W/"a" and "a" both give "a".
SKERROW_APP_API QString opaqueEtag(const QString& tag);

}  // namespace skerrow
