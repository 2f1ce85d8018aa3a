#pragma once

// The note's block builders wired to one editor: its look, the objects of its current
// build and the host's callbacks of its configuration.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/rich_doc_editor/editor_builders.h"

namespace skerrow::rich {

class RichDocEditor;

// The environment of an editor's current build.
SKERROW_APP_API NoteBlockEnvironmentPtr blockEnvironmentOf(RichDocEditor& editor);

// The note's block builders in their slots, after any the pane put there: scripts and
// italic spacing, rules, captions, list items, tasks, attachments, code blocks, quotes.
SKERROW_APP_API void addNoteBlockBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env);

}  // namespace skerrow::rich
