#pragma once

// Which paragraphs are blocks of their own (code, formula, attachment, diagram, reference,
// whiteboard, ink, caption, rule), as their metadata names them.

#include "core/editor/blocks/block_kind.h"
#include "utils/app_api.h"

namespace skerrow::rich {

// The kind a paragraph's metadata marks it as, through the kind's own accessor; nullptr for
// other paragraphs and for every other node. Unlike blocks::kindOf(node) the text is not
// looked at: a line of a fenced block under "code_block" stays a paragraph that takes
// Markdown, links and merges, as it always has.
SKERROW_APP_API const BlockKind* ownBlockKindOf(const kit::Node& node);

}  // namespace skerrow::rich
