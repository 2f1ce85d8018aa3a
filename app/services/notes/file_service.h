#pragma once

// Holds the store of the open vault and offers, around it: opening a vault
// folder, the atomic text write the store uses, reads of note text with a
// session cache of note passwords (memory only), and attachment bytes through
// the shared image cache.

#include "export/models/resolved_resource.h"
#include "services/store/enc_store.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class ImageLruCache;

class FileService {
public:
    // Images of notes are cached in the session's cache handed in; without one they are read
    // from the store each time.
    explicit FileService(ImageLruCache* images = nullptr) : images_(images) {}

    // A new store with the prompt and writeAtomic, made current and opened on the folder.
    // The note-password cache belongs to the previous vault and is emptied. When opening
    // fails, no store is current and the error is passed on.
    QCoro::Task<void> init(QString vaultPath, EncryptedRepo::PasswordPrompt passwordPrompt);
    // Makes an existing store current and empties the note-password cache.
    void injectRepo(std::shared_ptr<EncryptedRepo> repo);
    // Drops the store and the cache (vault closed; tests).
    void reset();

    // StateError "FileService not initialized" when there is no store.
    EncryptedRepo& repo() const;
    std::shared_ptr<EncryptedRepo> repoShared() const;
    bool hasRepo() const { return repo_ != nullptr; }

    // Replaces a text file through "<path>.tmp" (folders created), writes of one path in call order.
    static QCoro::Task<void> writeAtomic(QString path, QString text);

    QCoro::Task<QString> readPlainDirect(QString noteId);
    // Nothing at once without a cached note password; a failed read forgets the password.
    QCoro::Task<std::optional<QString>> readWithCacheOrNull(QString noteId);
    // Caches the password once it opened the note.
    QCoro::Task<QString> readWithPasswordAndCache(QString noteId, QString password);
    bool hasNotePassword(const QString& noteId);

    void cacheNpPassword(const QString& noteId, const QString& password);
    std::optional<QString> getCachedNpPassword(const QString& noteId) const;
    void clearSessionCache(const QString& noteId);
    // Every cached note password (the vault locked, every note re-locked).
    void clearAllNotePasswords() { npPasswords_.clear(); }
    bool hasCachedNotePasswords() const { return !npPasswords_.isEmpty(); }
    QStringList cachedNotePasswordIds() const { return npPasswords_.keys(); }

    // The attachment's bytes through the image cache; nothing for a locked note whose
    // password is not cached (its cached images are dropped too).
    QCoro::Task<std::optional<ResolvedResource>> resolveResource(QString noteId, QString resourceId);
    // StateError "resolveResource dropped: noteId=<id> resourceId=<id> action=<action>" instead of nothing.
    QCoro::Task<ResolvedResource> resolveResourceOrThrow(QString noteId, QString resourceId,
                                                         QString action = QStringLiteral("resolveResource"));

private:

    ImageLruCache* images_ = nullptr;
    std::shared_ptr<EncryptedRepo> repo_;
    QHash<QString, QString> npPasswords_;
};

}  // namespace skerrow
