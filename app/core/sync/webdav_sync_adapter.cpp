#include "core/sync/webdav_sync_adapter.h"

#include "core/sync/webdav_client.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace skerrow {

namespace {

QString under(const QString& vaultId, const QString& relativePath) { return vaultId + u'/' + relativePath; }

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

[[noreturn]] void throwPreconditionFailed(const QString& path) {
    throw HttpError(412, QStringLiteral("PUT %1 => 412 (Precondition Failed)").arg(path));
}

}  // namespace

bool isWeakEtag(const QString& tag) { return tag.trimmed().startsWith(QLatin1String("W/"), Qt::CaseInsensitive); }

QString opaqueEtag(const QString& tag) {
    QString t = tag.trimmed();
    if (isWeakEtag(t)) t = t.mid(2);
    return t;
}

WebDavSyncAdapter::WebDavSyncAdapter(std::shared_ptr<WebDavClient> client) : client_(std::move(client)) {}

QCoro::Task<void> WebDavSyncAdapter::ensureFolders(QString path) {
    QString prefix;
    for (const QString& seg : path.split(u'/', Qt::SkipEmptyParts)) {
        prefix = prefix.isEmpty() ? seg : prefix + u'/' + seg;
        if (ensured_.contains(prefix)) continue;
        if (auto it = ensuring_.constFind(prefix); it != ensuring_.constEnd()) {
            const Completion<void> under = *it;  // raises the check's failure here too
            co_await under;
            continue;
        }
        Completion<void> check;
        ensuring_.insert(prefix, check);
        std::exception_ptr failure;
        try {
            co_await client_->ensureDir(prefix);
        } catch (...) {
            failure = std::current_exception();
        }
        ensuring_.remove(prefix);
        if (failure) {
            check.fail(failure);
            std::rethrow_exception(failure);
        }
        ensured_.insert(prefix);
        check.complete();
    }
}

QCoro::Task<RemoteIndexRead> WebDavSyncAdapter::readIndexJsonWithMeta(QString vaultId) {
    const QString path = under(vaultId, QStringLiteral("index.json"));
    TextWithEtag read = co_await client_->readTextWithEtag(path);
    if (!read.text) co_return RemoteIndexRead{};
    if (!read.etag) read.etag = co_await client_->headEtag(path);
    if (!read.etag) read.etag = co_await client_->propfindEtag(path);
    if (!read.etag && !reportedNoEtag_) {
        reportedNoEtag_ = true;
        log::info(QStringLiteral("WebDAV"),
                  QStringLiteral("The server reports no ETag for %1; index writes cannot be guarded").arg(path));
    }
    co_return RemoteIndexRead{read.text, read.etag};
}

QCoro::Task<void> WebDavSyncAdapter::downloadFile(QString vaultId, QString relativePath, QString localTarget) {
    co_await client_->downloadFile(under(vaultId, relativePath), localTarget);
}

QCoro::Task<void> WebDavSyncAdapter::downloadFileUpTo(QString vaultId, QString relativePath, QString localTarget,
                                                     qint64 maxBytes) {
    co_await client_->downloadFile(under(vaultId, relativePath), localTarget, maxBytes);
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::checkActiveSyncSession(QString) { co_return std::nullopt; }

QCoro::Task<void> WebDavSyncAdapter::beginSyncSession(QString, QString) { co_return; }

QCoro::Task<void> WebDavSyncAdapter::endSyncSession(QString) { co_return; }

QCoro::Task<QStringList> WebDavSyncAdapter::listRemoteFiles(QString vaultId, QString folder) {
    try {
        co_return co_await client_->listDirectory(under(vaultId, folder), true);
    } catch (const HttpError& e) {
        if (e.status() != 404) throw;
    }
    co_return QStringList{};
}

QCoro::Task<void> WebDavSyncAdapter::uploadFile(QString vaultId, QString relativePath, QString localSource) {
    const QString path = under(vaultId, relativePath);
    const QString folder = folderOf(path);
    co_await ensureFolders(folder);
    try {
        co_await client_->uploadFile(path, localSource);
        co_return;
    } catch (const HttpError& e) {
        // 409: a parent folder went away since this store made it (another device removed it).
        if (e.status() != 409) throw;
    }
    ensured_.clear();
    co_await ensureFolders(folder);
    co_await client_->uploadFile(path, localSource);
}

QCoro::Task<void> WebDavSyncAdapter::deleteRemoteFile(QString vaultId, QString relativePath) {
    co_await client_->deleteRemote(under(vaultId, relativePath));
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::strongTagFor(QString path, QString expected) {
    const qint64 deadline = Clock::current().nowMs() + kStrongTagWaitMs;
    for (;;) {
        const std::optional<QString> current = co_await client_->headEtag(path);
        // Gone, or another writer's version: the stored index no longer carries the tag read.
        if (!current || opaqueEtag(*current) != opaqueEtag(expected)) throwPreconditionFailed(path);
        if (!isWeakEtag(*current)) co_return current;
        if (Clock::current().nowMs() >= deadline) break;
        co_await sleepFor(kStrongTagPollMs);
    }
    log::info(QStringLiteral("WebDAV"),
              QStringLiteral("The server's tag for %1 stayed weak; the guarded write is refused").arg(path));
    throwPreconditionFailed(path);
}

QCoro::Task<void> WebDavSyncAdapter::writeIndexJson(QString vaultId, QString text,
                                                    std::optional<QString> expectedEtag) {
    co_await ensureFolders(vaultId);
    const QString path = under(vaultId, QStringLiteral("index.json"));
    std::optional<QString> ifMatch = expectedEtag;
    if (ifMatch && isWeakEtag(*ifMatch)) ifMatch = co_await strongTagFor(path, *ifMatch);
    co_await client_->writeText(path, text, ifMatch);
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::readVaultMeta(QString vaultId) {
    const TextWithEtag read = co_await client_->readTextWithEtag(under(vaultId, QStringLiteral("vault_meta.enc")));
    co_return std::optional<QString>(read.text);
}

QCoro::Task<void> WebDavSyncAdapter::writeVaultMeta(QString vaultId, QString text) {
    co_await ensureFolders(vaultId);
    co_await client_->writeText(under(vaultId, QStringLiteral("vault_meta.enc")), text);
}

QCoro::Task<bool> WebDavSyncAdapter::remoteFileExists(QString vaultId, QString fileName) {
    co_return co_await client_->fileExists(under(vaultId, fileName));
}

}  // namespace skerrow
