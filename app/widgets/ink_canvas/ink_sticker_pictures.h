#pragma once

// Pictures of the built-in stickers for a drawing (on screen and in its exports): each
// sticker's glyph drawn on a transparent square, kept once made. Safe on any thread.

#include "core/decoration/decoration.h"
#include "core/decoration/export/decoration_export.h"
#include "utils/app_api.h"

namespace skerrow {

SKERROW_APP_API DecorationPictureSource inkStickerPictures();

// A decoration for a sticker the picker handed back: a sticky note with its colours and empty
// text, tape and stickers slightly see-through as on the note page.
SKERROW_APP_API Decoration inkDecorationForSticker(const QString& stickerId, const QString& packId,
                                                   const json::Object& parameters);

}  // namespace skerrow
