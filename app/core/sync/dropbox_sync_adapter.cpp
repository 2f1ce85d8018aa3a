#include "core/sync/dropbox_sync_adapter.h"

namespace skerrow {

namespace {

QString vaultPath(const QString& vaultId) { return u'/' + vaultId; }

// Paths come from the remote index as well: none may step out of the vault's folder.
QString under(const QString& vaultId, const QString& relativePath) {
    for (const QString& part : {vaultId, relativePath})
        for (const QString& seg : part.split(u'/'))
            if (seg == u'.' || seg == QLatin1String(".."))
                throw ArgumentError(QStringLiteral("A Dropbox path may not hold \".\" or \"..\": %1").arg(part));
    if (vaultId.isEmpty() || vaultId.contains(u'/')) throw ArgumentError(QStringLiteral("Invalid vault id"));
    return relativePath.isEmpty() ? vaultPath(vaultId) : vaultPath(vaultId) + u'/' + relativePath;
}

QString indexPath(const QString& vaultId) { return under(vaultId, QStringLiteral("index.json")); }

[[noreturn]] void throwMismatch(const QString& expected, const QString& actual) {
    throw IoError(ErrorCode::conflict,
                  QStringLiteral("ETag mismatch (412 equivalent): expected=%1, actual=%2").arg(expected, actual));
}

}  // namespace

std::shared_ptr<DropboxSyncAdapter> makeDropboxStore(const QString& refreshToken, const QString& appKey,
                                                     DropboxEndpoints endpoints) {
    if (refreshToken.isEmpty() || appKey.isEmpty()) return nullptr;
    auto auth = std::make_shared<DropboxAuth>(appKey, endpoints.token);
    auto client = std::make_shared<DropboxClient>(QString(), DropboxAuth::refresher(std::move(auth), refreshToken),
                                                  std::move(endpoints));
    return std::make_shared<DropboxSyncAdapter>(std::move(client));
}

DropboxSyncAdapter::DropboxSyncAdapter(std::shared_ptr<DropboxClient> client) : client_(std::move(client)) {}

QCoro::Task<RemoteIndexRead> DropboxSyncAdapter::readIndexJsonWithMeta(QString vaultId) {
    const DropboxText read = co_await client_->readText(indexPath(vaultId));
    if (!read.text) co_return RemoteIndexRead{};
    co_return RemoteIndexRead{read.text, read.contentHash};
}

QCoro::Task<void> DropboxSyncAdapter::downloadFile(QString vaultId, QString relativePath, QString localTarget) {
    co_await client_->downloadFile(under(vaultId, relativePath), localTarget);
}

QCoro::Task<std::optional<QString>> DropboxSyncAdapter::checkActiveSyncSession(QString) { co_return std::nullopt; }

QCoro::Task<void> DropboxSyncAdapter::beginSyncSession(QString, QString) { co_return; }

QCoro::Task<void> DropboxSyncAdapter::endSyncSession(QString) { co_return; }

QCoro::Task<QStringList> DropboxSyncAdapter::listRemoteFiles(QString vaultId, QString folder) {
    QList<DropboxEntry> entries;
    try {
        entries = co_await client_->listFolder(under(vaultId, folder));
    } catch (const DropboxNotFound&) {
        co_return QStringList{};
    }
    QStringList names;
    for (const DropboxEntry& entry : entries)
        if (!entry.isFolder && !entry.name.isEmpty() && !entry.name.startsWith(u'.')) names << entry.name;
    co_return names;
}

QCoro::Task<void> DropboxSyncAdapter::uploadFile(QString vaultId, QString relativePath, QString localSource) {
    const QString path = under(vaultId, relativePath);
    const QString parent = path.left(path.lastIndexOf(u'/'));
    if (!parent.isEmpty() && parent != vaultPath(vaultId) && !madeFolders_.contains(parent)) {
        co_await client_->createFolder(parent);
        madeFolders_.insert(parent);
    }
    co_await client_->uploadFile(path, localSource);
}

QCoro::Task<void> DropboxSyncAdapter::deleteRemoteFile(QString vaultId, QString relativePath) {
    try {
        co_await client_->deleteFile(under(vaultId, relativePath));
    } catch (const DropboxNotFound&) {
        // Gone already.
    }
}

QCoro::Task<void> DropboxSyncAdapter::writeIndexJson(QString vaultId, QString text,
                                                     std::optional<QString> expectedEtag) {
    const QString path = indexPath(vaultId);
    if (!expectedEtag) {
        co_await client_->writeText(path, text);
        co_return;
    }
    const std::optional<DropboxFileMetadata> stored = co_await client_->getMetadata(path);
    if (stored && stored->contentHash != *expectedEtag) throwMismatch(*expectedEtag, stored->contentHash);
    // The revision of that same read: a write by anyone since is refused by the service. With
    // nothing stored, "add" refuses a file that appeared since.
    const DropboxWriteMode mode = stored ? DropboxWriteMode::update(stored->rev) : DropboxWriteMode::add();
    bool refused = false;
    try {
        co_await client_->writeText(path, text, mode);
    } catch (const DropboxConflict&) {
        refused = true;
    }
    if (!refused) co_return;
    QString actual = QStringLiteral("(changed)");
    try {
        if (const auto now = co_await client_->getMetadata(path)) actual = now->contentHash;
    } catch (const std::exception&) {
        // The refusal is what counts; the stored hash only helps the log.
    }
    throwMismatch(*expectedEtag, actual);
}

QCoro::Task<std::optional<QString>> DropboxSyncAdapter::readVaultMeta(QString vaultId) {
    const DropboxText read = co_await client_->readText(under(vaultId, QStringLiteral("vault_meta.enc")));
    co_return std::optional<QString>(read.text);
}

QCoro::Task<void> DropboxSyncAdapter::writeVaultMeta(QString vaultId, QString text) {
    co_await client_->writeText(under(vaultId, QStringLiteral("vault_meta.enc")), text);
}

QCoro::Task<bool> DropboxSyncAdapter::remoteFileExists(QString vaultId, QString fileName) {
    const std::optional<DropboxFileMetadata> found = co_await client_->getMetadata(under(vaultId, fileName));
    co_return found.has_value();
}

}  // namespace skerrow
