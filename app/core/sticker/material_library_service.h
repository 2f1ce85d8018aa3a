#pragma once

// The user sticker library: PNG stickers kept encrypted in "material_library" in the
// application data folder, shared by every vault opened on this machine. One instance for the
// process; nothing happens at start-up: the first user of the library calls init(), and only
// then is the credential store probed (a write there makes desktops without a default keyring
// ask the user to create one).
//
// Index changes go through one queue, so overlapping adds and removes never lose an item. An
// index that does not decrypt is kept: with a working key the next change rebuilds it from the
// blobs; under a wrong key nothing is written.

#include "core/sticker/filesystem_blob_store.h"
#include "core/sticker/machine_bound_cipher.h"
#include "core/sticker/sticker_catalogue.h"
#include "utils/async_lock.h"
#include "utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <list>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

struct MaterialLibraryItem {
    QString resourceId;  // "user-" + UUID
    QString displayName;
    qint64 addedAtMs = 0;
    QString sha256;  // of the plain PNG, 64 lower-case hex digits
    std::optional<QString> etag;
    std::optional<qint64> lastModifiedRemoteMs;

    json::Object toJson() const;
    // None for an entry that is dropped; throws TypeError for an etag or remote time of another
    // type (the whole index then reads as damaged).
    static std::optional<MaterialLibraryItem> fromJson(const json::Object& o);
    friend bool operator==(const MaterialLibraryItem&, const MaterialLibraryItem&) = default;
};

StickerSpec specFromMaterialItem(const MaterialLibraryItem& item);

// Most recently used last; at most 50 entries.
class LruBytesCache {
public:
    static constexpr int kCapacity = 50;
    std::optional<QByteArray> get(const QString& id);
    void put(const QString& id, QByteArray bytes);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }

private:
    std::list<std::pair<QString, QByteArray>> entries_;
};

// (error token or none, item or none).
using AddPngResult = std::pair<std::optional<QString>, std::optional<MaterialLibraryItem>>;

class MaterialLibraryService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPngBytes = 2 * 1024 * 1024;
    static constexpr int kMaxDimension = 2048;
    static constexpr int kMaxItems = 100;

    static MaterialLibraryService& instance();
    explicit MaterialLibraryService(CredentialStore& credentials);

    // Once per process: probes the credential store, then creates "material_library" and its
    // "blobs" folder. A later call gives the current state at once. Never raises.
    QCoro::Task<bool> init();
    bool isEnabled() const { return enabled_ && !keyLost_; }
    QString libraryFolder() const { return folder_; }
    QString indexFile() const;
    QString blobFolder() const;

    // All items, newest first; decrypts the index only when its file's time or size changed.
    QCoro::Task<QList<MaterialLibraryItem>> listItems();
    // Tokens: "not_initialized", "too_large", "invalid_png", "too_big_dim", "full", "write_failed".
    // A PNG the library holds already answers its item (no limit, the name ignored).
    QCoro::Task<AddPngResult> addPng(QByteArray bytes, std::optional<QString> displayName = std::nullopt);
    // Drops the item from the index; its blob stays, so placed decorations keep showing it.
    QCoro::Task<bool> removeItem(QString resourceId);
    QCoro::Task<std::optional<QByteArray>> readBytes(QString resourceId);
    QCoro::Task<std::optional<QString>> sha256ForResourceId(QString resourceId);
    QCoro::Task<StickerPack> currentPack();
    // Forgets the cached list and pictures.
    void dispose();

    int revision() const { return revision_; }
    bool migrating() const { return migrating_; }
    void setMigrating(bool on);
    // The index could not be read (damaged, or under another key).
    bool indexDamaged() const { return indexDamaged_; }

    // "invalid_png", "too_big_dim" or none; decodes off the UI thread.
    static QCoro::Task<std::optional<QString>> validatePng(QByteArray bytes);

signals:
    void revisionChanged(int revision);
    void migratingChanged(bool migrating);

private:
    bool holdsEncryptedFiles() const;
    QCoro::Task<QList<MaterialLibraryItem>> readIndex(bool* failed);
    // Under the write queue: the list to change, rebuilt from the blobs when the index is
    // damaged and the key opens them; none when nothing may be written.
    QCoro::Task<std::optional<QList<MaterialLibraryItem>>> listForChange();
    QCoro::Task<bool> persist(QList<MaterialLibraryItem> items);
    void noteKeyFailure(const LibraryKeyUnavailable& e);

    CredentialStore& credentials_;
    MachineBoundCipher cipher_;
    std::optional<FilesystemBlobStore> blobs_;
    LruBytesCache cache_;
    AsyncMutex writes_;
    QList<MaterialLibraryItem> cached_;
    std::optional<QDateTime> cachedTime_;
    qint64 cachedSize_ = -1;
    int revision_ = 0;
    bool migrating_ = false;
    bool started_ = false;
    bool enabled_ = false;
    bool keyLost_ = false;
    bool indexDamaged_ = false;
    QString folder_;
};

}  // namespace skerrow
