#include "core/sync/local_folder_sync_adapter.h"

#include "config/s.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_index.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("LocalFolderSync");
const QString kTmpSuffix = QStringLiteral(".~skerrow.tmp");
const QString kLockName = QStringLiteral(".skerrow_sync.lock");
const QString kSessionName = QStringLiteral(".skerrow_syncing");
const QString kIndexName = QStringLiteral("index.json");
const QString kMetaName = QStringLiteral("vault_meta.enc");

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

QString isoUtc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

std::optional<qint64> parseIsoMs(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// The object a small marker file holds; none when it is not there, unreadable or not an object.
std::optional<json::Object> readMarker(const QString& path, bool* present) {
    *present = fileio::entryExists(path);
    if (!*present) return std::nullopt;
    try {
        const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
        if (!bytes) return std::nullopt;
        const json::Value v = json::parseUtf8(*bytes);
        if (!v.is_object()) return std::nullopt;
        return v.as_object();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void removeQuietly(const QString& path, const QString& what) {
    try {
        fileio::removeFile(path);
    } catch (const std::exception& e) {
        log::swallowed(kTag, what, e);
    }
}

void writeAtomicThroughTmp(const QString& path, const QByteArray& bytes) {
    fileio::ensureDir(QFileInfo(path).absolutePath());
    fileio::writeAtomicSync(path, bytes, path + kTmpSuffix);
}

}  // namespace

// ---- ExternalFolderLock ----

ExternalFolderLock::ExternalFolderLock(QString vaultFolder) : folder_(std::move(vaultFolder)) {}

ExternalFolderLock::~ExternalFolderLock() { release(); }

QString ExternalFolderLock::path() const { return folder_ + u'/' + kLockName; }

bool ExternalFolderLock::tryAcquire() {
    if (held()) return true;
    const QString file = path();
    const qint64 now = Clock::current().nowMs();
    bool present = false;
    const std::optional<json::Object> existing = readMarker(file, &present);
    if (present) {
        std::optional<qint64> lockedAt;
        if (existing) {
            if (const auto* at = existing->if_contains("lockedAt"); at && at->is_string())
                lockedAt = parseIsoMs(json::toQString(at->as_string()));
        }
        if (lockedAt && now - *lockedAt < kStaleAfterMs) return false;
        removeQuietly(file, QStringLiteral("removing a stale lock file"));
    }
    const QString stamp = isoUtc(now);
    const qint64 pid = ::getpid();
    json::Object o;
    o["lockedAt"] = json::str(stamp);
    o["pid"] = pid;
    // The content is complete before the name appears, and only one holder can make the name:
    // two processes that both found a stale lock do not both go on.
    const QString tmp = file + u'.' + QString::number(pid) + kTmpSuffix;
    try {
        fileio::ensureDir(folder_);
        fileio::removeFile(tmp);
        {
            fileio::NewFile f(tmp);
            const QByteArray bytes = json::writeUtf8(o);
            f.write(bytes.constData(), bytes.size());
            f.sync();
            f.close();
        }
        const QByteArray from = QFile::encodeName(tmp), to = QFile::encodeName(file);
        bool made = ::link(from.constData(), to.constData()) == 0;
        if (!made && errno != EEXIST) {
            // File systems without hard links (FAT drives, some network mounts): a plain rename.
            made = ::rename(from.constData(), to.constData()) == 0;
        }
        removeQuietly(tmp, QStringLiteral("removing the lock's temporary file"));
        if (!made) return false;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("writing the lock file"), e);
        removeQuietly(tmp, QStringLiteral("removing the lock's temporary file"));
        return false;
    }
    ownedLockedAt_ = stamp;
    return true;
}

void ExternalFolderLock::release() {
    if (!ownedLockedAt_) return;
    const QString stamp = *std::exchange(ownedLockedAt_, std::nullopt);
    bool present = false;
    const std::optional<json::Object> o = readMarker(path(), &present);
    if (!o) return;
    const auto* at = o->if_contains("lockedAt");
    const auto* pid = o->if_contains("pid");
    const bool ours = at && at->is_string() && json::toQString(at->as_string()) == stamp && pid &&
                      json::integerValue(*pid) == std::optional<std::int64_t>(::getpid());
    // A lock another process took over after ours went stale is theirs to remove.
    if (ours) removeQuietly(path(), QStringLiteral("releasing the lock file"));
}

// ---- LocalFolderSyncAdapter ----

LocalFolderSyncAdapter::LocalFolderSyncAdapter(QString rootFolder) : root_(std::move(rootFolder)) {}

QString LocalFolderSyncAdapter::vaultFolder(const QString& vaultId) const {
    if (root_.isEmpty()) throw ArgumentError(QStringLiteral("No sync folder chosen"));
    if (!isSafeRelativeKey(vaultId) || vaultId.contains(u'/'))
        throw ArgumentError(ErrorCode::refusedLink, QStringLiteral("Vault id is not a plain folder name"));
    return root_ + u'/' + vaultId;
}

QString LocalFolderSyncAdapter::fileOf(const QString& vaultId, const QString& relativePath) const {
    if (!isSafeRelativeKey(relativePath))
        throw ArgumentError(ErrorCode::refusedLink, QStringLiteral("Path leaves the vault folder: ") + relativePath);
    return vaultFolder(vaultId) + u'/' + relativePath;
}

QString LocalFolderSyncAdapter::etagOf(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool LocalFolderSyncAdapter::isIndexConflictCopy(const QString& fileName) {
    if (fileName == kIndexName) return false;
    const QString lower = fileName.toLower();
    return lower.startsWith(QLatin1String("index")) && lower.endsWith(QLatin1String(".json")) &&
           fileName.contains(u'(') && fileName.contains(u')');
}

LocalFolderSyncAdapter::IndexMerge LocalFolderSyncAdapter::mergeConflictIndices(const QStringList& texts) {
    IndexMerge result;
    json::Object merged;
    QHash<QString, qint64> stamps;
    QHash<QString, qsizetype> sourceOf;
    std::optional<json::Object> base;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        result.absorbed.append(false);
        json::Value parsed;
        try {
            parsed = json::parse(texts[i]);
        } catch (const std::exception&) {
            continue;
        }
        if (!parsed.is_object()) continue;
        const json::Object& doc = parsed.as_object();
        if (!base) {
            base = doc;
            base->erase("files");
        }
        // An encrypted index holds its entries inside the cipher text: nothing of it is read here.
        const bool plain = !EncryptedIndexCodec::looksLikeSecretBoxJson(texts[i]);
        const json::Value* files = doc.if_contains("files");
        if (!files || files->is_null()) {
            result.absorbed.last() = plain;
            continue;
        }
        if (!files->is_object()) continue;
        bool whole = true;
        for (const auto& member : files->as_object()) {
            if (!member.value().is_object()) {
                whole = false;
                break;
            }
            const json::Value* ts = member.value().as_object().if_contains("ts");
            std::optional<qint64> stamp = 0;
            if (ts && !ts->is_null()) {
                stamp = json::integerValue(*ts);
                if (!stamp)
                    if (const std::optional<double> d = json::numberValue(*ts)) stamp = qint64(*d);
            }
            if (!stamp) {
                whole = false;
                break;
            }
            const QString key = json::toQString(member.key());
            const qint64 s = *stamp;
            const auto seen = stamps.constFind(key);
            if (seen == stamps.cend() || s > *seen) {
                stamps.insert(key, s);
                sourceOf.insert(key, i);
                merged[member.key()] = member.value();
            }
        }
        result.absorbed.last() = plain && whole;
    }
    for (const qsizetype source : sourceOf)
        if (source > 0) result.takesFromCopies = true;
    json::Object out = base.value_or(json::Object{});
    out["files"] = std::move(merged);
    result.text = json::write(out);
    return result;
}

QCoro::Task<RemoteIndexRead> LocalFolderSyncAdapter::readIndexJsonWithMeta(QString vaultId) {
    const QString folder = vaultFolder(vaultId);
    const QString indexPath = folder + u'/' + kIndexName;
    if (!QFileInfo::exists(indexPath)) co_return RemoteIndexRead{};

    QStringList copyPaths, copyTexts;
    try {
        for (const fileio::DirEntry& e : fileio::listDirNoFollow(folder)) {
            if (!e.isRegularFile || !isIndexConflictCopy(e.name)) continue;
            try {
                copyTexts << QString::fromUtf8(fileio::readAll(e.path));
                copyPaths << e.path;
            } catch (const std::exception& err) {
                log::swallowed(kTag, QStringLiteral("reading an index conflict copy"), err);
            }
        }
    } catch (const std::exception& err) {
        log::swallowed(kTag, QStringLiteral("listing the vault folder for index conflict copies"), err);
    }

    const QString stored = QString::fromUtf8(fileio::readAll(indexPath));
    if (copyPaths.isEmpty()) co_return RemoteIndexRead{stored, etagOf(stored)};

    // Entries a reader would never see are not merged: the stored index is encrypted, so a
    // "files" member beside its cipher text would be ignored, and an encrypted or damaged copy
    // holds entries this store cannot read. Such copies stay for a reader that has the key.
    if (EncryptedIndexCodec::looksLikeSecretBoxJson(stored)) {
        log::info(kTag, QStringLiteral("%1 index conflict copies kept: the index is encrypted").arg(copyPaths.size()));
        co_return RemoteIndexRead{stored, etagOf(stored)};
    }
    const IndexMerge merge = mergeConflictIndices(QStringList{stored} + copyTexts);
    QStringList absorbed;
    for (qsizetype i = 0; i < copyPaths.size(); ++i) {
        if (merge.absorbed.value(i + 1)) absorbed << copyPaths[i];
        else log::info(kTag, QStringLiteral("index conflict copy kept, its entries cannot be read: ") +
                                 QFileInfo(copyPaths[i]).fileName());
    }
    if (absorbed.isEmpty() && !merge.takesFromCopies) co_return RemoteIndexRead{stored, etagOf(stored)};

    bool written = false;
    {
        ExternalFolderLock lock(folder);
        if (lock.tryAcquire()) {
            try {
                writeAtomicThroughTmp(indexPath, merge.text.toUtf8());
                written = true;
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("writing the merged index"), e);
            }
        } else {
            log::info(kTag, QStringLiteral("merged index not written, another process holds the lock"));
        }
    }
    if (!written) {
        // The copies stay for the next read; the tag is the stored index's, so a write based on
        // this merge still replaces exactly what is there.
        co_return RemoteIndexRead{merge.text, etagOf(stored)};
    }
    for (const QString& p : absorbed) removeQuietly(p, QStringLiteral("removing a merged index conflict copy"));
    co_return RemoteIndexRead{merge.text, etagOf(merge.text)};
}

QCoro::Task<bool> LocalFolderSyncAdapter::isStable(QString path) {
    auto reading = [&path] {
        QFileInfo info(path);
        info.setCaching(false);
        return std::pair<qint64, qint64>(info.exists() ? info.size() : -1,
                                         info.lastModified().toMSecsSinceEpoch());
    };
    for (int attempt = 0; attempt < kStabilityAttempts; ++attempt) {
        const auto before = reading();
        co_await sleepFor(kStabilityWaitMs);
        if (reading() == before) co_return true;
    }
    co_return false;
}

QCoro::Task<void> LocalFolderSyncAdapter::downloadFile(QString vaultId, QString relativePath, QString localTarget) {
    const QString source = fileOf(vaultId, relativePath);
    if (!QFileInfo(source).isFile())
        throw IoError(ErrorCode::notFound, l10n().sync_local_remote_missing(vaultId + u'/' + relativePath));
    if (!co_await isStable(source)) throw IoError(l10n().sync_local_file_unstable(relativePath));
    // A temporary sibling renamed over the target: a cut copy never leaves a torn note.
    auto copy = [source, localTarget] { writeAtomicThroughTmp(localTarget, fileio::readAll(source)); };
    co_await runInWorker(std::move(copy));
}

QCoro::Task<std::optional<QString>> LocalFolderSyncAdapter::checkActiveSyncSession(QString vaultId) {
    const QString marker = vaultFolder(vaultId) + u'/' + kSessionName;
    bool present = false;
    const std::optional<json::Object> o = readMarker(marker, &present);
    if (!present) co_return std::nullopt;
    const json::Value* device = o ? o->if_contains("deviceId") : nullptr;
    if (!o || (device && !device->is_string() && !device->is_null())) {
        removeQuietly(marker, QStringLiteral("removing an unreadable session marker"));
        co_return std::nullopt;
    }
    if (const auto* at = o->if_contains("startedAt"); at && at->is_string()) {
        const std::optional<qint64> started = parseIsoMs(json::toQString(at->as_string()));
        if (started && Clock::current().nowMs() - *started >= kSessionStaleAfterMs) {
            removeQuietly(marker, QStringLiteral("removing a stale session marker"));
            co_return std::nullopt;
        }
    }
    if (!device || device->is_null()) co_return std::nullopt;
    co_return json::toQString(device->as_string());
}

QCoro::Task<void> LocalFolderSyncAdapter::beginSyncSession(QString vaultId, QString deviceId) {
    const QString folder = vaultFolder(vaultId);
    json::Object o;
    o["deviceId"] = json::str(deviceId);
    o["startedAt"] = json::str(isoUtc(Clock::current().nowMs()));
    writeAtomicThroughTmp(folder + u'/' + kSessionName, json::writeUtf8(o));
    co_return;
}

QCoro::Task<void> LocalFolderSyncAdapter::endSyncSession(QString vaultId) {
    try {
        fileio::removeFile(vaultFolder(vaultId) + u'/' + kSessionName);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("ending the sync session"), e);
    }
    co_return;
}

QCoro::Task<QStringList> LocalFolderSyncAdapter::listRemoteFiles(QString vaultId, QString folder) {
    QStringList names;
    try {
        const QString dir = folder.isEmpty() ? vaultFolder(vaultId) : fileOf(vaultId, folder);
        if (!QFileInfo(dir).isDir()) co_return names;
        for (const fileio::DirEntry& e : fileio::listDirNoFollow(dir))
            if (e.isRegularFile && !e.name.startsWith(u'.')) names << e.name;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("listing ") + folder, e);
    }
    co_return names;
}

QCoro::Task<void> LocalFolderSyncAdapter::uploadFile(QString vaultId, QString relativePath, QString localSource) {
    const QString target = fileOf(vaultId, relativePath);
    auto copy = [target, localSource] { writeAtomicThroughTmp(target, fileio::readAll(localSource)); };
    co_await runInWorker(std::move(copy));
}

QCoro::Task<void> LocalFolderSyncAdapter::deleteRemoteFile(QString vaultId, QString relativePath) {
    try {
        fileio::removeFile(fileOf(vaultId, relativePath));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("deleting a remote file"), e);
    }
    co_return;
}

QCoro::Task<void> LocalFolderSyncAdapter::writeIndexJson(QString vaultId, QString text,
                                                         std::optional<QString> expectedEtag) {
    const QString folder = vaultFolder(vaultId);
    const QString indexPath = folder + u'/' + kIndexName;
    auto checkTag = [&] {
        if (!expectedEtag || !QFileInfo::exists(indexPath)) return;
        const QString actual = etagOf(QString::fromUtf8(fileio::readAll(indexPath)));
        if (actual != *expectedEtag)
            throw IoError(ErrorCode::conflict, QStringLiteral("ETag mismatch (412 equivalent): expected=%1, actual=%2")
                                                   .arg(*expectedEtag, actual));
    };
    checkTag();
    ExternalFolderLock lock(folder);
    if (!lock.tryAcquire()) throw IoError(l10n().sync_local_lock_held());
    // Again under the lock: a writer that finished between the first check and the lock would
    // otherwise be overwritten unseen.
    checkTag();
    writeAtomicThroughTmp(indexPath, text.toUtf8());
    lock.release();
    co_return;
}

QCoro::Task<std::optional<QString>> LocalFolderSyncAdapter::readVaultMeta(QString vaultId) {
    const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(vaultFolder(vaultId) + u'/' + kMetaName);
    if (!bytes) co_return std::nullopt;
    co_return QString::fromUtf8(*bytes);
}

QCoro::Task<void> LocalFolderSyncAdapter::writeVaultMeta(QString vaultId, QString text) {
    writeAtomicThroughTmp(vaultFolder(vaultId) + u'/' + kMetaName, text.toUtf8());
    co_return;
}

QCoro::Task<bool> LocalFolderSyncAdapter::remoteFileExists(QString vaultId, QString fileName) {
    if (!isSafeRelativeKey(fileName)) co_return false;
    co_return QFileInfo::exists(fileOf(vaultId, fileName));
}

}  // namespace skerrow
