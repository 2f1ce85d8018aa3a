#include "main/agent_api_step.h"

#include "main/agent_api_note_store.h"

#include "config/app_settings.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/settings_dialog/agent_api_group.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("AgentAPI");

bool wanted(const AppSettings& s) { return s.aiEnabled && s.aiAgentApiEnabled; }
}  // namespace

AgentApiStep::AgentApiStep(AgentApiServer& server, CredentialStore& credentials,
                           std::function<const AppSettings&()> settings)
    : server_(server), credentials_(credentials), settings_(std::move(settings)) {
    AgentApiController::installClosed(server_);
}

AgentApiStep::~AgentApiStep() = default;

QCoro::Task<void> AgentApiStep::startFor(std::shared_ptr<VaultSession> session) {
    if (!session) co_return;
    AgentApiController::Host host;
    const std::function<const AppSettings&()> settings = settings_;
    host.getSettings = [settings] { return settings(); };
    controller_ = std::make_unique<AgentApiController>(server_, std::move(host), session->vaultPath());
    const std::function<void(QString)> reload = reloadNote_;
    const auto store = [&session, reload, this] {
        return agentApiNoteStore(
            session,
            [reload](QString id) {
                if (reload) reload(std::move(id));
            },
            rescan_, handOverTyping_);
    };
    const std::weak_ptr<VaultSession> weak = session;
    auto derived = [weak]() -> DerivedService* {
        const std::shared_ptr<VaultSession> s = weak.lock();
        return s && s->isOpen() ? &s->derived() : nullptr;
    };
    routes_ = AgentApiRoutes::make(*controller_, store(), agentApiTagWatch(weak), derived);
    controller_->setNoteStore(store());
    // One tag batch depth for both doors, so neither ends the other's batch.
    controller_->setMcpDoor(McpDoor{store(), routes_.tags->batch()});
    controller_->registerHandlers();
    // The route families of this vault over the slots the controller filled.
    routes_.registerOn(server_);
    co_return;
}

void AgentApiStep::stopFor() {
    // The streams end first; the controller then puts the closed answers back, and requests
    // under way keep their routes.
    routes_.dispose();
    controller_.reset();
    routes_ = AgentApiRoutes();
}

void AgentApiStep::applySettings() {
    const AppSettings& s = settings_();
    if (!wanted(s)) {
        server_.stop();
        return;
    }
    if (const std::optional<AgentApiConfig> running = server_.config()) {
        // The settings took another token since the start (the secrets, read after it, moved
        // the settings file's into the store): served again with the store's, so that one
        // token is shown, stored and accepted.
        const bool tokenMoved = !s.aiAgentApiToken.isEmpty() && s.aiAgentApiToken != running->token;
        if (!tokenMoved && running->port == int(s.aiAgentApiPort) && running->allowRemote == s.aiAgentApiAllowRemote)
            return;
        server_.stop();
    }
    startServer(false);
}

QCoro::Task<AgentApiTlsIdentity> AgentApiStep::tlsIdentity() {
    if (identity_) {
        const Completion<AgentApiTlsIdentity> shared = *identity_;
        AgentApiTlsIdentity identity = co_await shared;
        co_return identity;
    }
    identity_.emplace();
    Completion<AgentApiTlsIdentity> pending = *identity_;
    const std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    std::optional<AgentApiTlsIdentity> loaded;
    try {
        loaded = co_await AgentApiTlsIdentity::loadOrCreate(credentials_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!alive.expired()) identity_.reset();  // the next call tries again
        pending.fail(failure);
        std::rethrow_exception(failure);
    }
    if (!alive.expired()) fingerprint_ = loaded->fingerprint;
    pending.complete(*loaded);
    co_return *loaded;
}

QCoro::Task<void> AgentApiStep::restart() {
    server_.stop();
    if (!wanted(settings_())) co_return;
    co_await startServer(true);
}

namespace {

class StepLink final : public AgentApiSettingsLink {
public:
    StepLink(AgentApiStep* step, CredentialStore& credentials, std::weak_ptr<bool> alive)
        : step_(step), credentials_(credentials), alive_(std::move(alive)) {}
    QCoro::Task<void> restart() override {
        if (alive_.expired()) throw StateError(QStringLiteral("The window has closed"));
        co_await step_->restart();
    }
    QCoro::Task<void> storeToken(QString token) override { co_await AgentApiTokenStorage::write(credentials_, token); }
    QString tlsFingerprint() const override { return alive_.expired() ? QString() : step_->tlsFingerprint(); }
    QCoro::Task<void> loadTlsIdentity() override {
        if (alive_.expired()) throw StateError(QStringLiteral("The window has closed"));
        co_await step_->tlsIdentity();
    }
    QList<AuditLogEntry> activity() const override {
        if (alive_.expired()) return {};
        return step_->server().audit().entries();
    }

private:
    AgentApiStep* step_;
    CredentialStore& credentials_;
    std::weak_ptr<bool> alive_;
};

}  // namespace

std::shared_ptr<AgentApiSettingsLink> AgentApiStep::settingsLink() {
    return std::make_shared<StepLink>(this, credentials_, alive_);
}

QCoro::Task<void> AgentApiStep::startServer(bool raise) {
    if (starting_) co_return;
    starting_ = true;
    const std::weak_ptr<bool> alive = alive_;
    AppSettings copy = settings_();
    QString token;
    for (int read = 0; read < 3; ++read) {
        const QString given = copy.aiAgentApiToken;
        token = co_await AgentApiTokenStorage::migrateOrGenerate(credentials_, copy);
        if (alive.expired()) co_return;
        // A token that reached the settings while the store was read (the secrets' load) may
        // have replaced the stored one: the store is read again.
        if (settings_().aiAgentApiToken == given) break;
        copy = settings_();
    }
    QString identityError;
    std::exception_ptr identityFailure;
    if (copy.aiAgentApiAllowRemote) {
        try {
            AgentApiTlsIdentity identity = co_await tlsIdentity();
            if (alive.expired()) co_return;
            server_.setTlsIdentity(identity.tls);
        } catch (const std::exception& e) {
            if (alive.expired()) co_return;
            // Loopback goes on serving; the LAN stays off until the identity can be had.
            identityError = errorText(e);
            identityFailure = std::current_exception();
            log::error(kTag, QStringLiteral("LAN access is off: ") + identityError);
        }
    }
    starting_ = false;
    const AppSettings& now = settings_();
    if (!wanted(now) || server_.isRunning()) co_return;
    AgentApiConfig config;
    config.port = int(now.aiAgentApiPort);
    config.allowRemote = now.aiAgentApiAllowRemote;
    config.token = token.isEmpty() ? AgentApiConfig::generateToken() : token;
    try {
        server_.start(config);
        lastError_ = identityError;
        if (tokenInUse_) tokenInUse_(config.token);
    } catch (const std::exception& e) {
        lastError_ = errorText(e);
        if (raise) throw;
        co_return;
    }
    // Serving loopback, but the LAN the user asked for is off: the restart says why.
    if (raise && identityFailure) std::rethrow_exception(identityFailure);
}

}  // namespace skerrow
