#pragma once

// The AI commands of the command vocabulary, registered after the editor's.

#include "core/commands/command_def.h"

#include <vector>

namespace skerrow {

const std::vector<CommandDef>& aiCommands();         // 8: panels, suggestions, toggles
const std::vector<CommandDef>& aiWritingCommands();  // 6: writing actions on the text
const std::vector<CommandDef>& aiFeatureCommands();  // 5: templates and extractions

}  // namespace skerrow
