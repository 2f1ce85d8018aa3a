#include "core/decoration/visuals/decoration_resources.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

namespace skerrow {

namespace {
DecorationResources& installed() {
    static DecorationResources resources;
    return resources;
}
}  // namespace

void installDecorationResources(const DecorationResources& r) {
    DecorationResources& to = installed();
    if (r.iconForResourceId) to.iconForResourceId = r.iconForResourceId;
    if (r.forDrawing) to.forDrawing = r.forDrawing;
    if (r.userSticker) to.userSticker = r.userSticker;
}

const DecorationResources& decorationResources() { return installed(); }

UserStickerPicture userStickerPicture(const UserStickerLookup& handed, const QString& resourceId, const QString& sha256,
                                      const QString& noteId) {
    const UserStickerLookup& lookup = handed ? handed : installed().userSticker;
    return lookup ? lookup(resourceId, sha256, noteId) : UserStickerPicture{};
}

void ensureDecorationFonts() {
    static QMutex mutex;
    static bool done = false;
    QMutexLocker lock(&mutex);
    if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    done = true;
    // Stamp labels and the stickers' glyphs; a missing resource leaves the system faces.
    if (!QFontDatabase::families().contains(QStringLiteral("skerrownotesSans")))
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/skerrownotes-sans.ttf"));
    if (!QFontDatabase::families().contains(QStringLiteral("Skerrow Tag Icons")))
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/material-symbols-rounded-tags.ttf"));
}

}  // namespace skerrow
