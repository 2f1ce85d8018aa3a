#pragma once

// The fourteen tools an MCP client lists: names, descriptions and input schemas, members in the
// order clients see them. Built anew on each call; it never changes while the program runs.

#include "utils/json.h"

namespace skerrow {

json::Array mcpToolDefinitions();

}  // namespace skerrow
