#pragma once

// A plain paragraph, and the paragraphs whose text starts with a legacy check box, bullet
// or number prefix (written as tasks and list items without the prefix).

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

const BlockKind& paragraphKind();

}  // namespace skerrow::rich
