#pragma once

// The one check asked by every path that hands note content to an AI service (extraction, the
// AI template, the chat's hooks and chips, tag recommendations, the tag assistant, the rich
// editor's AI writing): nothing of a note that has its own password or is shown masked leaves
// the pane, and nothing leaves while no provider is configured.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

namespace skerrow {

// Whether the note's content may go to an AI service at all (provider aside).
SKERROW_APP_API bool paneNoteMayReachAi(const PaneState& state);
// The same, and a chat provider is configured.
SKERROW_APP_API bool paneAiAllowed(const PaneState& state);

}  // namespace skerrow
