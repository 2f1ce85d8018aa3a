#include "services/notes/file_service.h"

#include "core/cache/image_lru_cache.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFileInfo>

namespace skerrow {

namespace {

StateError notInitialized() { return StateError(ErrorCode::locked, QStringLiteral("FileService not initialized")); }

}  // namespace

QCoro::Task<void> FileService::init(QString vaultPath, EncryptedRepo::PasswordPrompt passwordPrompt) {
    // Passwords cached for notes of the previous vault must not open notes of this one.
    npPasswords_.clear();
    auto repo = std::make_shared<EncryptedRepo>(std::move(passwordPrompt), &FileService::writeAtomic);
    repo_ = repo;
    try {
        co_await repo->init(vaultPath);
    } catch (...) {
        if (repo_ == repo) repo_.reset();
        throw;
    }
}

void FileService::injectRepo(std::shared_ptr<EncryptedRepo> repo) {
    repo_ = std::move(repo);
    npPasswords_.clear();
}

void FileService::reset() {
    repo_.reset();
    npPasswords_.clear();
}

EncryptedRepo& FileService::repo() const {
    if (!repo_) throw notInitialized();
    return *repo_;
}

std::shared_ptr<EncryptedRepo> FileService::repoShared() const {
    if (!repo_) throw notInitialized();
    return repo_;
}

QCoro::Task<void> FileService::writeAtomic(QString path, QString text) {
    fileio::ensureDir(QFileInfo(path).absolutePath());
    co_await fileio::writeAtomicUtf8(path, std::move(text));
}

QCoro::Task<QString> FileService::readPlainDirect(QString noteId) {
    auto repo = repoShared();
    QString text = co_await repo->readPlain(noteId);
    co_return text;
}

QCoro::Task<std::optional<QString>> FileService::readWithCacheOrNull(QString noteId) {
    const std::optional<QString> password = getCachedNpPassword(noteId);
    if (!password) co_return std::nullopt;
    try {
        auto repo = repoShared();
        QString text = co_await repo->readPlain(noteId, *password);
        co_return text;
    } catch (const std::exception& e) {
        log::info(QStringLiteral("FileService"), QStringLiteral("cached note password dropped: ") + errorText(e));
        npPasswords_.remove(noteId);
        co_return std::nullopt;
    }
}

QCoro::Task<QString> FileService::readWithPasswordAndCache(QString noteId, QString password) {
    auto repo = repoShared();
    QString text = co_await repo->readPlain(noteId, password);
    npPasswords_.insert(noteId, password);
    co_return text;
}

bool FileService::hasNotePassword(const QString& noteId) { return repo().hasNotePassword(noteId); }

void FileService::cacheNpPassword(const QString& noteId, const QString& password) { npPasswords_.insert(noteId, password); }

std::optional<QString> FileService::getCachedNpPassword(const QString& noteId) const {
    auto it = npPasswords_.constFind(noteId);
    if (it == npPasswords_.constEnd()) return std::nullopt;
    return *it;
}

void FileService::clearSessionCache(const QString& noteId) { npPasswords_.remove(noteId); }

QCoro::Task<std::optional<ResolvedResource>> FileService::resolveResource(QString noteId, QString resourceId) {
    const std::optional<QString> password = getCachedNpPassword(noteId);
    auto repo = repoShared();
    ImageLruCache* cache = images_;
    if (repo->hasNotePassword(noteId) && !password) {
        if (cache) cache->evictForNote(noteId);
        co_return std::nullopt;
    }
    const QString key = ImageLruCache::cacheKey(noteId, resourceId);
    if (std::optional<QByteArray> hit = cache ? cache->get(key) : std::nullopt) co_return ResolvedResource{*hit};
    QByteArray bytes = co_await repo->readAttachment(noteId, resourceId, password);
    if (cache) cache->put(key, bytes);
    co_return ResolvedResource{bytes};
}

QCoro::Task<ResolvedResource> FileService::resolveResourceOrThrow(QString noteId, QString resourceId, QString action) {
    std::optional<ResolvedResource> r = co_await resolveResource(noteId, resourceId);
    if (!r)
        throw StateError(QStringLiteral("resolveResource dropped: noteId=%1 resourceId=%2 action=%3")
                             .arg(noteId, resourceId, action));
    co_return std::move(*r);
}

}  // namespace skerrow
