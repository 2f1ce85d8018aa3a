#pragma once

// The search family: "search_notes", "get_note_info", "get_current_note", "list_tags" and
// "get_sync_status", in this order; built once and shared by every registry. They read the vault
// through the context's AiVault; a note under its own password never appears in an answer.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& searchActions();

}  // namespace skerrow
