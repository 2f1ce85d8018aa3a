// The Agent API's request pipeline on a real loopback socket: one table of request -> status
// and body (Host and Origin refusals, the token, routes, the declared size, handler answers),
// then the limiters, the time-out on the clock facility, start and stop, the audit ring, the
// gates and permissions, and the body reader.

#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/controller/agent_api_controller.h"
#include "services/agent_api/routes/route_common.h"

#include "raw_http_client.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <gtest/gtest.h>
#include <QTimer>

using namespace skerrow;
using test::Answer;
using test::Client;
using test::settle;

namespace {

const QString kToken = QString(64, QLatin1Char('7'));

json::Object parsed(const Answer& a) {
    if (a.body.isEmpty()) return {};
    return json::parseUtf8(a.body).as_object();
}

class AgentApiServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.aiAgentApiConsentGiven = true;
        startWith(kToken);
        AgentApiController::installClosed(server_);
    }
    void startWith(const QString& token) {
        AgentApiConfig config;
        config.port = 0;
        config.token = token;
        server_.start(config);
        ASSERT_TRUE(server_.isRunning());
    }
    void openVault(const QString& path = QStringLiteral("/home/u/Vaults/Work")) {
        AgentApiController::Host host;
        host.getSettings = [this] { return settings_; };
        controller_ = std::make_unique<AgentApiController>(server_, host, path);
        controller_->registerHandlers();
    }
    // Outlives the server: the connections' timers run on it.
    ManualClock& manualClock() { return *manual_.emplace().operator->(); }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server_.port()); }
    QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& extra = {},
                       bool auth = true) const {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: " + host() + "\r\n";
        if (auth) r += "Authorization: Bearer " + kToken.toUtf8() + "\r\n";
        return r + extra + "\r\n";
    }
    Answer send(const QByteArray& bytes) {
        Client client(server_.port());
        client.send(bytes);
        const std::optional<Answer> a = client.answer();
        EXPECT_TRUE(a);
        return a.value_or(Answer{});
    }

    std::optional<ScopedManualClock> manual_;
    AppSettings settings_;
    AgentApiServer server_;
    std::unique_ptr<AgentApiController> controller_;
};

QCoro::Task<json::Object> echoParams(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    json::Object o;
    for (auto it = params.cbegin(); it != params.cend(); ++it) o[it.key().toStdString()] = json::str(it.value());
    co_return o;
}

QCoro::Task<json::Object> conflict(std::shared_ptr<HttpResponder>, AgentApiParams) {
    co_return json::Object{{"error", "Note changed"}, {"status", 409}};
}

QCoro::Task<json::Object> waitFor(Completion<json::Object> answer, bool* ran) {
    *ran = true;
    json::Object late = co_await answer;
    co_return late;
}

// Answers on a later turn of the event loop, with what it was given.
QCoro::Task<json::Object> echoLater(std::shared_ptr<HttpResponder> responder, AgentApiParams params) {
    Completion<void> turn;
    QTimer::singleShot(0, [turn]() mutable { turn.complete(); });
    co_await turn;
    co_return json::Object{{"id", json::str(params.value(QStringLiteral("id")))},
                           {"path", json::str(QString::fromLatin1(responder->request().path))}};
}

QCoro::Task<json::Object> throwsWithSecret(std::shared_ptr<HttpResponder>, AgentApiParams) {
    throw IoError(QStringLiteral("cannot read /home/u/Vaults/Work/secret-plans.enc"));
    co_return json::Object{};
}

}  // namespace

TEST_F(AgentApiServerTest, PipelineAnswersEachRequestAsItShould) {
    openVault();
    server_.setHandler(AgentApiSlot::getNote, controller_->gated(echoParams));
    server_.setHandler(AgentApiSlot::getBacklinks, conflict);
    server_.setHandler(AgentApiSlot::getTags, throwsWithSecret);
    const QByteArray port = QByteArray::number(server_.port());
    const QByteArray bareHost = "GET /api/v1/status HTTP/1.1\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
        QByteArray body;  // the whole body as sent
    };
    const Case cases[] = {
        {"status without token", request("GET", "/api/v1/status", {}, false), 200, {}},
        {"options without token", request("OPTIONS", "/api/v1/notes", {}, false), 200, ""},
        {"post to status without token", request("POST", "/api/v1/status", {}, false), 404, R"({"error":"Not found"})"},
        {"unknown path without token", request("GET", "/api/v1/nope", {}, false), 401, R"({"error":"Unauthorized"})"},
        {"lower-case scheme",
         "GET /api/v1/notes HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: bearer " + kToken.toUtf8() + "\r\n\r\n",
         401, R"({"error":"Unauthorized"})"},
        {"wrong token of the same length",
         "GET /api/v1/notes HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + QByteArray(64, '8') +
             "\r\n\r\n",
         401, R"({"error":"Unauthorized"})"},
        {"token with one more character",
         "GET /api/v1/notes HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + kToken.toUtf8() + "7\r\n\r\n",
         401, R"({"error":"Unauthorized"})"},
        {"two authorization headers", request("GET", "/api/v1/notes", "Authorization: Bearer x\r\n"), 401,
         R"({"error":"Unauthorized"})"},
        {"foreign host", "GET /api/v1/status HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", 403,
         R"({"error":"Forbidden host"})"},
        {"loopback name on another port", "GET /api/v1/status HTTP/1.1\r\nHost: localhost:1\r\n\r\n", 403,
         R"({"error":"Forbidden host"})"},
        {"no host", bareHost + "\r\n", 403, R"({"error":"Forbidden host"})"},
        {"localhost", "GET /api/v1/status HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", 200, {}},
        {"an origin", request("GET", "/api/v1/notes", "Origin: http://evil.example\r\n"), 403,
         R"({"error":"Origin not allowed"})"},
        {"a preflight with an origin", request("OPTIONS", "/api/v1/notes", "Origin: http://evil.example\r\n", false),
         403, R"({"error":"Origin not allowed"})"},
        {"put", request("PUT", "/api/v1/notes"), 404, R"({"error":"Not found"})"},
        {"oversize note", request("POST", "/api/v1/notes", "Content-Length: 8388609\r\n"), 413,
         R"({"error":"Payload Too Large","maxBytes":8388608})"},
        {"same size to batch passes", request("POST", "/api/v1/batch", "Content-Length: 8388609\r\n"), 501,
         R"({"error":"Not implemented"})"},
        {"same size to resources passes", request("POST", "/api/v1/notes/n1/resources", "Content-Length: 8388609\r\n"),
         501, R"({"error":"Not implemented"})"},
        {"oversize batch", request("POST", "/api/v1/batch", "Content-Length: 52428801\r\n"), 413,
         R"({"error":"Payload Too Large","maxBytes":52428800})"},
        {"decoded id", request("GET", "/api/v1/notes/a%20b"), 200, R"({"id":"a b"})"},
        {"plus stays", request("GET", "/api/v1/notes/a+b"), 200, R"({"id":"a+b"})"},
        {"id not UTF-8", request("GET", "/api/v1/notes/%FF"), 400, R"({"error":"Bad Request"})"},
        {"two more segments", request("GET", "/api/v1/notes/a/b/c"), 404, R"({"error":"Not found"})"},
        {"handler status", request("GET", "/api/v1/notes/a/backlinks"), 409, R"({"error":"Note changed"})"},
        {"handler error text stays inside", request("GET", "/api/v1/tags"), 500,
         R"({"error":"Internal server error"})"},
        {"gated route not built", request("GET", "/api/v1/reminders"), 501, R"({"error":"Not implemented"})"},
        {"stream route not built", request("POST", "/api/v1/mcp"), 501, R"({"error":"Not implemented"})"},
    };
    for (const Case& c : cases) {
        const Answer a = send(c.bytes);
        EXPECT_EQ(a.status, c.status) << c.name;
        if (!c.body.isNull()) {
            EXPECT_EQ(a.body, c.body) << c.name;
        }
        for (const auto& [name, value] : a.headers)
            EXPECT_FALSE(name.startsWith("Access-Control")) << c.name << ": " << name.toStdString();
    }
    const json::Object status = parsed(send(request("GET", "/api/v1/status", {}, false)));
    EXPECT_EQ(status.at("server_status"), "ok");
    EXPECT_EQ(status.at("endpoints").as_array().size(), 22u);
    // The refused bodies were never read.
    EXPECT_EQ(server_.bodyBytesRead(), 0);
}

TEST_F(AgentApiServerTest, GatesAnswerInTheirOrderAndWithoutAVaultTheRoutesAnswer503) {
    EXPECT_EQ(send(request("GET", "/api/v1/notes")).status, 503);
    EXPECT_EQ(send(request("GET", "/api/v1/events")).body, R"({"error":"Vault not unlocked"})");
    struct Case {
        const char* name;
        bool consent;
        bool paused;
        QStringList disabled;
        QByteArray body;
    };
    const Case cases[] = {
        {"no consent, whatever else",
         false,
         true,
         {QStringLiteral("/home/u/vaults/work")},
         R"({"error":"consent_required"})"},
        {"paused before disabled", true, true, {QStringLiteral("/home/u/vaults/work")}, R"({"error":"ai_paused"})"},
        {"disabled by case", true, false, {QStringLiteral("/HOME/U/VAULTS/WORK")}, R"({"error":"vault_ai_disabled"})"},
        {"disabled by backslashes",
         true,
         false,
         {QStringLiteral("\\home\\u\\Vaults\\Work")},
         R"({"error":"vault_ai_disabled"})"},
        {"another vault disabled",
         true,
         false,
         {QStringLiteral("/home/u/Vaults/Other")},
         R"({"error":"Not implemented"})"},
    };
    openVault(QStringLiteral("/home/u/Vaults/Work"));
    for (const Case& c : cases) {
        settings_.aiAgentApiConsentGiven = c.consent;
        settings_.aiAgentApiPaused = c.paused;
        settings_.aiAgentApiDisabledVaults = c.disabled;
        for (const QByteArray& bytes : {request("GET", "/api/v1/notes"), request("DELETE", "/api/v1/tags/t1"),
                                        request("POST", "/api/v1/ai/chat")})
            EXPECT_EQ(send(bytes).body, c.body) << c.name << " " << bytes.left(20).toStdString();
    }
    controller_.reset();
    EXPECT_EQ(send(request("GET", "/api/v1/notes")).status, 503);
}

TEST_F(AgentApiServerTest, PermissionChecksFollowTheSettingsOfTheMoment) {
    openVault();
    struct Case {
        bool AppSettings::*field;
        std::function<std::optional<json::Object>()> check;
        const char* error;
    };
    const Case cases[] = {
        {&AppSettings::aiAgentApiAllowRead, [&] { return controller_->checkReadPermission(); },
         "Read permission denied"},
        {&AppSettings::aiAgentApiAllowCreate, [&] { return controller_->checkCreatePermission(); },
         "Create permission denied"},
        {&AppSettings::aiAgentApiAllowModify, [&] { return controller_->checkModifyPermission(); },
         "Modify permission denied"},
        {&AppSettings::aiAgentApiAllowDelete, [&] { return controller_->checkDeletePermission(); },
         "Delete permission denied"},
    };
    // Deletion is off by default, the rest on.
    EXPECT_EQ(controller_->checkDeletePermission()->at("error"), "Delete permission denied");
    EXPECT_FALSE(controller_->checkReadPermission());
    for (const Case& c : cases) {
        settings_.*c.field = true;
        EXPECT_FALSE(c.check()) << c.error;
        settings_.*c.field = false;
        const std::optional<json::Object> refused = c.check();
        ASSERT_TRUE(refused) << c.error;
        EXPECT_EQ(refused->at("error"), c.error);
        EXPECT_EQ(refused->at("status"), 403);
    }
}

TEST_F(AgentApiServerTest, The61stWriteInAMinuteIs429WhileReadsGoOn) {
    ManualClock& clock = manualClock();
    openVault();
    // A connection each: moving the clock on closes idle ones.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(send(request("POST", "/api/v1/tags/ensure")).status, 501) << i;
    clock.advance(29'000);
    const Answer refused = send(request("POST", "/api/v1/notes"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("Retry-After"), "31");
    EXPECT_EQ(parsed(refused).at("retryAfter"), 31);
    EXPECT_EQ(send(request("GET", "/api/v1/notes")).status, 501);
    clock.advance(31'001);
    EXPECT_EQ(send(request("POST", "/api/v1/notes")).status, 501);
}

TEST_F(AgentApiServerTest, AFailedAuthFloodSlowsOnlyFailuresAndNeverTheRightToken) {
    ManualClock& clock = manualClock();
    openVault();
    controller_->setMcpDoor(McpDoor{});
    controller_->registerHandlers();
    server_.setHandler(AgentApiSlot::listNotes, controller_->gated(echoParams));
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray mcpFraming =
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(ping.size()) + "\r\n";
    const QByteArray wrongToken = "GET /api/v1/notes HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " +
                                  QByteArray(64, '0') + "\r\n\r\n";
    // Any local process (every one is 127.0.0.1): no token at all, thirty times.
    Client client(server_.port());
    for (int i = 0; i < 30; ++i) {
        client.send(request("GET", "/api/v1/notes", {}, false));
        const auto a = client.answer();
        ASSERT_TRUE(a) << i;
        ASSERT_EQ(a->status, 401) << i;
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    const Case cases[] = {
        {"another failure waits", request("GET", "/api/v1/notes", {}, false), 429},
        {"a wrong token waits", wrongToken, 429},
        {"the right token over REST", request("GET", "/api/v1/notes"), 200},
        {"the right token over MCP", request("POST", "/api/v1/mcp", mcpFraming) + ping, 200},
        {"the status route", request("GET", "/api/v1/status", {}, false), 200},
    };
    // The flood keeps going while the client works: the client is never locked out.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            const Answer a = send(c.bytes);
            EXPECT_EQ(a.status, c.status) << c.name << " round " << round;
            if (c.status == 429) {
                EXPECT_EQ(a.header("Retry-After"), "60") << c.name;
            }
        }
    const Answer pong = send(request("POST", "/api/v1/mcp", mcpFraming) + ping);
    EXPECT_EQ(parsed(pong).at("result"), json::Object()) << pong.body.constData();
    // A minute after the flood, failures are heard as failures again.
    clock.advance(60'001);
    EXPECT_EQ(send(request("GET", "/api/v1/notes", {}, false)).status, 401);
}

TEST_F(AgentApiServerTest, AHandlerPastSixtySecondsAnswers504AndItsLateResultIsDropped) {
    ManualClock& clock = manualClock();
    openVault();
    Completion<json::Object> never;
    bool ran = false;
    server_.setHandler(AgentApiSlot::search,
                       [never, &ran](std::shared_ptr<HttpResponder>, AgentApiParams) { return waitFor(never, &ran); });
    Client client(server_.port());
    client.send(request("GET", "/api/v1/search?q=x"));
    ASSERT_TRUE(settle([&] { return ran; }));
    clock.advance(59'999);
    test::drain(20);
    EXPECT_TRUE(client.buffer.isEmpty() && client.socket.bytesAvailable() == 0);
    clock.advance(1);
    const auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 504);
    EXPECT_EQ(a->body, R"({"error":"Request timed out"})");
    never.complete(json::Object{{"late", true}});
    client.send(request("GET", "/api/v1/status", {}, false));
    const auto next = client.answer();
    EXPECT_TRUE(next);
    EXPECT_EQ(next.value_or(Answer{}).status, 200);
}

TEST_F(AgentApiServerTest, HandlersThatAnswerLaterKeepTheirRequestAndParameters) {
    openVault();
    server_.setHandler(AgentApiSlot::getNote, controller_->gated(echoLater));
    AgentApiServer::Limits limits;
    limits.readsPerMinute = 1'000'000;
    server_.setLimits(limits);
    // Pipelined, each answered on a later turn: in order, each with its own parameters.
    for (int round = 0; round < 20; ++round) {
        Client client(server_.port());
        QByteArray pipelined;
        for (int i = 0; i < 100; ++i) pipelined += request("GET", "/api/v1/notes/n-" + QByteArray::number(i));
        client.send(pipelined);
        for (int i = 0; i < 100; ++i) {
            const std::optional<Answer> a = client.answer();
            ASSERT_TRUE(a) << "round " << round << " request " << i;
            ASSERT_EQ(a->status, 200);
            ASSERT_EQ(a->body, R"({"id":"n-)" + QByteArray::number(i) + R"(","path":"/api/v1/notes/n-)" +
                                   QByteArray::number(i) + R"("})");
        }
    }
}

TEST_F(AgentApiServerTest, ARestartServesTheNewTokenAndASecondStartKeepsTheFirst) {
    openVault();
    const quint16 first = server_.port();
    AgentApiConfig other;
    other.port = 0;
    other.token = QString(64, QLatin1Char('9'));
    server_.start(other);
    EXPECT_EQ(server_.port(), first);
    EXPECT_EQ(server_.config()->token, kToken);
    server_.stop();
    EXPECT_FALSE(server_.isRunning());
    server_.start(other);
    EXPECT_EQ(send(request("GET", "/api/v1/notes")).status, 401);
    const Answer fresh = send("GET /api/v1/notes HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " +
                              other.token.toUtf8() + "\r\n\r\n");
    EXPECT_EQ(fresh.status, 501);
}

TEST_F(AgentApiServerTest, AllowRemoteWithoutATlsIdentityStaysOnLoopback) {
    server_.stop();
    AgentApiConfig config;
    config.port = 0;
    config.token = kToken;
    config.allowRemote = true;
    server_.start(config);
    EXPECT_FALSE(server_.servesNetwork());
    EXPECT_EQ(send(request("GET", "/api/v1/status", {}, false)).status, 200);
}

TEST_F(AgentApiServerTest, TheAuditRingKeepsTheLast1000AcrossControllersAndRestarts) {
    openVault();
    send(request("GET", "/api/v1/notes"));
    controller_.reset();
    openVault();
    server_.stop();
    startWith(kToken);
    send(request("DELETE", "/api/v1/notes/n%201", "Content-Length: 0\r\n"));
    const QList<AuditLogEntry> entries = server_.audit().entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].path, "/notes");
    EXPECT_EQ(entries[0].status, 501);
    EXPECT_EQ(entries[1].method, "DELETE");
    EXPECT_EQ(entries[1].path, "/notes/n%201");
    for (int i = 0; i < 1000; ++i) controller_->logAudit(QStringLiteral("GET"), QStringLiteral("/n%1").arg(i), 200);
    const QList<AuditLogEntry> full = server_.audit().entries();
    ASSERT_EQ(full.size(), 1000);
    EXPECT_EQ(full.front().path, "/n0");
    EXPECT_EQ(full.back().path, "/n999");
}

// The controller's own entry and a route's are one form: the same call stored as the same JSON,
// members in the order the stored log has always had.
TEST_F(AgentApiServerTest, TheControllersAndARoutesAuditEntriesAreStoredAlike) {
    openVault();
    manual_.emplace(1'700'000'000'123);
    controller_->logAudit(QStringLiteral("POST"), QStringLiteral("/notes"), 201, 12, QStringLiteral("n1"),
                          QStringLiteral("create_note"));
    agentapi::audit(&server_, QStringLiteral("POST"), QStringLiteral("/notes"), 201, QStringLiteral("n1"),
                    QStringLiteral("create_note"), 12);
    controller_->logAudit(QStringLiteral("GET"), QStringLiteral("/status"), 200);
    agentapi::audit(&server_, QStringLiteral("GET"), QStringLiteral("/status"), 200);
    const QList<AuditLogEntry> entries = server_.audit().entries();
    ASSERT_EQ(entries.size(), 4);
    const QString ts = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123).toString(Qt::ISODateWithMs);
    const QString full = QStringLiteral(R"({"ts":"%1","method":"POST","path":"/notes","status":201,"contentLength":12,)"
                                        R"("noteId":"n1","action":"create_note"})").arg(ts);
    const QString bare = QStringLiteral(R"({"ts":"%1","method":"GET","path":"/status","status":200})").arg(ts);
    EXPECT_EQ(json::write(entries[0].toJson()), full);
    EXPECT_EQ(json::write(entries[1].toJson()), full);
    EXPECT_EQ(json::write(entries[2].toJson()), bare);
    EXPECT_EQ(json::write(entries[3].toJson()), bare);
}

namespace {

QCoro::Task<json::Object> readInto(std::shared_ptr<HttpResponder> r, qint64 limit) {
    try {
        json::Object body = co_await AgentApiController::readBody(r, limit);
        co_return json::Object{{"read", body}};
    } catch (const std::exception& e) {
        co_return json::Object{{"error", json::str(errorText(e))}, {"status", 400}};
    }
}

}  // namespace

TEST_F(AgentApiServerTest, TheBodyReaderTakesAnObjectUpToItsLimit) {
    openVault();
    qint64 limit = 0;
    server_.setHandler(AgentApiSlot::createNote,
                       [&](std::shared_ptr<HttpResponder> r, AgentApiParams) { return readInto(std::move(r), limit); });
    const QByteArray atLimit = R"({"t":")" + QByteArray(2048 - 8, 'x') + R"("})";
    ASSERT_EQ(atLimit.size(), 2048);
    struct Case {
        const char* name;
        qint64 limit;
        QByteArray body;
        QByteArray framing;  // headers that frame the body
        QByteArray answer;
    };
    const auto length = [](const QByteArray& b) { return "Content-Length: " + QByteArray::number(b.size()) + "\r\n"; };
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
    const QByteArray overChunks = "800\r\n" + atLimit + "\r\n1\r\n \r\n0\r\n\r\n";
    const Case cases[] = {
        {"empty", 2048, "", "Content-Length: 0\r\n", R"({"read":{}})"},
        {"exactly at the limit", 2048, atLimit, length(atLimit), {}},
        {"one byte over, declared", 2048, atLimit + " ", length(atLimit + " "),
         R"j({"error":"Request body exceeds limit (2KB)"})j"},
        {"one byte over, chunked", 2048, overChunks, chunked, R"j({"error":"Request body exceeds limit (2KB)"})j"},
        {"malformed UTF-8", 2048, "{\"t\":\"\xC3\x28\"}", length("{\"t\":\"\xC3\x28\"}"),
         R"({"error":"Request body is not valid UTF-8"})"},
        {"an array", 2048, "[1,2]", length("[1,2]"), R"({"error":"Request body must be a JSON object"})"},
        {"big, on a worker",
         1 << 20,
         R"({"t":")" + QByteArray(300'000, 'y') + R"("})",
         length(R"({"t":")" + QByteArray(300'000, 'y') + R"("})"),
         {}},
    };
    for (const Case& c : cases) {
        limit = c.limit;
        const Answer a = send(request("POST", "/api/v1/notes", c.framing) + c.body);
        if (c.answer.isNull()) {
            EXPECT_EQ(a.status, 200) << c.name;
            EXPECT_TRUE(parsed(a).at("read").as_object().contains("t")) << c.name;
        } else {
            EXPECT_EQ(a.body, c.answer) << c.name;
        }
    }
}
