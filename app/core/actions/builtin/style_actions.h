#pragma once

// The style family: "set_tag_style"; built once and shared by every registry. Only the given
// properties change; the undo gives the tag back its own former style.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& styleActions();

}  // namespace skerrow
