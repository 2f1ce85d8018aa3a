#include "core/ai/agent_api/agent_api_server.h"

#include "platform/libcrypto.h"
#include "platform/net/net_client.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QStringDecoder>
#include <QTimer>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("AgentAPI");
const QString kServerTag = QStringLiteral("AgentAPI-Server");
const QByteArray kPrefix = "/api/v1";

json::Object error(const char* text) {
    json::Object o;
    o["error"] = text;
    return o;
}

bool isWriteMethod(const QByteArray& method) { return method == "POST" || method == "PATCH" || method == "DELETE"; }

// The handler's answer, or its failure, into the race.
QCoro::Task<void> runInto(AgentApiHandler handler, std::shared_ptr<HttpResponder> responder, AgentApiParams params,
                          Completion<json::Object> done) {
    try {
        json::Object answer = co_await handler(responder, params);
        done.complete(std::move(answer));
    } catch (...) {
        done.fail(std::current_exception());
    }
}

// The handler's answer, or 504 once the time is up; a late answer is dropped and the
// handler goes on (it may be changing notes).
QCoro::Task<json::Object> raceTimeout(AgentApiHandler handler, std::shared_ptr<HttpResponder> responder,
                                      AgentApiParams params, qint64 timeoutMs, QString what) {
    Completion<json::Object> done;
    runInto(std::move(handler), responder, std::move(params), done);
    Timer timer;
    if (!done.isDone()) {
        timer.start(timeoutMs, [done, what]() mutable {
            log::error(kServerTag, QStringLiteral("TIMEOUT for ") + what);
            json::Object late = error("Request timed out");
            late["status"] = 504;
            // Resumed on a later turn: the waiting frame owns this timer.
            QTimer::singleShot(0, [done, late]() mutable { done.complete(late); });
        });
    }
    json::Object answer = co_await done;
    co_return answer;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

bool AgentApiRateLimiter::full(qint64 nowMs) {
    trim(nowMs);
    return int(times_.size()) >= max_;
}

void AgentApiRateLimiter::record(qint64 nowMs) { times_.push_back(nowMs); }

bool AgentApiRateLimiter::allow(qint64 nowMs) {
    if (full(nowMs)) return false;
    record(nowMs);
    return true;
}

void AgentApiRateLimiter::trim(qint64 nowMs) {
    while (!times_.empty() && nowMs - times_.front() > windowMs_) times_.pop_front();
}

int AgentApiRateLimiter::retryAfterSeconds(qint64 nowMs) const {
    if (times_.empty()) return 0;
    const qint64 ms = times_.front() + windowMs_ - nowMs;
    const qint64 seconds = (ms + 999) / 1000;
    return int(std::clamp<qint64>(seconds, 1, 60));
}

AgentApiServer::AgentApiServer(QObject* parent)
    : QObject(parent), writes_(limits_.writesPerMinute, 60'000), reads_(limits_.readsPerMinute, 60'000) {
    // The routes are made when the server starts or first answers: the program makes its server
    // before its first frame, and most starts never serve.
}

AgentApiServer::~AgentApiServer() {
    if (http_) http_->close();
}

void AgentApiServer::setLimits(const Limits& limits) {
    limits_ = limits;
    writes_.setMax(limits.writesPerMinute);
    reads_.setMax(limits.readsPerMinute);
    for (auto& [peer, limiter] : failedAuth_) limiter.setMax(limits.failedAuthPerMinutePerPeer);
}

void AgentApiServer::addRoute(const char* method, const QString& templ, std::optional<AgentApiSlot> slot, bool stream) {
    static const QRegularExpression name(QStringLiteral(":(\\w+)"));
    Route route;
    route.method = method;
    route.slot = slot;
    route.stream = stream;
    QString pattern;
    qsizetype at = 0;
    for (auto it = name.globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(templ.mid(at, m.capturedStart() - at)) + QStringLiteral("([^/]+)");
        route.names << m.captured(1);
        at = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(templ.mid(at));
    route.pattern = QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"));
    routes_.push_back(std::move(route));
}

void AgentApiServer::buildRoutes() {
    using S = AgentApiSlot;
    routes_.clear();
    addRoute("GET", QStringLiteral("/api/v1/status"), std::nullopt, false);
    addRoute("GET", QStringLiteral("/api/v1/notes"), S::listNotes, false);
    addRoute("POST", QStringLiteral("/api/v1/notes/:id/resources"), S::uploadResource, false);
    addRoute("GET", QStringLiteral("/api/v1/notes/:id/backlinks"), S::getBacklinks, false);
    addRoute("GET", QStringLiteral("/api/v1/notes/:id"), S::getNote, false);
    addRoute("POST", QStringLiteral("/api/v1/notes"), S::createNote, false);
    addRoute("PATCH", QStringLiteral("/api/v1/notes/:id"), S::updateNote, false);
    addRoute("DELETE", QStringLiteral("/api/v1/notes/:id"), S::deleteNote, false);
    addRoute("GET", QStringLiteral("/api/v1/tags"), S::getTags, false);
    addRoute("POST", QStringLiteral("/api/v1/tags/ensure"), S::ensureTags, false);
    addRoute("PATCH", QStringLiteral("/api/v1/tags/:id"), S::updateTag, false);
    addRoute("DELETE", QStringLiteral("/api/v1/tags/:id"), S::deleteTag, false);
    addRoute("GET", QStringLiteral("/api/v1/reminders"), S::listReminders, false);
    addRoute("POST", QStringLiteral("/api/v1/reminders"), S::createReminder, false);
    addRoute("PATCH", QStringLiteral("/api/v1/reminders/:id"), S::updateReminder, false);
    addRoute("DELETE", QStringLiteral("/api/v1/reminders/:id"), S::deleteReminder, false);
    addRoute("POST", QStringLiteral("/api/v1/links/resolve"), S::resolveLinks, false);
    addRoute("POST", QStringLiteral("/api/v1/batch"), S::batch, false);
    addRoute("GET", QStringLiteral("/api/v1/search"), S::search, false);
    addRoute("GET", QStringLiteral("/api/v1/search/semantic"), S::semanticSearch, false);
    addRoute("GET", QStringLiteral("/api/v1/events"), S::events, true);
    addRoute("POST", QStringLiteral("/api/v1/ai/chat"), S::aiChat, true);
    addRoute("POST", QStringLiteral("/api/v1/mcp"), S::mcp, true);
}

json::Object AgentApiServer::statusDocument() {
    json::Object o;
    o["server_status"] = "ok";
    o["version"] = "3.0.0";
    o["app"] = "Skerrow Notes";
    json::Array endpoints;
    for (const char* e : {"GET /api/v1/notes",
                          "GET /api/v1/notes/:id",
                          "POST /api/v1/notes",
                          "PATCH /api/v1/notes/:id",
                          "DELETE /api/v1/notes/:id",
                          "POST /api/v1/notes/:id/resources",
                          "GET /api/v1/notes/:id/backlinks",
                          "GET /api/v1/tags",
                          "POST /api/v1/tags/ensure",
                          "PATCH /api/v1/tags/:id",
                          "DELETE /api/v1/tags/:id",
                          "GET /api/v1/reminders",
                          "POST /api/v1/reminders",
                          "PATCH /api/v1/reminders/:id",
                          "DELETE /api/v1/reminders/:id",
                          "POST /api/v1/links/resolve",
                          "POST /api/v1/batch",
                          "GET /api/v1/search?q=...",
                          "GET /api/v1/search/semantic?q=...",
                          "GET /api/v1/events (SSE)",
                          "POST /api/v1/ai/chat (SSE)",
                          "POST /api/v1/mcp (JSON-RPC)"})
        endpoints.emplace_back(e);
    o["endpoints"] = std::move(endpoints);
    return o;
}

QList<IpAddress> AgentApiServer::machineAddresses() {
    QList<IpAddress> out;
    for (const IpAddress& address : skerrow::machineAddresses())
        if (address.isIPv4() && !address.isLoopback()) out << address;
    return out;
}

void AgentApiServer::start(const AgentApiConfig& config) {
    if (isRunning()) return;
    config_ = config;
    buildRoutes();
    const auto makeServer = [this] {
        return std::make_unique<HttpServer>([this](std::shared_ptr<HttpResponder> r) { handle(std::move(r)); });
    };
    // Plain HTTP stays on loopback always: token and notes never cross the network in clear.
    auto http = makeServer();
    std::vector<std::unique_ptr<HttpServer>> lan;
    QList<IpAddress> bound;
    try {
        http->listen(IpAddress::localHost(), quint16(config.port));
        if (config.allowRemote && !tls_) {
            log::info(kTag, QStringLiteral("LAN access needs a TLS identity; serving loopback only"));
        } else if (config.allowRemote) {
            const QList<IpAddress> addresses = lanAddresses_ ? lanAddresses_() : machineAddresses();
            if (addresses.isEmpty()) log::info(kTag, QStringLiteral("No network address to serve; loopback only"));
            for (const IpAddress& address : addresses) {
                auto server = makeServer();
                server->listenTls(address, http->port(), *tls_);
                lan.push_back(std::move(server));
                bound << address;
            }
        }
    } catch (const std::exception& e) {
        config_.reset();
        log::error(kTag, QStringLiteral("Failed to start: ") + errorText(e));
        throw;
    }
    http_ = std::move(http);
    lan_ = std::move(lan);
    lanBound_ = bound;
    network_ = !lan_.empty();
    log::info(kTag,
              QStringLiteral("Server started on localhost:%1%2")
                  .arg(http_->port())
                  .arg(network_ ? QStringLiteral(" and over TLS on %1 address(es)").arg(lan_.size()) : QString()));
}

void AgentApiServer::stop() {
    if (!http_) return;
    // A handler may be the caller: the servers go on a later turn.
    http_->close();
    http_.release()->deleteLater();
    for (std::unique_ptr<HttpServer>& server : lan_) {
        server->close();
        server.release()->deleteLater();
    }
    lan_.clear();
    lanBound_.clear();
    config_.reset();
    network_ = false;
    log::info(kTag, QStringLiteral("Server stopped"));
}

bool AgentApiServer::isRunning() const { return http_ && http_->isListening(); }

quint16 AgentApiServer::port() const { return http_ ? http_->port() : 0; }

qint64 AgentApiServer::bodyBytesRead() const {
    qint64 total = http_ ? http_->bodyBytesRead() : 0;
    for (const std::unique_ptr<HttpServer>& server : lan_) total += server->bodyBytesRead();
    return total;
}

void AgentApiServer::setHandler(AgentApiSlot slot, AgentApiHandler handler) {
    plain_[size_t(slot)] = std::move(handler);
}

void AgentApiServer::setStreamHandler(AgentApiSlot slot, AgentApiStreamHandler handler) {
    streams_[size_t(slot)] = std::move(handler);
}

void AgentApiServer::clearHandlers() {
    plain_ = {};
    streams_ = {};
}

bool AgentApiServer::hostAllowed(const QByteArray& host) const {
    const QByteArray port = QByteArray::number(this->port());
    const QByteArray lower = host.toLower();
    if (lower == "127.0.0.1:" + port || lower == "localhost:" + port || lower == "[::1]:" + port) return true;
    for (const IpAddress& address : lanBound_)
        if (lower == address.toString().toLatin1() + ':' + port) return true;
    return false;
}

bool AgentApiServer::tokenMatches(const QByteArray& authorization) const {
    if (!config_ || config_->token.isEmpty() || !authorization.startsWith("Bearer ")) return false;
    const QByteArray given = authorization.mid(7);
    const QByteArray expected = config_->token.toUtf8();
    if (given.size() != expected.size()) return false;
    return libcrypto().CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) == 0;
}

// The path as a route names it in its own entry: without the prefix, its escapes decoded.
QString AgentApiServer::auditPath(const HttpRequest& request) {
    const QByteArray path = request.path.startsWith(kPrefix) ? request.path.mid(kPrefix.size()) : request.path;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(path));
}

void AgentApiServer::recordAudit(const HttpRequest& request, int status) {
    AuditLogEntry entry;
    entry.ts = Clock::current().now();
    entry.method = QString::fromLatin1(request.method);
    const QByteArray path = request.path.startsWith(kPrefix) ? request.path.mid(kPrefix.size()) : request.path;
    entry.path = QString::fromUtf8(path);
    entry.status = status;
    if (request.contentLength) entry.contentLength = qint64(*request.contentLength);
    audit_.append(std::move(entry));
}

void AgentApiServer::respond(const std::shared_ptr<HttpResponder>& responder, int status, const json::Object& body,
                             const HttpHeaders& extra) {
    HttpHeaders headers{{"Content-Type", "application/json; charset=utf-8"}};
    headers += extra;
    responder->respond(status, headers, json::writeUtf8(body));
}

void AgentApiServer::handle(std::shared_ptr<HttpResponder> responder) {
    const HttpRequest& request = responder->request();
    // A page in a browser reaches loopback too: only our own host names, and no page origin.
    if (request.headerCount("Host") != 1 || !hostAllowed(request.header("Host")))
        return respond(responder, 403, error("Forbidden host"));
    if (request.hasHeader("Origin")) return respond(responder, 403, error("Origin not allowed"));
    if (request.method == "OPTIONS") return responder->respond(200, {}, {});

    const qint64 now = Clock::current().nowMs();
    const bool statusPath = request.path == kPrefix + "/status";
    if (!statusPath) {
        const QString peer = request.peer.toString();
        auto found = failedAuth_.find(peer);
        if (found == failedAuth_.end())
            found = failedAuth_.emplace(peer, AgentApiRateLimiter(limits_.failedAuthPerMinutePerPeer, 60'000)).first;
        AgentApiRateLimiter& failures = found->second;
        // Only failures are slowed: every local process shares the loopback address, so a
        // limiter standing before the token let any of them lock the real client out. The
        // comparison takes constant time, and 64 hex digits leave nothing to guess.
        if (request.headerCount("Authorization") != 1 || !tokenMatches(request.header("Authorization"))) {
            if (failures.full(now)) {
                const int retry = failures.retryAfterSeconds(now);
                json::Object body = error("Too Many Requests");
                body["retryAfter"] = retry;
                return respond(responder, 429, body, {{"Retry-After", QByteArray::number(retry)}});
            }
            failures.record(now);
            return respond(responder, 401, error("Unauthorized"));
        }
    }

    const bool write = isWriteMethod(request.method);
    AgentApiRateLimiter& limiter = write ? writes_ : reads_;
    if (!limiter.allow(now)) {
        const int retry = limiter.retryAfterSeconds(now);
        json::Object body = error("Too Many Requests");
        body["retryAfter"] = retry;
        if (!statusPath) recordAudit(request, 429);
        return respond(responder, 429, body, {{"Retry-After", QByteArray::number(retry)}});
    }

    if (write) {
        const qint64 limit =
            request.path.endsWith("/batch") || request.path.contains("/resources") ? maxBatchSize : maxRequestSize;
        if (request.contentLength && *request.contentLength > quint64(limit)) {
            json::Object body = error("Payload Too Large");
            body["maxBytes"] = limit;
            // The body stays unread; the connection cannot carry another request after it.
            responder->closeAfter();
            if (!statusPath) recordAudit(request, 413);
            return respond(responder, 413, body);
        }
    }

    // Streamable HTTP's GET (a server stream) and DELETE (session end) are not offered.
    if (request.path == kPrefix + "/mcp" && (request.method == "GET" || request.method == "DELETE")) {
        recordAudit(request, 405);
        return respond(responder, 405, error("Method Not Allowed"), {{"Allow", "POST"}});
    }

    const QString path = QString::fromLatin1(request.path);
    if (routes_.empty()) buildRoutes();
    for (const Route& route : routes_) {
        if (route.method != request.method) continue;
        const QRegularExpressionMatch m = route.pattern.match(path);
        if (!m.hasMatch()) continue;
        if (!route.slot) return respond(responder, 200, statusDocument());
        AgentApiParams params;
        for (int i = 0; i < route.names.size(); ++i) {
            const std::optional<QString> value =
                decodeUtf8(QByteArray::fromPercentEncoding(m.captured(i + 1).toLatin1()));
            if (!value) {
                recordAudit(request, 400);
                return respond(responder, 400, error("Bad Request"));
            }
            params.insert(route.names[i], *value);
        }
        dispatch(responder, route, std::move(params));
        return;
    }
    if (!statusPath) recordAudit(request, 404);
    respond(responder, 404, error("Not found"));
}

QCoro::Task<void> AgentApiServer::dispatch(std::shared_ptr<HttpResponder> responder, Route route,
                                           AgentApiParams params) {
    const QString what = QString::fromLatin1(responder->request().method) + QLatin1Char(' ') +
                         QString::fromLatin1(responder->request().path);
    const QPointer<AgentApiServer> self(this);
    const HttpRequest& request = responder->request();
    int ticket = 0;
    try {
        const size_t slot = size_t(*route.slot);
        if (route.stream) {
            const AgentApiStreamHandler handler = streams_[slot];
            if (!handler) {
                recordAudit(responder->request(), 501);
                respond(responder, 501, error("Not implemented"));
                co_return;
            }
            co_await handler(responder, params);
            co_return;
        }
        const AgentApiHandler handler = plain_[slot];
        json::Object answer;
        if (!handler) {
            answer = error("Not implemented");
            answer["status"] = 501;
        } else {
            // A route family writes its own entry with the note and action: then the plain one
            // would show the call twice.
            ticket = audit_.openRequest(QString::fromLatin1(request.method), auditPath(request));
            answer = co_await raceTimeout(handler, responder, params, limits_.handlerTimeoutMs, what);
        }
        int status = 200;
        if (const json::Value* s = answer.if_contains("status")) {
            if (!s->is_int64()) throw TypeError(QStringLiteral("The handler's status is not an integer"));
            status = int(s->as_int64());
            answer.erase("status");
        }
        if (!self) co_return;
        const bool routeAudited = ticket != 0 && audit_.closeRequest(ticket);
        if (!routeAudited) recordAudit(request, status);
        respond(responder, status, answer);
    } catch (const AgentApiRequestError& e) {
        if (self && ticket != 0) audit_.closeRequest(ticket);
        if (responder->hasStarted()) {
            responder->end();
        } else if (self) {
            recordAudit(responder->request(), e.status());
            respond(responder, e.status(), json::Object{{"error", json::str(e.message())}});
        }
    } catch (const std::exception& e) {
        if (self && ticket != 0) audit_.closeRequest(ticket);
        // The text goes to the log only: it may name files or data of the vault.
        log::error(kServerTag, QStringLiteral("EXCEPTION for %1: %2").arg(what, errorText(e)));
        if (responder->hasStarted()) {
            log::error(kServerTag, QStringLiteral("Could not send error response (already started)"));
            responder->end();
        } else if (self) {
            recordAudit(responder->request(), 500);
            respond(responder, 500, error("Internal server error"));
        }
    }
}

}  // namespace skerrow
