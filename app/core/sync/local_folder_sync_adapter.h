#pragma once

// The remote store kept in a folder of the local file system, typically one that a cloud-drive
// client copies between machines. Such clients write behind the program's back and leave
// conflict copies, so this store adds a lock file around index writes, a session marker, a
// stability check before it reads a file, and a merge of index conflict copies.
//
// Layout: root/<vault id>/<relative path>. The folder's ETag of a text is the SHA-256 of its
// UTF-8 bytes (64 lower-case hex digits). Every write goes through a "<target>.~skerrow.tmp"
// sibling renamed over the target, so no reader ever sees a missing or torn file.

#include "core/sync/sync_client.h"
#include "utils/app_api.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

// The lock file ".skerrow_sync.lock" of one vault folder: {"lockedAt": ISO-8601 UTC, "pid": n}.
// Held while its time is less than 5 minutes past (a time in the future counts as held);
// released only by the holder that wrote it (same "pid" and "lockedAt").
class SKERROW_APP_API ExternalFolderLock {
public:
    static constexpr qint64 kStaleAfterMs = 5 * 60 * 1000;

    explicit ExternalFolderLock(QString vaultFolder);
    ~ExternalFolderLock();  // releases a lock still held
    ExternalFolderLock(const ExternalFolderLock&) = delete;
    ExternalFolderLock& operator=(const ExternalFolderLock&) = delete;

    // False when another holder's lock is fresh or the file cannot be made; a stale or
    // unreadable lock file is replaced.
    bool tryAcquire();
    // Removes the lock file when it is still the one this holder wrote; never fails.
    void release();
    bool held() const { return ownedLockedAt_.has_value(); }

    QString path() const;

private:
    QString folder_;
    std::optional<QString> ownedLockedAt_;
};

class SKERROW_APP_API LocalFolderSyncAdapter : public SyncClient {
public:
    static constexpr qint64 kSessionStaleAfterMs = 2 * 60 * 1000;
    static constexpr qint64 kStabilityWaitMs = 500;
    static constexpr int kStabilityAttempts = 3;

    explicit LocalFolderSyncAdapter(QString rootFolder);

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) override;
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override;
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override;
    QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) override;
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override;
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override;
    QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) override;
    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override;
    QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) override;
    QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) override;
    QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) override;
    QCoro::Task<void> endSyncSession(QString vaultId) override;

    const QString& rootFolder() const { return root_; }
    // root/<vault id>; the vault id must be one plain folder name (ArgumentError otherwise).
    QString vaultFolder(const QString& vaultId) const;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static QString etagOf(const QString& text);
    // "index (1).json", "Index (conflicted copy).json": not "index.json", lower-cased begins
    // with "index" and ends with ".json", and holds both "(" and ")".
    static bool isIndexConflictCopy(const QString& fileName);

    // The merge of index texts, first wins on equal "ts": the first parsing object's other keys,
    // then "files" with the newest entry per key.
    struct IndexMerge {
        QString text;
        // Per input text: every entry was read from a plain (not encrypted) "files" object.
        QList<bool> absorbed;
        bool takesFromCopies = false;  // some merged entry came from a text after the first
    };
    static IndexMerge mergeConflictIndices(const QStringList& texts);

private:
    QString fileOf(const QString& vaultId, const QString& relativePath) const;
    QCoro::Task<bool> isStable(QString path);

    QString root_;
};

}  // namespace skerrow
