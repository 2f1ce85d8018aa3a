#pragma once

// The AI family: "summarize_note", "translate_selection", "explain_selection" and
// "find_related_notes", in this order; built once and shared by every registry. The note's text
// goes to the AI inside <note_content>, cut to the context's limit; a note under its own password
// is refused and never appears among related notes.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& aiActions();

}  // namespace skerrow
