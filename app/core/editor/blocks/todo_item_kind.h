#pragma once

// A task: the kit's task node, or a paragraph under a "todo_checked"/"todo_unchecked" line
// attribution. Its reminder lives in the document's side tables.

#include "core/editor/blocks/block_kind.h"

namespace skerrow::rich {

const BlockKind& todoItemKind();

}  // namespace skerrow::rich
