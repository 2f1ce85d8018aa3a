#pragma once

// Pictures of user stickers for every painter: read from this machine's library, else from the
// vault's copy named by the decoration's "sha256" (used only when the bytes hash to that name,
// and then put back into the library). A picture not known yet starts its load and is
// announced through changed(); painters draw a placeholder meanwhile. A load outdated by a
// newer request for another picture is dropped.

#include "core/decoration/visuals/decoration_resources.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MaterialLibraryService;

// What the open vault answers; installed by the vault's owner, empty without a vault.
struct UserStickerVault {
    // True when the note has its own password and it is not unlocked now; none without a vault.
    std::function<std::optional<bool>(const QString& noteId)> noteLocked;
    std::function<std::optional<QByteArray>(const QString& sha256)> readDecorationBlob;
};

class UserStickerImages : public QObject {
    Q_OBJECT
public:
    static UserStickerImages& instance();
    explicit UserStickerImages(MaterialLibraryService& library);

    void setVault(UserStickerVault vault);
    void clearVault();

    // As far as known now; a miss starts the load.
    UserStickerPicture picture(const QString& resourceId, const QString& sha256, const QString& noteId);
    // The load itself, awaited (exports load their stickers before they draw).
    QCoro::Task<UserStickerPicture> load(QString resourceId, QString sha256, QString noteId);
    // Loads every user sticker of the list that is not known yet.
    QCoro::Task<void> preload(QList<QString> resourceIds, QList<QString> hashes, QString noteId);
    // Forgets every picture (a vault opened or closed).
    void clear();

    // Installs picture() as the painters' source of user stickers.
    void installIntoVisuals();

signals:
    void changed(const QString& resourceId);

private:
    static QString keyOf(const QString& resourceId, const QString& sha256, const QString& noteId);
    QCoro::Task<void> loadInto(QString key, QString resourceId, QString sha256, QString noteId, quint64 generation);

    MaterialLibraryService& library_;
    UserStickerVault vault_;
    QHash<QString, UserStickerPicture> pictures_;
    QHash<QString, quint64> pending_;  // key -> generation of its running load
    // Each picture read, by resource and hash alone: a caller without the note (an export)
    // takes the one a note's read gave.
    QHash<QString, UserStickerPicture> loadedPictures_;
    quint64 generation_ = 0;
};

}  // namespace skerrow
