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
// italic spacing, rules, collapsible blocks, images, captions, list items, tasks,
// attachments, code blocks, quotes, formulas, embeds, references and tables; then the
// placeholders of the kinds without a component of their own yet (diagrams, whiteboards,
// drawings), and of tables in an editor without a table host.
SKERROW_APP_API void addNoteBlockBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env);

// Which builder drew a block and the marker it shows (a numeral, a bullet's shape, a check
// box), for tools and tests.
struct SKERROW_APP_API BlockDescription {
    QString builder;  // "paragraph", "rule", "codeBlock", "blockquote", "asset", "imageCaption",
                      // "listItem", "task", "image", "collapsible", "table", "embed", "reference", "math", "placeholder", or the
                      // component's own kind for blocks of other subsystems
    QString marker;   // "3.", "circle", "[x]"; a placeholder's kind ("table", "drawing"); empty: none
};
// The math blocks one editor's builders know, kept across its builds of one document.
SKERROW_APP_API const struct MathBlockState& mathBlockStateOf(RichDocEditor& editor);

SKERROW_APP_API BlockDescription describeBlock(const kit::Node& node, const kit::BlockComponent* component);

}  // namespace skerrow::rich
