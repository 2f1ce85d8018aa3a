#pragma once

// The sticker picker ("Insert Decoration"): the four built-in packs and the user's own library,
// one tile each drawn the way the decoration will look on the note's paper. Answers the chosen
// spec, or none when cancelled or closed.

#include "core/sticker/sticker_catalogue.h"
#include "utils/app_api.h"

#include <QIcon>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

// A tile's picture of a spec on that paper (sticky notes show their face only).
SKERROW_APP_API QIcon stickerTileIcon(const StickerSpec& spec, const QString& paperHex, int side = 44);
// The icon font's glyph of a resource id as a text, empty when it has none (legacy ids resolved).
SKERROW_APP_API QString stickerGlyph(const QString& id);

// libraryPack: the user library's pack, shown after the built-in ones when given.
SKERROW_APP_API QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, QString paperColorHex,
                                                                                std::optional<StickerPack> libraryPack = std::nullopt);

}  // namespace skerrow
