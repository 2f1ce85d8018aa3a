#pragma once

// Every built-in action, family after family in the registry's order (search, note, editor, tag, navigate, ai,
// export, style and canvas so far).

#include "core/actions/action_registry.h"

namespace skerrow {

QList<ActionDefPtr> builtinActions();

}  // namespace skerrow
