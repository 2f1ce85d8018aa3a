#pragma once

// The tag family: "add_tag_to_note" and "remove_tag_from_note"; built once and shared by every
// registry. Each writes through the context's AiVault and reverses exactly its own change:
// an add removes that one tag again, a remove puts the tag back at its former place, and a call
// that changed nothing leaves no undo.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& tagActions();

}  // namespace skerrow
