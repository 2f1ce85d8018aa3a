#pragma once

// The tag service's answer to the note model's questions about tag names.

#include "models/tag_assignment.h"

namespace skerrow {

// Names from `TagServiceV2::instance()`; until the service has loaded a vault's
// tags, ids stand for themselves and names are kept as ids.
TagNames& tagServiceNames();

}  // namespace skerrow
