#pragma once

// The open vault's operations the MCP tools take beyond the note routes' door: documents
// written through the note catalogue, batch creation inside one tag batch scope, tags through
// the tag service, the search entry's text and the derived index's rebuild.

#include "core/ai/agent_api/mcp/mcp_tools.h"
#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class VaultSession;

SKERROW_APP_API McpDoor agentApiMcpDoor(std::weak_ptr<VaultSession> session, AgentApiNoteStore notes);

}  // namespace skerrow
