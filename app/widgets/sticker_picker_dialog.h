#pragma once

// The sticker picker: the built-in stickers by pack (basics, sticky notes in four colours,
// tape), one button each, drawn on the note's paper. Answers the chosen sticker, or none
// when cancelled or closed.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

struct StickerSpec {
    QString id;  // sticky notes: "sticky-note-" + colour
    QString icon;
    QString category;
    json::Object parameters;  // may hold "render": "tape"
    QString packId;
};

// Every built-in sticker, in the picker's order.
SKERROW_APP_API const std::vector<StickerSpec>& builtInStickers();
// The glyph the decoration layer draws for a sticker id (a star for an unknown one).
SKERROW_APP_API QString stickerGlyph(const QString& id);
// The sticker's name in the current language.
SKERROW_APP_API QString stickerName(const StickerSpec& sticker);

SKERROW_APP_API QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, QString paperColorHex);

}  // namespace skerrow
