#pragma once

// The frame every Agent API handler of the open vault shares: the host's callbacks, the
// security gates, the permission checks and the body reader. Made when a vault opens and
// dropped when it closes; it reads the settings on every request, so a settings change
// takes effect on the next request without replacing it. While none exists the gated routes
// answer 503.

#include "config/app_settings.h"
#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/mcp/mcp_tools.h"
#include "services/agent_api/routes/note_routes.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class McpEndpoint;
class NoteEntry;

class AgentApiController : public AgentApiGates {
public:
    // What the window gives it; an absent callback is treated as doing nothing.
    struct Host {
        std::function<QList<NoteEntry>()> getNotes;
        std::function<QCoro::Task<void>()> refreshNotes;
        std::function<bool(const QString& noteId)> isNoteEditing;
        std::function<void(const QString& noteId)> reloadNote;
        std::function<void(std::function<void()> update)> updateHostState;
        std::function<AppSettings()> getSettings;
        std::function<std::optional<QString>(const QString& noteId)> getLiveNoteContent;
    };

    AgentApiController(AgentApiServer& server, Host host, QString vaultPath);
    // Puts the 503 answers back into the slots it filled.
    ~AgentApiController() override;
    AgentApiController(const AgentApiController&) = delete;
    AgentApiController& operator=(const AgentApiController&) = delete;

    // Fills every slot: the routes not built yet answer 501 behind the gates.
    void registerHandlers();
    // The open vault's note operations; the note routes serve them from the next
    // registerHandlers on (without them those routes answer 501).
    void setNoteStore(AgentApiNoteStore store);
    // The MCP endpoint's door; POST /api/v1/mcp serves from the next registerHandlers on.
    void setMcpDoor(McpDoor door);
    // The slots while no vault is open: 503 {"error": "Vault not unlocked"}.
    static void installClosed(AgentApiServer& server);

    std::optional<json::Object> checkSecurityGates() const override;
    std::optional<json::Object> checkReadPermission() const override;
    std::optional<json::Object> checkCreatePermission() const override;
    std::optional<json::Object> checkModifyPermission() const override;
    std::optional<json::Object> checkDeletePermission() const override;
    AgentApiHandler gated(AgentApiHandler handler) const override;

    void logAudit(const QString& method, const QString& path, int status, std::optional<qint64> contentLength = {},
                  std::optional<QString> noteId = {}, std::optional<QString> action = {});

    const Host& host() const { return host_; }

private:
    AppSettings settings() const;

    AgentApiServer& server_;
    Host host_;
    QString vaultPath_;
    std::shared_ptr<AgentApiNoteRoutes> noteRoutes_;
    std::shared_ptr<McpEndpoint> mcp_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
