#pragma once

// An in-memory remote store for engine tests: files by vault-relative path, an index with a
// tag that counts its writes, listings with or without "/" folder marks, failures scripted per
// operation, and a record of every call ("listRemoteFiles notes", "writeIndexJson", ...).

#include "core/sync/sync_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace skerrow::test {

class FakeSyncClient : public SyncClient {
public:
    enum class Failure { auth, notFound, preconditionOnNextIndexWrite, network };
    // How a missing file fails on download, as each store reports it.
    enum class StoreKind { webdav, dropbox, localFolder };

    QMap<QString, QByteArray> files;   // relative path -> bytes
    std::optional<QString> indexText;  // index.json; none: not there
    int indexWrites = 0;               // the tag is "etag-<writes>"
    std::optional<QString> vaultMeta;
    std::optional<QString> activeSession;
    bool listsFolders = true;  // WebDAV names sub-folders with "/"; the other stores list files only
    StoreKind kind = StoreKind::webdav;
    QStringList calls;
    // Listings given as they are (names a server or another device might send), by folder.
    QMap<QString, QStringList> scriptedListings;

    // The next call of the operation (by its name) fails so; sticky keeps failing.
    void failNext(const QString& operation, Failure failure, bool sticky = false) {
        failures_[operation] = {failure, sticky};
    }

    std::optional<QString> etag() const {
        if (!indexText) return std::nullopt;
        return QStringLiteral("etag-%1").arg(indexWrites);
    }

    QCoro::Task<RemoteIndexRead> readIndexJsonWithMeta(QString vaultId) override {
        enter(QStringLiteral("readIndexJsonWithMeta"), vaultId);
        co_return RemoteIndexRead{indexText, etag()};
    }
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override {
        enter(QStringLiteral("downloadFile"), vaultId, relativePath);
        // The vault metadata is a file of the vault's folder too.
        const bool meta = relativePath == u"vault_meta.enc" && vaultMeta && !files.contains(relativePath);
        if (!files.contains(relativePath) && !meta) throwNotFound(relativePath);
        QDir().mkpath(QFileInfo(localTarget).absolutePath());
        QFile out(localTarget);
        if (!out.open(QIODevice::WriteOnly) || out.write(meta ? vaultMeta->toUtf8() : files.value(relativePath)) < 0)
            throw IoError(QStringLiteral("cannot write ") + localTarget);
        co_return;
    }
    QCoro::Task<std::optional<QString>> checkActiveSyncSession(QString vaultId) override {
        enter(QStringLiteral("checkActiveSyncSession"), vaultId);
        std::optional<QString> session = activeSession;  // co_return of a member would move it out
        co_return session;
    }
    QCoro::Task<void> beginSyncSession(QString vaultId, QString deviceId) override {
        enter(QStringLiteral("beginSyncSession"), vaultId, deviceId);
        co_return;
    }
    QCoro::Task<QStringList> listRemoteFiles(QString vaultId, QString folder) override {
        enter(QStringLiteral("listRemoteFiles"), vaultId, folder);
        if (scriptedListings.contains(folder)) co_return scriptedListings.value(folder);
        const QString prefix = folder + u'/';
        QStringList names;
        QSet<QString> seen;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!it.key().startsWith(prefix)) continue;
            const QString rest = it.key().mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            QString name = slash < 0 ? rest : rest.left(slash + 1);
            if (slash >= 0 && !listsFolders) continue;
            if (!seen.contains(name)) {
                seen.insert(name);
                names << name;
            }
        }
        co_return names;
    }
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override {
        enter(QStringLiteral("uploadFile"), vaultId, relativePath);
        QFile in(localSource);
        if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("cannot read ") + localSource);
        files[relativePath] = in.readAll();
        co_return;
    }
    QCoro::Task<void> deleteRemoteFile(QString vaultId, QString relativePath) override {
        enter(QStringLiteral("deleteRemoteFile"), vaultId, relativePath);
        files.remove(relativePath);
        co_return;
    }
    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override {
        enter(QStringLiteral("writeIndexJson"), vaultId);
        if (preconditionNext_ || (expectedEtag && expectedEtag != etag())) {
            preconditionNext_ = false;
            throw IoError(ErrorCode::conflict, QStringLiteral("ETag mismatch (412 equivalent): expected=%1, actual=%2")
                                                   .arg(expectedEtag.value_or(QString()), etag().value_or(QString())));
        }
        indexText = text;
        ++indexWrites;
        co_return;
    }
    // The tag is the store's own count, so it tells the tag of its own last index write.
    bool tellsOwnTag = true;
    bool tellsOwnIndexEtag() const override { return tellsOwnTag; }
    // Answered from the count: no call to record.
    QCoro::Task<std::optional<QString>> indexEtagAfterOwnWrite(QString vaultId) override {
        Q_UNUSED(vaultId);
        co_return tellsOwnTag ? etag() : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> readVaultMeta(QString vaultId) override {
        enter(QStringLiteral("readVaultMeta"), vaultId);
        std::optional<QString> meta = vaultMeta;  // co_return of a member would move it out
        co_return meta;
    }
    QCoro::Task<void> writeVaultMeta(QString vaultId, QString text) override {
        enter(QStringLiteral("writeVaultMeta"), vaultId);
        vaultMeta = text;
        co_return;
    }
    QCoro::Task<bool> remoteFileExists(QString vaultId, QString fileName) override {
        enter(QStringLiteral("remoteFileExists"), vaultId, fileName);
        co_return files.contains(fileName);
    }
    QCoro::Task<void> endSyncSession(QString vaultId) override {
        calls << QStringLiteral("endSyncSession");
        Q_UNUSED(vaultId);
        co_return;
    }

private:
    struct Scripted {
        Failure failure;
        bool sticky;
    };

    void enter(const QString& op, const QString& vaultId, const QString& arg = {}) {
        calls << (arg.isEmpty() ? op : op + u' ' + arg);
        lastVaultId = vaultId;
        auto it = failures_.find(op);
        if (it == failures_.end()) return;
        const Scripted s = *it;
        if (!s.sticky) failures_.erase(it);
        switch (s.failure) {
            case Failure::auth:
                throw AuthRequired();
            case Failure::notFound:
                throwNotFound(arg);
            case Failure::preconditionOnNextIndexWrite:
                preconditionNext_ = true;
                return;
            case Failure::network:
                throw IoError(ErrorCode::unavailable, QStringLiteral("Network error: connection refused"));
        }
    }

    [[noreturn]] void throwNotFound(const QString& path) const {
        switch (kind) {
            case StoreKind::webdav:
                throw IoError(ErrorCode::notFound, QStringLiteral("GET ") + path + QStringLiteral(" => 404"));
            case StoreKind::dropbox:
                throw IoError(ErrorCode::notFound, QStringLiteral("DropboxNotFound: ") + path);
            case StoreKind::localFolder:
                throw IoError(ErrorCode::notFound, QStringLiteral("Remote file not found"));
        }
        throw IoError(ErrorCode::notFound, path);
    }

    QMap<QString, Scripted> failures_;
    bool preconditionNext_ = false;

public:
    QString lastVaultId;
};

}  // namespace skerrow::test
