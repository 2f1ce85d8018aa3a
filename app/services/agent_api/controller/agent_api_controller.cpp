#include "services/agent_api/controller/agent_api_controller.h"

#include "services/agent_api/mcp/mcp_endpoint.h"

#include "models/note_model.h"
#include "utils/clock.h"
#include "utils/errors.h"


namespace skerrow {

namespace {

json::Object refusal(const char* text, int status) {
    json::Object o;
    o["error"] = text;
    o["status"] = status;
    return o;
}

QCoro::Task<json::Object> notImplemented(std::shared_ptr<HttpResponder>, AgentApiParams) {
    co_return refusal("Not implemented", 501);
}

QCoro::Task<json::Object> vaultClosed(std::shared_ptr<HttpResponder>, AgentApiParams) {
    co_return refusal("Vault not unlocked", 503);
}

QCoro::Task<void> streamVaultClosed(std::shared_ptr<HttpResponder> responder, AgentApiParams) {
    responder->respond(503, {{"Content-Type", "application/json; charset=utf-8"}},
                       json::writeUtf8(json::Object{{"error", "Vault not unlocked"}}));
    co_return;
}

QCoro::Task<json::Object> runGated(std::weak_ptr<bool> alive, const AgentApiController* controller,
                                   AgentApiHandler handler, std::shared_ptr<HttpResponder> responder,
                                   AgentApiParams params) {
    if (alive.expired()) co_return refusal("Vault not unlocked", 503);
    if (std::optional<json::Object> refused = controller->checkSecurityGates()) co_return *refused;
    json::Object answer = co_await handler(responder, params);
    co_return answer;
}

// The stream routes are not built yet: the gates, then 501.
QCoro::Task<void> streamGatedNotImplemented(std::weak_ptr<bool> alive, const AgentApiController* controller,
                                            std::shared_ptr<HttpResponder> responder) {
    const HttpHeaders headers{{"Content-Type", "application/json; charset=utf-8"}};
    if (alive.expired()) {
        responder->respond(503, headers, json::writeUtf8(json::Object{{"error", "Vault not unlocked"}}));
        co_return;
    }
    if (std::optional<json::Object> refused = controller->checkSecurityGates()) {
        const int status = int(refused->at("status").as_int64());
        refused->erase("status");
        responder->respond(status, headers, json::writeUtf8(*refused));
        co_return;
    }
    responder->respond(501, headers, json::writeUtf8(json::Object{{"error", "Not implemented"}}));
}

}  // namespace

AgentApiController::AgentApiController(AgentApiServer& server, Host host, QString vaultPath)
    : server_(server), host_(std::move(host)), vaultPath_(std::move(vaultPath)) {}

AgentApiController::~AgentApiController() {
    *alive_ = false;
    installClosed(server_);
}

void AgentApiController::installClosed(AgentApiServer& server) {
    for (int i = 0; i < kAgentApiSlotCount; ++i) {
        const auto slot = AgentApiSlot(i);
        if (slot == AgentApiSlot::events || slot == AgentApiSlot::aiChat || slot == AgentApiSlot::mcp)
            server.setStreamHandler(slot, streamVaultClosed);
        else
            server.setHandler(slot, vaultClosed);
    }
}

void AgentApiController::registerHandlers() {
    for (int i = 0; i < kAgentApiSlotCount; ++i) {
        const auto slot = AgentApiSlot(i);
        if (slot == AgentApiSlot::events || slot == AgentApiSlot::aiChat || slot == AgentApiSlot::mcp) {
            const std::weak_ptr<bool> alive = alive_;
            server_.setStreamHandler(slot, [alive, this](std::shared_ptr<HttpResponder> r, AgentApiParams) {
                return streamGatedNotImplemented(alive, this, std::move(r));
            });
        } else {
            server_.setHandler(slot, gated(notImplemented));
        }
    }
    if (noteRoutes_) noteRoutes_->registerOn(server_);
    if (mcp_) mcp_->registerOn(server_);
}

void AgentApiController::setMcpDoor(McpDoor door) {
    mcp_ = std::make_shared<McpEndpoint>(*this, server_, std::move(door));
}

void AgentApiController::setNoteStore(AgentApiNoteStore store) {
    noteRoutes_ = std::make_shared<AgentApiNoteRoutes>(*this, std::move(store));
}

AppSettings AgentApiController::settings() const { return host_.getSettings ? host_.getSettings() : AppSettings(); }

std::optional<json::Object> AgentApiController::checkSecurityGates() const {
    const AppSettings s = settings();
    if (!s.aiAgentApiConsentGiven) return refusal("consent_required", 403);
    if (s.aiAgentApiPaused) return refusal("ai_paused", 403);
    const QString key = vaultDedupeKey(vaultPath_);
    for (const QString& disabled : s.aiAgentApiDisabledVaults)
        if (vaultDedupeKey(disabled) == key) return refusal("vault_ai_disabled", 403);
    return std::nullopt;
}

std::optional<json::Object> AgentApiController::checkReadPermission() const {
    if (settings().aiAgentApiAllowRead) return std::nullopt;
    return refusal("Read permission denied", 403);
}

std::optional<json::Object> AgentApiController::checkCreatePermission() const {
    if (settings().aiAgentApiAllowCreate) return std::nullopt;
    return refusal("Create permission denied", 403);
}

std::optional<json::Object> AgentApiController::checkModifyPermission() const {
    if (settings().aiAgentApiAllowModify) return std::nullopt;
    return refusal("Modify permission denied", 403);
}

std::optional<json::Object> AgentApiController::checkDeletePermission() const {
    if (settings().aiAgentApiAllowDelete) return std::nullopt;
    return refusal("Delete permission denied", 403);
}

AgentApiHandler AgentApiController::gated(AgentApiHandler handler) const {
    const std::weak_ptr<bool> alive = alive_;
    return [alive, this, handler](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
        return runGated(alive, this, handler, std::move(r), std::move(p));
    };
}

void AgentApiController::logAudit(const QString& method, const QString& path, int status,
                                  std::optional<qint64> contentLength, std::optional<QString> noteId,
                                  std::optional<QString> action) {
    server_.audit().append(AuditLogEntry::answeredNow(method, path, status, contentLength, std::move(noteId), std::move(action)));
}

}  // namespace skerrow
