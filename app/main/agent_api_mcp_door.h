#pragma once

// The open vault's operations the MCP tools take beyond the note routes' door: documents
// written through the note catalogue, batch creation inside one tag batch scope, the tag
// routes' door, search by meaning, the search entry's text and the derived index's rebuild.

#include "services/agent_api/mcp/mcp_tools.h"
#include "services/agent_api/routes/tag_routes.h"
#include "utils/app_api.h"

#include <memory>

namespace skerrow {

class VaultSession;

// batch: the tag batch scope the REST routes hold, so both doors nest in one depth; without
// one the door makes its own.
SKERROW_APP_API McpDoor agentApiMcpDoor(std::weak_ptr<VaultSession> session, AgentApiNoteStore notes,
                                        std::shared_ptr<AgentApiTagBatch> batch = {});

}  // namespace skerrow
