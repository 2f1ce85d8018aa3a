#pragma once

// The command vocabulary of the main window and of the note editor.

#include "core/commands/command_def.h"

#include <vector>

namespace skerrow {

// The 33 commands of the main window: files, tabs, views, navigation, vaults, tags, help, quit.
const std::vector<CommandDef>& globalCommands();
// The 58 commands of the note editor: editing, formatting, inserting, finding, zoom, style.
const std::vector<CommandDef>& editorCommands();

}  // namespace skerrow
