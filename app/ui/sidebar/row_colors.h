#pragma once

// The note list's colours from a note's paper: the paper lookup (the note's own
// style, the vault's style hints, its kind's theme, the global paper), and the
// icon and badge colours derived from it in hue, chroma and tone so that they
// read in both themes.

#include "config/app_settings.h"
#include "models/note_model.h"

#include "utils/app_api.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <optional>

namespace skerrow::sidebar {

// The paper colour text of the note, first set wins.
SKERROW_APP_API QString resolveNotePaperHex(const NoteEntry& note, const QHash<QString, QString>& styleHints,
                            const AppSettings& settings);
// "#RRGGBB" read as opaque ARGB; none when it does not parse.
SKERROW_APP_API std::optional<QColor> parsePaperHex(const QString& hex);
// Paper hue with chroma c*0.5+12 in 16..36 at tone 52 (light) or 72 (dark); neutral papers stay grey.
SKERROW_APP_API QColor deriveIconColor(const QColor& paper, bool dark);
// Paper hue with chroma c*0.3 in 4..12 at tone 93 (light) or 15 (dark).
SKERROW_APP_API QColor deriveBadgeBg(const QColor& paper, bool dark);

}  // namespace skerrow::sidebar
