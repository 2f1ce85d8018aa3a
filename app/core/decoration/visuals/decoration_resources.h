#pragma once

// What the decoration painters need from layers above them: the catalogue's glyphs and
// legacy ids, and the pictures of user stickers. Those layers install their lookups once;
// without them stickers draw as placeholder squares.

#include "core/decoration/decoration_data.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

struct DecorationGlyph {
    char32_t codePoint = 0;
    QString fontFamily;
    friend bool operator==(const DecorationGlyph&, const DecorationGlyph&) = default;
};

// Load states of a user sticker's picture, in order.
enum class UserStickerLoadState { loading, loaded, waitingForSync, permanentlyMissing, npLocked };

struct UserStickerPicture {
    UserStickerLoadState state = UserStickerLoadState::loading;
    QImage image;  // decoded, when loaded
};

// A user sticker's picture as far as it is known now; a miss starts its load.
using UserStickerLookup =
    std::function<UserStickerPicture(const QString& resourceId, const QString& sha256, const QString& noteId)>;

struct DecorationResources {
    std::function<std::optional<DecorationGlyph>(const QString& resourceId)> iconForResourceId;
    std::function<Decoration(const Decoration&)> forDrawing;  // legacy ids resolved
    // This machine's library alone (and the pictures any vault has loaded already): a painter
    // that draws a vault's note is handed that vault's lookup instead.
    UserStickerLookup userSticker;
};

// Each non-empty lookup replaces the installed one.
void installDecorationResources(const DecorationResources& resources);
const DecorationResources& decorationResources();
// The picture from the lookup a painter was handed, else from the machine's.
UserStickerPicture userStickerPicture(const UserStickerLookup& handed, const QString& resourceId, const QString& sha256,
                                      const QString& noteId);

// Registers the bundled faces (stamp labels, icons) once; needs a GUI application.
void ensureDecorationFonts();

}  // namespace skerrow
