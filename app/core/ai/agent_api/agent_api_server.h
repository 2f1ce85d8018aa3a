#pragma once

// The local HTTP server through which outside AI clients reach the open vault's notes: the
// route table under "/api/v1/", the Host and Origin checks, the bearer token, the limiters,
// the declared-size check and the per-request time-out. It does no note work: the controller
// of the open vault fills its handler slots. One lives as long as the process, owned by the
// application's root, with its limiters and the audit ring.

#include "core/ai/agent_api/agent_api_audit.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "platform/http/http_server.h"
#include "platform/net/ip_address.h"
#include "platform/net/network_driver.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

using AgentApiParams = QHash<QString, QString>;
// Yields the answer; its integer "status" entry is the HTTP status and is not sent.
using AgentApiHandler =
    std::function<QCoro::Task<json::Object>(std::shared_ptr<HttpResponder> request, AgentApiParams params)>;
// Writes its own answer through the responder.
using AgentApiStreamHandler =
    std::function<QCoro::Task<void>(std::shared_ptr<HttpResponder> request, AgentApiParams params)>;

// A request the client must change (a body that does not read, a list over its cap): answered
// with its status and text, which name nothing of the vault.
class AgentApiRequestError : public ArgumentError {
public:
    AgentApiRequestError(int status, const QString& message) : ArgumentError(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// One per controller route, in route-table order.
enum class AgentApiSlot {
    listNotes,
    uploadResource,
    getBacklinks,
    getNote,
    createNote,
    updateNote,
    deleteNote,
    getTags,
    ensureTags,
    updateTag,
    deleteTag,
    listReminders,
    createReminder,
    updateReminder,
    deleteReminder,
    resolveLinks,
    batch,
    search,
    semanticSearch,
    events,
    aiChat,
    mcp,
};
constexpr int kAgentApiSlotCount = 22;

// Admissions in a sliding window; a refusal records nothing.
class AgentApiRateLimiter {
public:
    AgentApiRateLimiter(int maxRequests, qint64 windowMs) : max_(maxRequests), windowMs_(windowMs) {}
    bool allow(qint64 nowMs);
    // Whether a request now would be refused, without recording one.
    bool full(qint64 nowMs);
    void record(qint64 nowMs);
    int retryAfterSeconds(qint64 nowMs) const;
    void setMax(int maxRequests) { max_ = maxRequests; }

private:
    void trim(qint64 nowMs);
    int max_;
    qint64 windowMs_;
    std::deque<qint64> times_;
};

class AgentApiServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxRequestSize = 8'388'608;
    static constexpr qint64 maxBatchSize = 52'428'800;

    struct Limits {
        int writesPerMinute = 60;
        int readsPerMinute = 300;
        int failedAuthPerMinutePerPeer = 30;
        qint64 handlerTimeoutMs = 60'000;
    };

    explicit AgentApiServer(QObject* parent = nullptr);
    ~AgentApiServer() override;

    // Binds and listens; a no-op while running (the new config is then ignored). Plain HTTP
    // on IPv4 loopback always; with allowRemote and a TLS identity, also TLS on the same port
    // of each LAN address (never plain there). Throws with the reason when it cannot bind.
    void start(const AgentApiConfig& config);
    void stop();
    bool isRunning() const;
    std::optional<AgentApiConfig> config() const { return config_; }
    // The bound port (the config's, or the one chosen for port 0).
    quint16 port() const;
    // Whether the running server serves the network (TLS) besides loopback.
    bool servesNetwork() const { return network_; }
    // The addresses TLS is bound to while running.
    QList<IpAddress> lanAddressesServed() const { return lanBound_; }

    // The certificate and key for network serving; without one allow-remote stays on loopback.
    void setTlsIdentity(const NetTlsIdentity& tls) { tls_ = tls; }
    // The machine's non-loopback IPv4 addresses.
    static QList<IpAddress> machineAddresses();
    // Where TLS is bound with allowRemote (tests: a loopback alias); empty: machineAddresses().
    void setLanAddresses(std::function<QList<IpAddress>()> addresses) { lanAddresses_ = std::move(addresses); }

    void setHandler(AgentApiSlot slot, AgentApiHandler handler);
    void setStreamHandler(AgentApiSlot slot, AgentApiStreamHandler handler);
    void clearHandlers();

    AgentApiAudit& audit() { return audit_; }
    void setLimits(const Limits& limits);
    const Limits& limits() const { return limits_; }
    // Body bytes the HTTP layer read (tests: a refused body stays unread).
    qint64 bodyBytesRead() const;

    // The status document of GET /api/v1/status.
    static json::Object statusDocument();

private:
    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        QStringList names;
        std::optional<AgentApiSlot> slot;  // none: the status route
        bool stream = false;
    };
    void buildRoutes();
    void addRoute(const char* method, const QString& templ, std::optional<AgentApiSlot> slot, bool stream);
    void handle(std::shared_ptr<HttpResponder> responder);
    QCoro::Task<void> dispatch(std::shared_ptr<HttpResponder> responder, Route route, AgentApiParams params);
    void respond(const std::shared_ptr<HttpResponder>& responder, int status, const json::Object& body,
                 const HttpHeaders& extra = {});
    bool hostAllowed(const QByteArray& host) const;
    bool tokenMatches(const QByteArray& authorization) const;
    void recordAudit(const HttpRequest& request, int status);
    static QString auditPath(const HttpRequest& request);

    std::unique_ptr<HttpServer> http_;              // plain, loopback
    std::vector<std::unique_ptr<HttpServer>> lan_;  // TLS, one per LAN address
    QList<IpAddress> lanBound_;
    std::function<QList<IpAddress>()> lanAddresses_;
    std::optional<AgentApiConfig> config_;
    std::optional<NetTlsIdentity> tls_;
    bool network_ = false;
    std::vector<Route> routes_;
    std::array<AgentApiHandler, kAgentApiSlotCount> plain_;
    std::array<AgentApiStreamHandler, kAgentApiSlotCount> streams_;
    Limits limits_;
    AgentApiRateLimiter writes_;
    AgentApiRateLimiter reads_;
    std::map<QString, AgentApiRateLimiter> failedAuth_;  // by peer address
    AgentApiAudit audit_;
};

}  // namespace skerrow
