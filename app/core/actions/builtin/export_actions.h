#pragma once

// The export family: "export_note" and "import_notes"; built once and shared by every registry.
// An export goes through the workspace's exportNote hook and is kept only when the file it wrote
// lies inside the vault port's export folder (Downloads); an import reads nothing.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& exportActions();

}  // namespace skerrow
