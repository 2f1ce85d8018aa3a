#pragma once

// The canvas family: "generate_canvas"; built once and shared by every registry. Notes the call
// names or its search finds (keyword hits, then meaning) become note references, never a note
// under its own password; the AI's graph is read by the board's own reader and handed to the open
// note's whiteboard through the workspace's addCanvasData hook.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& canvasActions();

}  // namespace skerrow
