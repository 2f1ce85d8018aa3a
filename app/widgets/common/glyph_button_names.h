#pragma once

// Buttons whose face is a glyph of the icon font (a private-use character) would read out to a
// screen reader as that character, or as nothing. Once installed, every such button, and every
// button showing no text at all, is named by its tooltip or its action's text (localised like
// them) when it shows and whenever its tooltip changes; a count or word beside the glyph is
// kept after the name. A name its own code set stays, unless it holds a glyph itself.

#include "utils/app_api.h"

#include <QString>
#include <QStringView>

class QAbstractButton;

namespace skerrow {

// True when the text holds a character of a private-use area (what the icon font draws).
SKERROW_APP_API bool holdsPrivateUse(QStringView text);
// Names the button now (see above).
SKERROW_APP_API void nameGlyphButton(QAbstractButton* button);
// Watches the whole application for buttons to name; once, later calls do nothing.
SKERROW_APP_API void installGlyphButtonNames();

}  // namespace skerrow
