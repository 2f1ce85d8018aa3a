#pragma once

// Every built-in action, family after family in the registry's order (search, note, tag, navigate, export and style so far).

#include "core/actions/action_registry.h"

namespace skerrow {

QList<ActionDefPtr> builtinActions();

}  // namespace skerrow
