#pragma once

// What the rich editor takes from the pane's settings (the page's look and typing behaviour),
// and how an image address of the note names its resource.

#include "config/app_settings.h"
#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow {

namespace rich {
struct RichDocEditorConfig;
}
struct EditorStylePick;

// The paper (colour, pattern, ruled lines), the font (family, size, colour, line height,
// ligatures), text alignment, list styles, first-line indent, the diagram theme and the formula
// favourites of the effective settings (the note's look); smart punctuation of the owner's.
// Used for a new editor and for the live one alike.
SKERROW_APP_API void fillEditorLook(rich::RichDocEditorConfig& config, const AppSettings& effective, const AppSettings& owner);

// Whether two settings draw a note alike: the fields of its paper, text, page and layout that
// the pane draws with (the rest, such as the AI switches, leaves the page as it is).
SKERROW_APP_API bool sameNoteLook(const AppSettings& a, const AppSettings& b);

// The settings with the style dialog's ten editor fields of an all-notes pick.
SKERROW_APP_API AppSettings settingsWithStylePick(const AppSettings& settings, const EditorStylePick& pick);

// The resource id of "att://", "attachment://" or "qv://asset/" followed by the percent-encoded
// id (a "@@" and display name after it left off); none for any other address or an empty id.
SKERROW_APP_API std::optional<QString> paneImageResourceId(const QString& url);

}  // namespace skerrow
