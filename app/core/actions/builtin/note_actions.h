#pragma once

// The note family: "create_note", "insert_at_cursor" and "set_note_title", in this order; built
// once and shared by every registry. A new note is written through the context's AiVault;
// the open note changes through the workspace callbacks, so the pane's own save keeps it.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& noteActions();

}  // namespace skerrow
