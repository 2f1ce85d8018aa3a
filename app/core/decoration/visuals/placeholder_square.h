#pragma once

// Every decoration that is not a sticky note: stamps, tape, polaroids, plain user stickers,
// the built-in icon stickers, and a small square for an id that matches no sticker.

#include "core/decoration/decoration_data.h"
#include "core/decoration/visuals/decoration_resources.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace skerrow {

struct PlaceholderSquareInputs {
    DecorationKind kind = DecorationKind::sticker;
    bool locked = false;
    QString resourceId;
    double scale = 1.0;
    QString paperHex;
    std::optional<QString> tint;
    std::optional<QString> render;
    std::optional<QString> tapeColour;
    std::optional<QString> tapePattern;
    std::optional<QString> text;
    std::optional<QString> stampShape;
    std::optional<QString> stampFont;
    std::optional<QString> stampTextPos;
    std::optional<QString> filter;  // "photo_filter", else "polaroid_filter"
    QString sha256;
    QString noteId;
    UserStickerLookup pictures;  // the note's vault's; none: the machine's

    static PlaceholderSquareInputs fromDecoration(const Decoration& d, double scale, const QString& paperHex,
                                                  const QString& noteId, UserStickerLookup pictures = {});
};

// The colour of a kind's placeholder: sticker #E63946, tape #F4A261, stamp #2A9D8F, sticky note #E9C46A.
QColor placeholderColorOfKind(DecorationKind kind);

// The drawn size, lock frame included.
QSizeF placeholderSquareSize(const PlaceholderSquareInputs& in);
// Paints from (0, 0) at placeholderSquareSize.
void paintPlaceholderSquare(QPainter& p, const PlaceholderSquareInputs& in);

// A user sticker's picture in a box (contain), tinted or filtered, or the square that says
// why it is missing.
void paintUserStickerImage(QPainter& p, const QRectF& box, const UserStickerPicture& picture, const QColor& placeholder,
                           const std::optional<QString>& tint, const std::optional<QString>& filter, const QString& cacheKey);

}  // namespace skerrow
