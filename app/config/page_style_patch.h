#pragma once

// The settings patches the page style tab's global writes become: only the fields each write
// carries, laid over whatever the settings hold when the write arrives.

#include "config/app_settings.h"
#include "models/page_style_model.h"

namespace skerrow {

// The editor fields, the first-line indent and the favourite packs of a global style write.
AppSettingsPatch patchOfGlobalStyle(const GlobalNoteStyle& style);
// The size mode, paper, orientation, the uniform and the four side margins, width and height.
AppSettingsPatch patchOfPageLayout(const PageLayoutUpdate& update);
// A kind theme set (none or empty: removed) in the settings' current themes.
AppSettingsPatch patchOfKindTheme(const AppSettings& current, NoteKind kind,
                                  const std::optional<NoteStyleOverride>& theme);
// The settings patch of a write to the settings (global style, page layout, custom presets,
// header density); none for a write to a note or kind.
std::optional<AppSettingsPatch> settingsPatchOf(const PageStyleWrite& write);

}  // namespace skerrow
