#pragma once

// Moving the selected blocks one place up or down (Alt+Up, Alt+Down and the pane's
// commands): the edge checks with their toasts, then the block move engine through the
// editor's move context. The note's virtual header and footer never move.

#include "utils/app_api.h"
#include "widgets/editor_kit/keyboard.h"


namespace skerrow::rich {

class RichDocEditor;


// The editor's move commands: the edge checks ("Already at the top" / "Already at the
// bottom" toasts) and then the engine. Nothing without a selection.
SKERROW_APP_API void handleMoveBlockUp(RichDocEditor& editor);
SKERROW_APP_API void handleMoveBlockDown(RichDocEditor& editor);
// Alt+Up and Alt+Down (no Ctrl, Meta or Shift) on press or repeat: moves and stops.
SKERROW_APP_API kit::KeyboardAction moveBlockKeyboardAction(RichDocEditor& editor);

}  // namespace skerrow::rich
