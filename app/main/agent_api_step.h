#pragma once

// The Agent API as one of the open vault's steps: the controller of the vault made when the
// vault's services start and dropped when they stop (the routes then answer 503), and the
// process's one server reconciled with the settings on every change: running while AI and
// the Agent API are both on, restarted when its port or network switch changed, serving the
// LAN over TLS with the stored identity when the network switch is on.

#include "services/agent_api/controller/agent_api_controller.h"
#include "core/ai/agent_api/agent_api_server_identity.h"
#include "services/agent_api/routes/agent_api_routes.h"
#include "main/vault_services.h"
#include "utils/app_api.h"
#include "utils/completion.h"

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

class AgentApiServer;
class AgentApiSettingsLink;
class AppSettings;
class CredentialStore;

class SKERROW_APP_API AgentApiStep final : public VaultServiceStep {
public:
    AgentApiStep(AgentApiServer& server, CredentialStore& credentials, std::function<const AppSettings&()> settings);
    ~AgentApiStep() override;

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;

    // Starts, stops or restarts the server as the settings now say.
    void applySettings();
    // Stop, then start with the token of the credential store (after a new one was stored);
    // fails with the reason the server could not start.
    QCoro::Task<void> restart();
    // The settings group's view of the server: restart, token store, activity.
    std::shared_ptr<AgentApiSettingsLink> settingsLink();
    // The reason the last start failed, empty when it did not.
    QString lastError() const { return lastError_; }
    AgentApiServer& server() { return server_; }
    // The TLS identity for LAN access: the stored one, else made and stored once (concurrent
    // callers share one load); a failure is raised and the next call tries again.
    QCoro::Task<AgentApiTlsIdentity> tlsIdentity();
    // The fingerprint of the identity loaded so far, empty before.
    QString tlsFingerprint() const { return fingerprint_; }
    // Told the token each start serves with, so that the settings show the one clients need.
    void setTokenInUse(std::function<void(const QString& token)> told) { tokenInUse_ = std::move(told); }

    // The route families of the open vault (empty while none is open).
    const AgentApiRoutes& routes() const { return routes_; }

    // How an open note's editor reads its stored document again after an outside edit.
    void setReloadNote(std::function<void(QString noteId)> reload) { reloadNote_ = std::move(reload); }
    // How the window's note list is read again after an outside change.
    void setRescan(std::function<QCoro::Task<void>()> rescan) { rescan_ = std::move(rescan); }
    // How the editors hand what was typed to the save queue before an outside write.
    void setHandOverTyping(std::function<void()> handOver) { handOverTyping_ = std::move(handOver); }

private:
    QCoro::Task<void> startServer(bool raise);

    AgentApiServer& server_;
    CredentialStore& credentials_;
    std::function<const AppSettings&()> settings_;
    std::unique_ptr<AgentApiController> controller_;
    AgentApiRoutes routes_;
    std::function<void(const QString&)> tokenInUse_;
    std::function<void(QString)> reloadNote_;
    std::function<QCoro::Task<void>()> rescan_;
    std::function<void()> handOverTyping_;
    std::optional<Completion<AgentApiTlsIdentity>> identity_;
    QString fingerprint_;
    bool starting_ = false;
    QString lastError_;
};

}  // namespace skerrow
