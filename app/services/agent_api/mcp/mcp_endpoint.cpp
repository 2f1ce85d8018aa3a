#include "services/agent_api/mcp/mcp_endpoint.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "services/agent_api/mcp/mcp_tool_catalogue.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QStringDecoder>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("AgentAPI-MCP");

json::Object rpcError(int code, const QString& message) {
    return json::Object{{"code", code}, {"message", json::str(message)}};
}

// The body as JSON, or nothing when it is not UTF-8 JSON.
std::optional<json::Value> parseBody(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    try {
        return json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

McpEndpoint::McpEndpoint(AgentApiGates& controller, AgentApiServer& server, McpDoor door)
    : controller_(controller), server_(server), tools_(std::make_shared<McpTools>(controller, server, std::move(door))) {}

void McpEndpoint::registerOn(AgentApiServer& server) {
    const std::shared_ptr<McpEndpoint> self = shared_from_this();
    server.setStreamHandler(AgentApiSlot::mcp,
                            [self](std::shared_ptr<HttpResponder> r, AgentApiParams) { return self->handle(std::move(r)); });
}

json::Object McpEndpoint::envelope(const json::Value& id, const json::Value* result, const json::Object* error) {
    json::Object o;
    o["jsonrpc"] = "2.0";
    o["id"] = id;
    if (error)
        o["error"] = *error;
    else
        o["result"] = result ? *result : json::Value(nullptr);
    return o;
}

void McpEndpoint::respond(const std::shared_ptr<HttpResponder>& request, const json::Value& id,
                          const json::Value* result, const json::Object* error) {
    if (request->isPeerGone() || request->hasStarted()) return;
    const QByteArray body = json::writeUtf8(envelope(id, result, error));
    // The responder writes the Content-Length of the UTF-8 body.
    request->respond(200, {{"Content-Type", "application/json; charset=utf-8"}}, body);
}

QCoro::Task<void> McpEndpoint::handle(std::shared_ptr<HttpResponder> request) {
    const std::shared_ptr<McpEndpoint> self = shared_from_this();
    QByteArray bytes;
    try {
        bytes = co_await request->readBody(AgentApiServer::maxRequestSize);
    } catch (const HttpBodyTooLarge&) {
        throw AgentApiRequestError(413, QStringLiteral("Request body exceeds limit (%1KB)")
                                            .arg(AgentApiServer::maxRequestSize / 1024));
    }
    const json::Value null;
    std::optional<json::Value> parsed;
    if (bytes.trimmed().isEmpty()) {
        parsed = json::Object();
    } else {
        parsed = parseBody(bytes);
        if (!parsed) {
            const json::Object e = rpcError(-32700, QStringLiteral("Parse error"));
            respond(request, null, nullptr, &e);
            co_return;
        }
    }
    // Batches are not served: one request per POST.
    if (!parsed->is_object()) {
        const json::Object e = rpcError(-32600, QStringLiteral("Invalid JSON-RPC 2.0 request"));
        respond(request, null, nullptr, &e);
        co_return;
    }
    const json::Object& message = parsed->get_object();
    const json::Value* idValue = message.if_contains("id");
    const json::Value id = idValue ? *idValue : json::Value(nullptr);
    const json::Value* version = message.if_contains("jsonrpc");
    const json::Value* methodValue = message.if_contains("method");
    const json::Value* paramsValue = message.if_contains("params");
    if (!version || !version->is_string() || version->get_string() != "2.0" || !methodValue ||
        !methodValue->is_string() || (paramsValue && !paramsValue->is_object() && !paramsValue->is_null())) {
        const json::Object e = rpcError(-32600, QStringLiteral("Invalid JSON-RPC 2.0 request"));
        respond(request, id, nullptr, &e);
        co_return;
    }
    const QString method = json::toQString(methodValue->get_string());
    const json::Object params = paramsValue && paramsValue->is_object() ? paramsValue->get_object() : json::Object();
    const bool notification = idValue == nullptr;

    if (std::optional<json::Object> refused = controller_.checkSecurityGates()) {
        if (notification) {
            request->respond(204, {}, {});
            co_return;
        }
        const json::Object e = rpcError(-32000, json::getString(*refused, "error"));
        respond(request, id, nullptr, &e);
        co_return;
    }

    auto audit = [this, &method](int status = 200) {
        AuditLogEntry entry;
        entry.ts = Clock::current().now();
        entry.method = QStringLiteral("POST");
        entry.path = QStringLiteral("/mcp");
        entry.status = status;
        entry.action = QStringLiteral("mcp_") + method;
        server_.audit().append(std::move(entry));
    };

    // A notification gets no answer, whichever it is.
    if (notification) {
        request->respond(204, {}, {});
        audit(204);
        co_return;
    }

    if (method == QLatin1String("initialize")) {
        const json::Value result = json::Object{
            {"protocolVersion", "2024-11-05"},
            {"capabilities", json::Object{{"tools", json::Object{{"listChanged", false}}}}},
            {"serverInfo", json::Object{{"name", "skerrow-notes"}, {"version", "3.0.0"}}}};
        respond(request, id, &result, nullptr);
    } else if (method == QLatin1String("ping")) {
        // Clients take a failed ping for a dead server.
        const json::Value result = json::Object();
        respond(request, id, &result, nullptr);
    } else if (method == QLatin1String("tools/list")) {
        const json::Value result = json::Object{{"tools", mcpToolDefinitions()}};
        respond(request, id, &result, nullptr);
    } else if (method == QLatin1String("tools/call")) {
        const json::Value* name = params.if_contains("name");
        const json::Value* arguments = params.if_contains("arguments");
        if ((name && !name->is_string() && !name->is_null()) ||
            (arguments && !arguments->is_object() && !arguments->is_null())) {
            const json::Object e = rpcError(-32602, QStringLiteral("Invalid params"));
            respond(request, id, nullptr, &e);
            audit();
            co_return;
        }
        const QString toolName = name && name->is_string() ? json::toQString(name->get_string()) : QString();
        json::Object args = arguments && arguments->is_object() ? arguments->get_object() : json::Object();
        json::Value result;
        try {
            const json::Object answer = co_await tools_->execute(toolName, std::move(args), request);
            result = json::Object{
                {"content", json::Array{json::Object{{"type", "text"}, {"text", json::str(json::write(answer))}}}}};
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Tool %1 failed: %2").arg(toolName, errorText(e)));
            // A file-system or unknown failure's text may name the vault's files: the client
            // hears what the REST routes answer then.
            const ErrorCode code = errorCode(e);
            const QString shown = code == ErrorCode::internal || code == ErrorCode::io
                                      ? QStringLiteral("Internal server error")
                                      : errorText(e);
            const json::Object failure{{"error", json::str(shown)}};
            result = json::Object{
                {"content", json::Array{json::Object{{"type", "text"}, {"text", json::str(json::write(failure))}}}},
                {"isError", true}};
        }
        respond(request, id, &result, nullptr);
    } else {
        const json::Object e = rpcError(-32601, QStringLiteral("Method not found: ") + method);
        respond(request, id, nullptr, &e);
    }
    audit();
}

}  // namespace skerrow
