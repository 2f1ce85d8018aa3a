#pragma once

// A list item: the kit's list item node, or a paragraph under a "list_ul"/"list_ol" line
// attribution. A custom start number lives in the document's side tables.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

const BlockKind& listItemKind();

}  // namespace skerrow::rich
