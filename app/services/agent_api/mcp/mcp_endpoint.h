#pragma once

// POST /api/v1/mcp: JSON-RPC 2.0 for Model Context Protocol clients over streamable HTTP. The
// envelope check, the security gate, the methods (initialize, the initialized notification,
// ping, tools/list, tools/call), the audit entry and the answer, always HTTP 200 but for a
// notification's 204.

#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/mcp/mcp_tools.h"
#include "utils/json.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

class McpEndpoint : public std::enable_shared_from_this<McpEndpoint> {
public:
    McpEndpoint(AgentApiGates& controller, AgentApiServer& server, McpDoor door);

    // Fills the server's MCP slot.
    void registerOn(AgentApiServer& server);

    QCoro::Task<void> handle(std::shared_ptr<HttpResponder> request);

    McpTools& tools() { return *tools_; }

    // The answer object: {"jsonrpc", "id", "result"} or {"jsonrpc", "id", "error"}.
    static json::Object envelope(const json::Value& id, const json::Value* result, const json::Object* error);

private:
    void respond(const std::shared_ptr<HttpResponder>& request, const json::Value& id, const json::Value* result,
                 const json::Object* error);

    AgentApiGates& controller_;  // used only before a request's first wait
    AgentApiServer& server_;
    std::shared_ptr<McpTools> tools_;
};

}  // namespace skerrow
