#pragma once

// The navigate family: "navigate_to_note"; built once and shared by every registry.

#include "core/actions/action_def.h"
#include "core/actions/action_registry.h"

namespace skerrow {

const QList<ActionDefPtr>& navigateActions();

}  // namespace skerrow
