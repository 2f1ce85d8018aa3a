#pragma once

// The editor family: "rewrite_selection"; built once and shared by every registry. The AI's
// rewrite reaches the open note through the workspace's replaceSelection hook, so the pane's own
// save keeps it; a note under its own password is refused.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& editorActions();

}  // namespace skerrow
