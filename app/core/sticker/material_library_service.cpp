#include "core/sticker/material_library_service.h"

#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MaterialLibrary");

bool isUserId(const QString& id) { return id.startsWith(QLatin1String("user-")); }

AddPngResult writeFailed() { return {QStringLiteral("write_failed"), std::nullopt}; }

// Awaits work begun on one of owner's members. When owner went while it waited, the work's
// answer or error is dropped and none comes back, so the caller (whose error handlers touch
// owner too) ends at once.
template <typename T>
QCoro::Task<std::optional<T>> whileAlive(const QObject* owner, QCoro::Task<T> work) {
    const QPointer<const QObject> alive(owner);
    try {
        T value = co_await std::move(work);
        if (!alive) co_return std::nullopt;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        if (!alive) co_return std::nullopt;
        throw;
    }
}

// The same for work without an answer: false when owner went.
QCoro::Task<bool> whileAlive(const QObject* owner, QCoro::Task<void> work) {
    const QPointer<const QObject> alive(owner);
    try {
        co_await std::move(work);
    } catch (...) {
        if (!alive) co_return false;
        throw;
    }
    co_return !alive.isNull();
}

}  // namespace

json::Object MaterialLibraryItem::toJson() const {
    json::Object o;
    o["resourceId"] = json::str(resourceId);
    o["displayName"] = json::str(displayName);
    o["addedAtMs"] = std::int64_t(addedAtMs);
    o["sha256"] = json::str(sha256);
    if (etag)
        o["etag"] = json::str(*etag);
    else
        o["etag"] = nullptr;
    if (lastModifiedRemoteMs)
        o["lastModifiedRemoteMs"] = std::int64_t(*lastModifiedRemoteMs);
    else
        o["lastModifiedRemoteMs"] = nullptr;
    return o;
}

std::optional<MaterialLibraryItem> MaterialLibraryItem::fromJson(const json::Object& o) {
    const auto text = [&](std::string_view key) -> std::optional<QString> {
        const auto it = o.find(key);
        if (it == o.end() || !it->value().is_string()) return std::nullopt;
        return json::toQString(it->value().get_string());
    };
    MaterialLibraryItem item;
    const std::optional<QString> id = text("resourceId");
    if (!id || id->isEmpty()) return std::nullopt;
    item.resourceId = *id;
    item.displayName = text("displayName").value_or(*id);
    if (const auto it = o.find("addedAtMs"); it != o.end() && (it->value().is_int64() || it->value().is_uint64()))
        item.addedAtMs = it->value().to_number<std::int64_t>();
    item.sha256 = text("sha256").value_or(QString());
    if (const auto it = o.find("etag"); it != o.end() && !it->value().is_null()) {
        if (!it->value().is_string()) throw TypeError(QStringLiteral("index entry \"etag\" must be a text or null"));
        item.etag = json::toQString(it->value().get_string());
    }
    if (const auto it = o.find("lastModifiedRemoteMs"); it != o.end() && !it->value().is_null()) {
        if (!it->value().is_int64() && !it->value().is_uint64())
            throw TypeError(QStringLiteral("index entry \"lastModifiedRemoteMs\" must be an integer or null"));
        item.lastModifiedRemoteMs = it->value().to_number<std::int64_t>();
    }
    return item;
}

StickerSpec specFromMaterialItem(const MaterialLibraryItem& item) {
    return {item.resourceId, std::nullopt, StickerCategory::basic, std::nullopt, kUserLibraryPackId};
}

std::optional<QByteArray> LruBytesCache::get(const QString& id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == id) {
            entries_.splice(entries_.end(), entries_, it);
            return entries_.back().second;
        }
    return std::nullopt;
}

void LruBytesCache::put(const QString& id, QByteArray bytes) {
    entries_.remove_if([&](const auto& e) { return e.first == id; });
    entries_.emplace_back(id, std::move(bytes));
    while (int(entries_.size()) > kCapacity) entries_.pop_front();
}

MaterialLibraryService& MaterialLibraryService::instance() {
    static MaterialLibraryService service(CredentialStore::instance());
    return service;
}

MaterialLibraryService::MaterialLibraryService(CredentialStore& credentials)
    : credentials_(credentials), cipher_(credentials, [this] { return holdsEncryptedFiles(); }) {}

QString MaterialLibraryService::indexFile() const { return folder_ + QStringLiteral("/.index.json.enc"); }
QString MaterialLibraryService::blobFolder() const { return folder_ + QStringLiteral("/blobs"); }

bool MaterialLibraryService::holdsEncryptedFiles() const {
    if (folder_.isEmpty()) return false;
    if (QFileInfo::exists(indexFile())) return true;
    return blobs_ && !blobs_->ids().isEmpty();
}

void MaterialLibraryService::setMigrating(bool on) {
    if (migrating_ == on) return;
    migrating_ = on;
    emit migratingChanged(on);
}

QCoro::Task<bool> MaterialLibraryService::init() {
    if (started_) co_return isEnabled();  // a call while the first still runs gets the state now
    started_ = true;
    const QPointer<MaterialLibraryService> self(this);
    const bool available = co_await cipher_.isAvailable();
    if (!self) co_return false;  // gone while the credential store was probed
    if (!available) {
        log::info(kTag, QStringLiteral("cipher unavailable — service disabled"));
        co_return false;
    }
    try {
        const QString folder = AppPaths::appDataDir() + QStringLiteral("/material_library");
        fileio::ensureDir(folder);
        fileio::ensureDir(folder + QStringLiteral("/blobs"));
        folder_ = folder;
        blobs_.emplace(blobFolder());
        enabled_ = true;
        log::info(kTag, QStringLiteral("initialized at ") + folder);
    } catch (const AppError& e) {
        log::info(kTag, QStringLiteral("init failed: ") + e.message());
    }
    co_return isEnabled();
}

void MaterialLibraryService::noteKeyFailure(const LibraryKeyUnavailable& e) {
    if (!keyLost_) log::error(kTag, QStringLiteral("library off for this session: ") + e.message());
    keyLost_ = true;
}

QCoro::Task<QList<MaterialLibraryItem>> MaterialLibraryService::readIndex(bool* failed) {
    *failed = false;
    if (!enabled_ || folder_.isEmpty()) co_return QList<MaterialLibraryItem>();
    const QFileInfo info(indexFile());
    if (!info.exists()) {
        cached_.clear();
        cachedTime_.reset();
        cachedSize_ = 0;
        indexDamaged_ = false;
        co_return QList<MaterialLibraryItem>(cached_);
    }
    if (cachedTime_ && *cachedTime_ == info.lastModified() && cachedSize_ == info.size()) co_return QList<MaterialLibraryItem>(cached_);
    try {
        const QByteArray frame = fileio::readAll(indexFile());
        const std::optional<QByteArray> plain = co_await whileAlive(this, cipher_.decrypt(frame));
        if (!plain) {  // the service went meanwhile
            *failed = true;
            co_return QList<MaterialLibraryItem>();
        }
        QList<MaterialLibraryItem> items;
        const json::Value v = json::parseUtf8(*plain);
        if (v.is_array())
            for (const json::Value& e : v.get_array())
                if (e.is_object())
                    if (std::optional<MaterialLibraryItem> item = MaterialLibraryItem::fromJson(e.get_object())) items << *item;
        cached_ = items;
        cachedTime_ = info.lastModified();
        cachedSize_ = info.size();
        indexDamaged_ = false;
    } catch (const LibraryKeyUnavailable& e) {
        noteKeyFailure(e);
        *failed = true;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("listItems failed: ") + QString::fromUtf8(e.what()));
        indexDamaged_ = true;
        *failed = true;
    }
    co_return QList<MaterialLibraryItem>(cached_);
}

QCoro::Task<QList<MaterialLibraryItem>> MaterialLibraryService::listItems() {
    if (!isEnabled()) co_return QList<MaterialLibraryItem>();
    bool failed = false;
    co_return co_await readIndex(&failed);
}

QCoro::Task<std::optional<QList<MaterialLibraryItem>>> MaterialLibraryService::listForChange() {
    const QPointer<MaterialLibraryService> self(this);
    bool failed = false;
    QList<MaterialLibraryItem> items = co_await readIndex(&failed);
    if (!self || keyLost_) co_return std::nullopt;
    if (!failed) co_return items;
    // The index does not read. Rebuild it from the blobs, but only when the key opens them:
    // under a wrong key a rewrite would drop every item for good.
    QList<MaterialLibraryItem> rebuilt;
    int opened = 0, tried = 0;
    for (const QString& id : blobs_->ids()) {
        const std::optional<QByteArray> frame = blobs_->read(id);
        if (!frame) continue;
        ++tried;
        try {
            const std::optional<QByteArray> plain = co_await whileAlive(this, cipher_.decrypt(*frame));
            if (!plain) co_return std::nullopt;
            ++opened;
            MaterialLibraryItem item;
            item.resourceId = QStringLiteral("user-") + id;
            item.displayName = item.resourceId;
            item.addedAtMs = QFileInfo(blobs_->folder() + QLatin1Char('/') + id + QStringLiteral(".bin")).lastModified().toMSecsSinceEpoch();
            item.sha256 = sha256Hex(*plain);
            rebuilt << item;
        } catch (const LibraryKeyUnavailable& e) {
            noteKeyFailure(e);
            co_return std::nullopt;
        } catch (const std::exception&) {
            // A damaged blob stays out of the rebuilt index.
        }
    }
    if (tried > 0 && opened == 0) {
        log::error(kTag, QStringLiteral("index unreadable and no blob opens under this key — nothing written"));
        co_return std::nullopt;
    }
    std::sort(rebuilt.begin(), rebuilt.end(), [](const auto& a, const auto& b) { return a.addedAtMs > b.addedAtMs; });
    log::info(kTag, QStringLiteral("index rebuilt from %1 blobs").arg(rebuilt.size()));
    co_return rebuilt;
}

QCoro::Task<bool> MaterialLibraryService::persist(QList<MaterialLibraryItem> items) {
    if (folder_.isEmpty()) co_return false;
    const QPointer<MaterialLibraryService> self(this);
    try {
        json::Array array;
        for (const MaterialLibraryItem& item : items) array.emplace_back(item.toJson());
        const std::optional<QByteArray> frame = co_await whileAlive(this, cipher_.encrypt(json::write(array).toUtf8()));
        if (!frame) co_return false;
        // Its failure only logs; once it lands, the index holds the change whether or not the
        // service is still there to cache it.
        co_await fileio::writeAtomic(indexFile(), *frame);
        if (!self) co_return true;
        const QFileInfo info(indexFile());
        cached_ = items;
        cachedTime_ = info.lastModified();
        cachedSize_ = info.size();
        indexDamaged_ = false;
        ++revision_;
        emit revisionChanged(revision_);
        co_return true;
    } catch (const LibraryKeyUnavailable& e) {
        noteKeyFailure(e);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("manifest persist failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> MaterialLibraryService::validatePng(QByteArray bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 8 || !bytes.startsWith(signature)) co_return QStringLiteral("invalid_png");
    auto decoding = runInWorker([bytes]() -> std::optional<QString> {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        const QSize size = reader.size();
        if (!size.isValid()) return QStringLiteral("invalid_png");
        if (size.width() > kMaxDimension || size.height() > kMaxDimension) return QStringLiteral("too_big_dim");
        // Decoded once, so a damaged file is refused here and not on every drawing.
        if (reader.read().isNull()) return QStringLiteral("invalid_png");
        return std::nullopt;
    });
    co_return co_await std::move(decoding);
}

QCoro::Task<AddPngResult> MaterialLibraryService::addPng(QByteArray bytes, std::optional<QString> displayName) {
    if (!isEnabled() || !blobs_) co_return AddPngResult{QStringLiteral("not_initialized"), std::nullopt};
    if (bytes.size() > kMaxPngBytes) co_return AddPngResult{QStringLiteral("too_large"), std::nullopt};
    const QPointer<MaterialLibraryService> self(this);
    if (const std::optional<QString> bad = co_await validatePng(bytes)) co_return AddPngResult{*bad, std::nullopt};
    if (!self) co_return writeFailed();
    const QString hash = sha256Hex(bytes);
    // The queue goes with the service: a change still waiting then ends (a turn comes only
    // while the queue, and so the service, is there).
    const std::optional<AsyncMutex::Guard> turn = co_await writes_.lockUnlessGone();
    if (!turn) co_return writeFailed();
    const std::optional<QList<MaterialLibraryItem>> listed = co_await listForChange();
    if (!self || !listed) co_return writeFailed();
    for (const MaterialLibraryItem& item : *listed)
        if (item.sha256 == hash) co_return AddPngResult{std::nullopt, item};
    if (listed->size() >= kMaxItems) co_return AddPngResult{QStringLiteral("full"), std::nullopt};
    const QString uuid = uuidV4();
    try {
        const std::optional<QByteArray> frame = co_await whileAlive(this, cipher_.encrypt(bytes));
        if (!frame) co_return writeFailed();
        if (!co_await whileAlive(this, blobs_->write(uuid, *frame))) co_return writeFailed();
    } catch (const LibraryKeyUnavailable& e) {
        noteKeyFailure(e);
        co_return writeFailed();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("write_failed: ") + QString::fromUtf8(e.what()));
        co_return writeFailed();
    }
    MaterialLibraryItem item;
    item.resourceId = QStringLiteral("user-") + uuid;
    item.displayName = displayName.value_or(QStringLiteral("Custom ") + uuid);
    item.addedAtMs = Clock::current().nowMs();
    item.sha256 = hash;
    QList<MaterialLibraryItem> next{item};
    next << *listed;
    const bool written = co_await persist(next);
    if (!written) co_return writeFailed();
    if (!self) co_return AddPngResult{std::nullopt, item};  // stored, with nothing left to cache it in
    cache_.put(item.resourceId, bytes);
    co_return AddPngResult{std::nullopt, item};
}

QCoro::Task<bool> MaterialLibraryService::removeItem(QString resourceId) {
    if (!isEnabled()) co_return false;
    const QPointer<MaterialLibraryService> self(this);
    const std::optional<AsyncMutex::Guard> turn = co_await writes_.lockUnlessGone();
    if (!turn) co_return false;
    const std::optional<QList<MaterialLibraryItem>> listed = co_await listForChange();
    if (!self || !listed) co_return false;
    QList<MaterialLibraryItem> kept;
    for (const MaterialLibraryItem& item : *listed)
        if (item.resourceId != resourceId) kept << item;
    if (kept.size() == listed->size()) co_return false;
    co_return co_await persist(kept);
}

QCoro::Task<std::optional<QByteArray>> MaterialLibraryService::readBytes(QString resourceId) {
    if (!isUserId(resourceId) || !isEnabled() || !blobs_) co_return std::nullopt;
    if (std::optional<QByteArray> hit = cache_.get(resourceId)) co_return hit;
    const QString id = resourceId.mid(5);
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id.startsWith(QLatin1Char('.')))
        co_return std::nullopt;
    try {
        const std::optional<QByteArray> frame = blobs_->read(id);
        if (!frame) co_return std::nullopt;
        std::optional<QByteArray> plain = co_await whileAlive(this, cipher_.decrypt(*frame));
        // The service may have gone while the key was fetched (a vault closed, a panel dropped):
        // its cache with it.
        if (!plain) co_return std::nullopt;
        cache_.put(resourceId, *plain);
        co_return plain;
    } catch (const LibraryKeyUnavailable& e) {
        noteKeyFailure(e);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("readBytes failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MaterialLibraryService::sha256ForResourceId(QString resourceId) {
    if (!isUserId(resourceId) || !isEnabled()) co_return std::nullopt;
    const QList<MaterialLibraryItem> items = co_await listItems();
    for (const MaterialLibraryItem& item : items)
        if (item.resourceId == resourceId) co_return QString(item.sha256);
    co_return std::nullopt;
}

QCoro::Task<StickerPack> MaterialLibraryService::currentPack() {
    const QList<MaterialLibraryItem> items = co_await listItems();
    QList<StickerSpec> specs;
    for (const MaterialLibraryItem& item : items) specs << specFromMaterialItem(item);
    co_return buildMaterialLibraryPack(specs);
}

void MaterialLibraryService::dispose() {
    cached_.clear();
    cachedTime_.reset();
    cachedSize_ = -1;
    cache_.clear();
}

}  // namespace skerrow
