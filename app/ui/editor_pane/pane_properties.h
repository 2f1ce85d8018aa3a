#pragma once

// The vault's side of the toolbox properties tab for one pane: the stored file looked at off the
// UI thread, the vault's tag names and colours, the note's reminder history and the add-tag
// dialog's recommendations, past the pane's AI guard. The pane adds its own handlers.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/toolbox/tabs/properties_tab.h"

#include <QString>
#include <functional>

namespace skerrow {

// plainText: the note's text as the pane shows it (what the recommendations read).
SKERROW_APP_API void fillVaultProperties(PropertiesTab::Inputs& p, PaneState& state, std::function<QString()> plainText);

}  // namespace skerrow
