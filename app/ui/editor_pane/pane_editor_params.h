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

// Ruled paper, line height, ligatures, text alignment, list styles, first-line indent, the
// diagram theme and the formula favourites of the effective settings; smart punctuation of the
// owner's.
SKERROW_APP_API void fillEditorLook(rich::RichDocEditorConfig& config, const AppSettings& effective, const AppSettings& owner);

// The settings with the style dialog's ten editor fields of an all-notes pick.
SKERROW_APP_API AppSettings settingsWithStylePick(const AppSettings& settings, const EditorStylePick& pick);

// The resource id of "att://", "attachment://" or "qv://asset/" followed by the percent-encoded
// id (a "@@" and display name after it left off); none for any other address or an empty id.
SKERROW_APP_API std::optional<QString> paneImageResourceId(const QString& url);

}  // namespace skerrow
