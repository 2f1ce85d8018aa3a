#pragma once

// Moving the selected blocks one place up or down (Alt+Up, Alt+Down and the pane's
// commands): the edge checks with their toasts, and the move engine that moves a
// contiguous run of body blocks. The note's virtual header and footer never move.

#include "core/editor/model/document.h"
#include "utils/app_api.h"
#include "widgets/editor_kit/keyboard.h"

#include <vector>

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API BlockMoveEngine {
public:
    // The ids of the body nodes from the selection's smaller to its larger end index.
    static std::vector<QString> selectedBodyNodeIds(const kit::Document& document, const kit::DocumentSelection& selection);
    // Moves the run one place (direction -1 up, +1 down). Refuses (false, nothing changed) a
    // run that is not contiguous, not in the document, or would pass the header or footer.
    // Takes a forced "blockMove" undo snapshot first and emits the draft at once; the caret
    // stays on its node (at the start of the first moved block when it was outside them).
    static bool move(RichDocEditor& editor, const std::vector<QString>& ids, int direction);
};

// The editor's move commands: the edge checks ("Already at the top" / "Already at the
// bottom" toasts) and then the engine. Nothing without a selection.
SKERROW_APP_API void handleMoveBlockUp(RichDocEditor& editor);
SKERROW_APP_API void handleMoveBlockDown(RichDocEditor& editor);
// Alt+Up and Alt+Down (no Ctrl, Meta or Shift) on press or repeat: moves and stops.
SKERROW_APP_API kit::KeyboardAction moveBlockKeyboardAction(RichDocEditor& editor);

}  // namespace skerrow::rich
