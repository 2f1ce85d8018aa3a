#pragma once

// Key actions of the rich editor's undo history.

#include "utils/app_api.h"
#include "widgets/editor_kit/keyboard.h"

namespace skerrow::rich {

class RichDocEditor;

// Enter (or numpad Enter) without Ctrl or Meta: a forced "enter" undo snapshot first. At
// the end of a non-empty task it also adds a new empty task below (same indent, caret in
// it) and stops; otherwise the next action does the Enter.
SKERROW_APP_API kit::KeyboardAction snapshotOnEnterAction(RichDocEditor& editor);

}  // namespace skerrow::rich
