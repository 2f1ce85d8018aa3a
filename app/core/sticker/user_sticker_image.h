#pragma once

// Pictures of user stickers: read from this machine's library, else from the vault's copy named
// by the decoration's "sha256" (used only when the bytes hash to that name, and then put back
// into the library). Each open vault owns one, bound to that vault for its whole life (its
// session's); the machine's own (instance()) knows no vault and draws for painters handed none.
// A picture not known yet starts its load and is announced through changed(); painters draw a
// placeholder meanwhile. A load outdated by a clear() is dropped. The object lives on the UI
// thread; painters on other threads (the exports' workers) read only the pictures already
// loaded, through a locked shelf, and never start a load: an export awaits preloadForExport
// first. The shelf holds pictures by their library id and hash, the same whichever vault read
// them, and is shared with the machine's, so painters handed no vault (print, the exports'
// workers) find what a vault has loaded.

#include "core/decoration/export/decoration_export.h"
#include "core/decoration/visuals/decoration_resources.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MaterialLibraryService;

// What a vault answers; given by the vault's owner, empty without a vault.
struct UserStickerVault {
    // True when the note has its own password and it is not unlocked now; none without a vault.
    std::function<std::optional<bool>(const QString& noteId)> noteLocked;
    std::function<std::optional<QByteArray>(const QString& sha256)> readDecorationBlob;
    // Writes the vault's copy of a picture under its hash; raises when it cannot.
    std::function<QCoro::Task<void>(QString sha256, QByteArray bytes)> writeDecorationBlob;
};

// Loaded pictures by library id and hash, read from any thread.
struct UserStickerShelf {
    mutable QReadWriteLock lock;
    QHash<QString, UserStickerPicture> pictures;
};

class UserStickerImages : public QObject {
    Q_OBJECT
public:
    // The machine's: no vault; installed as the painters' and the exports' default.
    static UserStickerImages& instance();
    // shelf: shared with the machine's pictures; none: one of its own.
    explicit UserStickerImages(MaterialLibraryService& library, UserStickerVault vault = {},
                               std::shared_ptr<UserStickerShelf> shelf = {});

    std::shared_ptr<UserStickerShelf> shelf() const { return shelf_; }
    // picture() while this object lives, then the machine's; handed to the painters of this vault.
    UserStickerLookup lookup();
    // preloadForExport while this object lives; handed to this vault's exports.
    UserStickerPreloader preloader();

    // As far as known now; a miss starts the load. Off the UI thread: the shelf alone, a miss
    // being the placeholder's state (waiting for sync with a hash, else missing).
    UserStickerPicture picture(const QString& resourceId, const QString& sha256, const QString& noteId);
    // The load itself, awaited (exports load their stickers before they draw).
    QCoro::Task<UserStickerPicture> load(QString resourceId, QString sha256, QString noteId);
    // Loads every sticker not on the shelf yet (the note's id opens its vault copy) and shelves
    // each one found; answers those found nowhere.
    QCoro::Task<QList<UserStickerNeed>> preloadForExport(QList<UserStickerNeed> needs);
    // Forgets every picture (a vault opened or closed).
    void clear();

    // A library sticker placed where no note's decoration list carries it (a whiteboard): its
    // picture copied into this vault and its hash set as "sha256", so the board shows it on
    // a machine whose library lacks it. Anything else, or a copy that fails (logged), comes back
    // as it was.
    QCoro::Task<Decoration> withVaultCopy(Decoration decoration);

    // Installs picture() as the painters' source of user stickers, and preloadForExport as the
    // exports' preload.
    void installIntoVisuals();

signals:
    void changed(const QString& resourceId);

private:
    static QString keyOf(const QString& resourceId, const QString& sha256, const QString& noteId);
    std::optional<UserStickerPicture> shelved(const QString& resourceId, const QString& sha256) const;
    void shelve(const QString& resourceId, const QString& sha256, const UserStickerPicture& picture);
    QCoro::Task<void> loadInto(QString key, QString resourceId, QString sha256, QString noteId, quint64 generation);

    MaterialLibraryService& library_;
    const UserStickerVault vault_;
    QHash<QString, UserStickerPicture> pictures_;
    QHash<QString, quint64> pending_;  // key -> generation of its running load
    // Each picture read, by resource and hash alone: a caller without the note (an export)
    // takes the one a note's read gave. Read from any thread, written on the UI thread.
    std::shared_ptr<UserStickerShelf> shelf_;
    quint64 generation_ = 0;
};

}  // namespace skerrow
