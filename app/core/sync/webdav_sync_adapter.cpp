#include "core/sync/webdav_sync_adapter.h"

#include "core/sync/webdav_client.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QCryptographicHash>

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

QCoro::Task<TextWithEtag> WebDavSyncAdapter::readKept(QString path) {
    if (const auto it = kept_.constFind(path); it != kept_.cend()) {
        const Kept kept = *it;
        const std::optional<QString> now = co_await client_->headEtag(path);
        // By value: a tag learned weak (just written) is the same file once it turns strong.
        if (now && opaqueEtag(*now) == opaqueEtag(kept.etag)) co_return TextWithEtag{kept.text, now};
    }
    kept_.remove(path);
    TextWithEtag read = co_await client_->readTextWithEtag(path);
    if (read.text && read.etag && !isWeakEtag(*read.etag)) kept_.insert(path, Kept{*read.text, *read.etag});
    co_return read;
}

QCoro::Task<RemoteIndexRead> WebDavSyncAdapter::readIndexJsonWithMeta(QString vaultId) {
    const QString path = under(vaultId, QStringLiteral("index.json"));
    TextWithEtag read = co_await readKept(path);
    if (const auto own = ownIndexTag_.constFind(vaultId);
        own != ownIndexTag_.cend() && (!read.etag || opaqueEtag(*read.etag) != opaqueEtag(*own)))
        ownIndexTag_.remove(vaultId);
    if (!read.text) co_return RemoteIndexRead{};
    if (!read.etag) read.etag = co_await client_->headEtag(path);
    if (!read.etag) read.etag = co_await client_->propfindEtag(path);
    readIndexHash_[vaultId] = QCryptographicHash::hash(read.text->toUtf8(), QCryptographicHash::Sha256);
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

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::settledTag(QString path, bool& stayedWeak) {
    const qint64 deadline = Clock::current().nowMs() + kStrongTagWaitMs;
    stayedWeak = false;
    for (;;) {
        std::optional<QString> tag = co_await client_->headEtag(path);
        if (!tag) tag = co_await client_->propfindEtag(path);
        if (!tag) co_return std::nullopt;
        if (!isWeakEtag(*tag)) co_return tag;
        if (Clock::current().nowMs() >= deadline) break;
        co_await sleepFor(kStrongTagPollMs);
    }
    stayedWeak = true;
    co_return std::nullopt;
}

QCoro::Task<WebDavSyncAdapter::GuardCheck> WebDavSyncAdapter::checkGuard() {
    // In the account's own folder: a vault folder that is not there stays so (a missing remote
    // vault is a stop, never made anew).
    const QString probe = kProbeFile;
    co_await client_->writeText(probe, QStringLiteral("probe"));
    GuardCheck check;
    bool stayedWeak = false;
    const std::optional<QString> tag = co_await settledTag(probe, stayedWeak);
    if (!tag) {
        check = {false, stayedWeak ? QStringLiteral("the server gives only weak ETags") : QStringLiteral("the server gives no ETag")};
    } else {
        const std::optional<QString> again = co_await client_->headEtag(probe);
        if (!again || opaqueEtag(*again) != opaqueEtag(*tag)) {
            check = {false, QStringLiteral("the server's ETag changes without a write (%1, then %2)")
                                .arg(*tag, again.value_or(QStringLiteral("none")))};
        } else {
            std::optional<int> refusedWith;
            try {
                co_await client_->writeText(probe, QStringLiteral("probe 2"), QStringLiteral("\"sync-probe-never-matches\""));
            } catch (const HttpError& e) {
                refusedWith = e.status();
            }
            if (!refusedWith)
                check = {false, QStringLiteral("a PUT with a wrong If-Match was accepted instead of 412")};
            else if (*refusedWith != 412)
                check = {true, QStringLiteral("a PUT with a wrong If-Match got %1").arg(*refusedWith)};
        }
    }
    co_await client_->deleteRemote(probe);
    co_return check;
}

QCoro::Task<void> WebDavSyncAdapter::ensureGuardChecked() {
    if (guard_) co_return;
    GuardCheck check;
    std::optional<QString> failed;
    try {
        check = co_await checkGuard();
    } catch (const AuthRequired&) {
        throw;
    } catch (const std::exception& e) {
        failed = errorText(e);
    }
    // A check that could not run relies on If-Match, as before, and runs again next round.
    if (failed) {
        log::info(QStringLiteral("WebDAV"), QStringLiteral("The If-Match check could not run: ") + *failed);
        co_return;
    }
    guard_ = check;
    if (!check.guarded)
        log::info(QStringLiteral("WebDAV"),
                  QStringLiteral("Index writes cannot rely on If-Match (%1); rounds take a lock file").arg(check.why));
}

QCoro::Task<std::optional<std::pair<QString, qint64>>> WebDavSyncAdapter::readLock(QString vaultId) {
    const TextWithEtag read = co_await client_->readTextWithEtag(under(vaultId, kLockFile));
    if (!read.text) co_return std::nullopt;
    try {
        const json::Object o = json::parseObject(*read.text);
        const QString device = json::stringOr(o, "device", QString());
        const std::int64_t expires = json::checkedInteger(o.contains("expires") ? o.at("expires") : json::Value()).value_or(0);
        co_return std::make_pair(device, qint64(expires));
    } catch (const std::exception&) {
        co_return std::make_pair(QString(), qint64(0));  // damaged: counts as expired
    }
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::checkActiveSyncSession(QString vaultId) {
    co_await ensureGuardChecked();
    if (!locking()) co_return std::nullopt;
    const auto lock = co_await readLock(vaultId);
    if (!lock || lock->second <= Clock::current().nowMs() || lock->first.isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(lock->first);
}

QCoro::Task<void> WebDavSyncAdapter::beginSyncSession(QString vaultId, QString deviceId) {
    if (!locking()) co_return;
    // No vault folder yet: nothing on the server to guard, and none is made here (a missing
    // remote vault stops the round; a first upload makes it).
    if (!co_await client_->dirExists(vaultId)) co_return;
    json::Object lock;
    lock["device"] = json::str(deviceId);
    lock["expires"] = std::int64_t(Clock::current().nowMs() + kLockTtlMs);
    co_await client_->writeText(under(vaultId, kLockFile), json::write(lock));
    co_await sleepFor(kLockSettleMs);
    const auto held = co_await readLock(vaultId);
    if (!held || held->first != deviceId)
        throw IoError(ErrorCode::conflict,
                      QStringLiteral("The server's lock file %1 is held by device %2; this round stops, the next tries again")
                          .arg(kLockFile, held ? held->first : QStringLiteral("(none)")));
    lockDevice_ = deviceId;
}

QCoro::Task<void> WebDavSyncAdapter::learnOwnWrites(QString vaultId) {
    QStringList pending;
    for (auto it = unlearned_.cbegin(); it != unlearned_.cend(); ++it)
        if (it.key().startsWith(vaultId + u'/')) pending << it.key();
    if (pending.isEmpty()) co_return;
    QHash<QString, FileTag> tags;
    std::optional<QString> failed;
    try {
        tags = co_await client_->fileTagsIn(vaultId);
    } catch (const AuthRequired&) {
        throw;
    } catch (const std::exception& e) {
        failed = errorText(e);
    }
    if (failed) log::info(QStringLiteral("WebDAV"), QStringLiteral("The tags of this store's writes are not known: ") + *failed);
    for (const QString& path : pending) {
        const QString text = unlearned_.take(path);
        const auto tag = tags.constFind(path.section(u'/', -1));
        // A file of another length is another writer's since: nothing is kept for it.
        if (tag == tags.cend() || !tag->etag || (tag->length >= 0 && tag->length != text.toUtf8().size())) continue;
        kept_.insert(path, Kept{text, *tag->etag});
        if (path == under(vaultId, QStringLiteral("index.json"))) ownIndexTag_.insert(vaultId, *tag->etag);
    }
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::indexEtagAfterOwnWrite(QString vaultId) {
    if (unlearned_.contains(under(vaultId, QStringLiteral("index.json")))) co_await learnOwnWrites(vaultId);
    const auto own = ownIndexTag_.constFind(vaultId);
    if (own == ownIndexTag_.cend()) co_return std::nullopt;
    co_return std::optional<QString>(*own);
}

QCoro::Task<void> WebDavSyncAdapter::endSyncSession(QString vaultId) {
    try {
        co_await learnOwnWrites(vaultId);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("WebDAV"), QStringLiteral("learning the tags of this store's writes"), e);
    }
    if (!locking() || lockDevice_.isEmpty()) co_return;
    const QString device = std::exchange(lockDevice_, QString());
    try {
        const auto held = co_await readLock(vaultId);
        if (held && held->first == device) co_await client_->deleteRemote(under(vaultId, kLockFile));
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("WebDAV"), QStringLiteral("removing the lock file"), e);
    }
}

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
    if (locking()) {
        // Under the round's lock: the write goes ahead while the server's index is the one read.
        if (expectedEtag) {
            const TextWithEtag now = co_await client_->readTextWithEtag(path);
            const QByteArray nowHash =
                now.text ? QCryptographicHash::hash(now.text->toUtf8(), QCryptographicHash::Sha256) : QByteArray();
            if (nowHash != readIndexHash_.value(vaultId))
                throw HttpError(412, QStringLiteral("PUT %1 => 412 (the index on the server changed since it was read)").arg(path));
        }
        kept_.remove(path);
        ownIndexTag_.remove(vaultId);
        co_await client_->writeText(path, text);
    } else {
        std::optional<QString> ifMatch = expectedEtag;
        if (ifMatch && isWeakEtag(*ifMatch)) ifMatch = co_await strongTagFor(path, *ifMatch);
        kept_.remove(path);
        ownIndexTag_.remove(vaultId);
        co_await client_->writeText(path, text, ifMatch);
    }
    unlearned_.insert(path, text);
    readIndexHash_[vaultId] = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QCoro::Task<std::optional<QString>> WebDavSyncAdapter::readVaultMeta(QString vaultId) {
    const TextWithEtag read = co_await readKept(under(vaultId, QStringLiteral("vault_meta.enc")));
    co_return std::optional<QString>(read.text);
}

QCoro::Task<void> WebDavSyncAdapter::writeVaultMeta(QString vaultId, QString text) {
    co_await ensureFolders(vaultId);
    const QString path = under(vaultId, QStringLiteral("vault_meta.enc"));
    kept_.remove(path);
    co_await client_->writeText(path, text);
    unlearned_.insert(path, text);
}

QCoro::Task<bool> WebDavSyncAdapter::remoteFileExists(QString vaultId, QString fileName) {
    co_return co_await client_->fileExists(under(vaultId, fileName));
}

}  // namespace skerrow
