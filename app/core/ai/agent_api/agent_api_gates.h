#pragma once

// What a route or an MCP tool asks of the open vault's frame before it acts: the security
// gates, the permission checks and the body reader. The routes see only this face; the frame
// that makes them and fills the server's slots (AgentApiController) sits above them.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/json.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates {
public:
    virtual ~AgentApiGates() = default;

    // Each gives the refusal to answer, or nothing when the request may go on.
    virtual std::optional<json::Object> checkSecurityGates() const = 0;
    virtual std::optional<json::Object> checkReadPermission() const = 0;
    virtual std::optional<json::Object> checkCreatePermission() const = 0;
    virtual std::optional<json::Object> checkModifyPermission() const = 0;
    virtual std::optional<json::Object> checkDeletePermission() const = 0;

    // A handler that runs the gates first and the given one only when none refuses.
    virtual AgentApiHandler gated(AgentApiHandler handler) const = 0;

    // The body as a JSON object ({} when empty). Over the limit: ArgumentError "Request body
    // exceeds limit (N KB)"; malformed UTF-8 or JSON: FormatError; not an object: TypeError.
    static QCoro::Task<json::Object> readBody(std::shared_ptr<HttpResponder> request,
                                              qint64 maxBytes = AgentApiServer::maxRequestSize);

    // The key of a vault in the disable list: "/" separators, lower case.
    static QString vaultDedupeKey(const QString& vaultPath);
};

}  // namespace skerrow
