// The MCP door of the Agent API as a client meets it: JSON-RPC messages posted one after the
// other over a real loopback connection to the real endpoint, whose tools work on a real vault
// session (the prepared vault, opened afresh every few hundred inputs). The input is up to eight
// request bodies separated by NUL bytes ("{NOTE}" and "{NOTE2}" become ids of the vault's
// notes): initialize, notifications, tools/list, tools/call with any params, batches, bodies
// that are not JSON. Every answer must be what a client can read: HTTP 200 with one JSON-RPC 2.0
// envelope echoing the request's id (204 for a notification, 413 for a body over the limit), a
// tool's result one text that is JSON, and no tool failing as an internal error. No sanitizer
// report, leak or exception ends the run.

#include "fuzz_support.h"

#include "config/app_settings.h"
#include "services/agent_api/controller/agent_api_controller.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/mcp/mcp_tool_catalogue.h"
#include "main/agent_api_note_store.h"
#include "services/session/vault_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <cstdio>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

// The member as text, empty when it is missing or not a string.
QString textMember(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

const QByteArray kToken(64, 'm');
constexpr int kInputsPerVault = 300;
constexpr int kMaxBodies = 8;

QCoro::Task<void> noRescan() { co_return; }

AgentApiServer& server() {
    static AgentApiServer* s = [] {
        auto* server = new AgentApiServer();
        AgentApiServer::Limits limits;
        limits.writesPerMinute = 1'000'000;
        limits.readsPerMinute = 1'000'000;
        limits.failedAuthPerMinutePerPeer = 1'000'000;
        server->setLimits(limits);
        AgentApiConfig config;
        config.port = 0;
        config.token = QString::fromLatin1(kToken);
        server->start(config);
        if (!server->isRunning()) fail("the server does not listen");
        return server;
    }();
    return *s;
}

// The open vault behind the endpoint, with every permission granted.
struct World {
    std::shared_ptr<VaultSession> session;
    std::unique_ptr<AgentApiController> controller;
    int inputs = 0;
};

World& world() {
    static World w;
    return w;
}

void openWorld() {
    World& w = world();
    w.controller.reset();
    closeSession(w.session);
    const QString vault = freshVault();
    w.session = openSession(vault);
    AgentApiController::Host host;
    host.getSettings = [] {
        AppSettings s;
        s.aiAgentApiConsentGiven = true;
        s.aiAgentApiAllowRead = true;
        s.aiAgentApiAllowCreate = true;
        s.aiAgentApiAllowModify = true;
        s.aiAgentApiAllowDelete = true;
        return s;
    };
    w.controller = std::make_unique<AgentApiController>(server(), host, vault);
    const std::weak_ptr<VaultSession> weak = w.session;
    auto store = [weak] { return agentApiNoteStore(weak, [](QString) {}, [] { return noRescan(); }); };
    w.controller->setNoteStore(store());
    w.controller->setMcpDoor(McpDoor{store()});
    w.controller->registerHandlers();
    w.inputs = 0;
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// One POST over its own connection; the answer once its Content-Length has come, or what came
// before the server closed.
std::optional<Answer> post(const QByteArray& body) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server().port());
    if (!client.waitForConnected(5000)) fail("cannot reach the server");
    client.write("POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server().port()) +
                 "\r\nAuthorization: Bearer " + kToken + "\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        client.waitForReadyRead(1);
        got += client.readAll();
        const qsizetype headEnd = got.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QList<QByteArray> lines = got.left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            if (!lines.value(0).startsWith("HTTP/1.1 ") || first.size() < 2) fail("the server answers with an HTTP/1.1 response");
            qsizetype length = -1;
            for (const QByteArray& line : lines) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
            }
            const int status = first[1].toInt();
            if (length < 0 && (status == 204 || client.state() != QAbstractSocket::ConnectedState))
                return Answer{status, got.mid(headEnd + 4)};
            if (length >= 0 && got.size() - headEnd - 4 >= length) return Answer{status, got.mid(headEnd + 4, length)};
        }
        if (client.state() != QAbstractSocket::ConnectedState && got.isEmpty()) return std::nullopt;
    }
    fail("the endpoint gave no whole answer within 20 seconds");
}

// The request's id when the body is one JSON-RPC object that holds one; none otherwise.
struct Sent {
    bool object = false;
    bool notification = false;
    std::optional<json::Value> id;
    QString method;
};

Sent readSent(const QByteArray& body) {
    Sent s;
    try {
        const json::Value v = json::parseUtf8(body);
        if (!v.is_object()) return s;
        s.object = true;
        const json::Object& o = v.get_object();
        if (const json::Value* id = o.if_contains("id")) s.id = *id;
        s.notification = !o.contains("id");
        if (const json::Value* m = o.if_contains("method"); m && m->is_string()) s.method = json::toQString(m->get_string());
    } catch (const std::exception&) {
    }
    return s;
}

void checkAnswer(const QByteArray& body, const Answer& a) {
    static const bool show = qEnvironmentVariableIsSet("SKERROW_FUZZ_VERBOSE");
    if (show) std::fprintf(stderr, "%d %s\n", a.status, a.body.left(400).constData());
    if (a.status == 413) return;
    const Sent sent = readSent(body);
    if (a.status == 204) {
        check(sent.notification, "only a notification is answered without a body");
        return;
    }
    check(a.status == 200, "the endpoint answers 200 (204 for a notification)");
    json::Value answer;
    try {
        answer = json::parseUtf8(a.body);
    } catch (const std::exception&) {
        fail("the answer is JSON");
    }
    check(answer.is_object(), "the answer is one JSON-RPC object");
    const json::Object& o = answer.get_object();
    check(textMember(o, "jsonrpc") == QLatin1String("2.0"), "the answer says jsonrpc 2.0");
    const json::Value* id = o.if_contains("id");
    check(id != nullptr, "the answer carries an id");
    if (sent.id) check(sameJson(*id, *sent.id), "the answer echoes the request's id");
    const json::Value* result = o.if_contains("result");
    const json::Value* error = o.if_contains("error");
    check((result != nullptr) != (error != nullptr), "the answer holds a result or an error");
    if (error) {
        check(error->is_object() && error->get_object().if_contains("code") && error->get_object().at("code").is_int64() &&
                  error->get_object().if_contains("message") && error->get_object().at("message").is_string(),
              "an error has a number and a message");
        return;
    }
    if (sent.method != QLatin1String("tools/call")) return;
    check(result->is_object(), "a tool's result is an object");
    const json::Value* content = result->get_object().if_contains("content");
    check(content && content->is_array() && content->get_array().size() == 1, "a tool's result holds one content item");
    const json::Value& item = content->get_array()[0];
    check(item.is_object() && textMember(item.get_object(), "type") == QLatin1String("text"), "the content item is text");
    check(item.get_object().if_contains("text") && item.get_object().at("text").is_string(), "the content item holds a text");
    const QString text = textMember(item.get_object(), "text");
    json::Value inner;
    try {
        inner = json::parse(text);
    } catch (const std::exception&) {
        fail("a tool's text is JSON");
    }
    // A tool that fails for a reason the code did not mean gives this text, the one an I/O
    // failure gives too, which no input makes on a working vault.
    if (inner.is_object() && textMember(inner.get_object(), "error") == QLatin1String("Internal server error"))
        fail("a tool failed with an internal error");
}

json::Value sampleFor(const QString& name, const json::Object& schema) {
    const QString type = textMember(schema, "type");
    const QString lower = name.toLower();
    if (const json::Value* e = schema.if_contains("enum"); e && e->is_array() && !e->get_array().empty()) return e->get_array()[0];
    if (lower == QLatin1String("id") || lower.endsWith(QLatin1String("noteid")) || lower.endsWith(QLatin1String("note_id")))
        return "{NOTE}";
    if (lower.endsWith(QLatin1String("ids")) || lower.endsWith(QLatin1String("_ids"))) return json::Array{"{NOTE}", "{NOTE2}"};
    if (type == QLatin1String("integer")) return 3;
    if (type == QLatin1String("number")) return 0.5;
    if (type == QLatin1String("boolean")) return true;
    if (type == QLatin1String("array")) {
        const json::Object* items = json::optObject(schema, "items");
        return json::Array{items ? sampleFor(name, *items) : json::Value("a")};
    }
    if (type == QLatin1String("object")) return json::Object();
    return json::str(QStringLiteral("Plan **bold** [[Groceries]] #work 中文"));
}

QByteArray rpc(const QString& method, const json::Object& params, const json::Value& id = 1) {
    json::Object m{{"jsonrpc", "2.0"}, {"method", json::str(method)}, {"params", params}};
    if (!id.is_null()) m["id"] = id;
    return json::writeUtf8(m);
}

QByteArray joined(const QList<QByteArray>& bodies) { return bodies.join('\0'); }

void writeSeeds(const QString& folder) {
    const QByteArray init = rpc(QStringLiteral("initialize"),
                                json::Object{{"protocolVersion", "2024-11-05"},
                                             {"capabilities", json::Object()},
                                             {"clientInfo", json::Object{{"name", "fuzz"}, {"version", "1"}}}});
    const QByteArray initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    const QByteArray list = rpc(QStringLiteral("tools/list"), {}, 2);
    writeSeed(folder, joined({init, initialized, list}));
    // Every tool with arguments of its schema's types, and once with none.
    int id = 10;
    for (const json::Value& t : mcpToolDefinitions()) {
        const json::Object& tool = t.get_object();
        const QString name = textMember(tool, "name");
        json::Object args;
        if (const json::Object* input = json::optObject(tool, "inputSchema"))
            if (const json::Object* props = json::optObject(*input, "properties"))
                for (const auto& p : *props)
                    if (p.value().is_object()) args[p.key()] = sampleFor(json::toQString(p.key()), p.value().get_object());
        writeSeed(folder, joined({init, rpc(QStringLiteral("tools/call"), json::Object{{"name", json::str(name)}, {"arguments", args}}, ++id)}));
        writeSeed(folder, rpc(QStringLiteral("tools/call"), json::Object{{"name", json::str(name)}}, json::str(QStringLiteral("s%1").arg(id))));
    }
    // Hostile envelopes and params.
    writeSeed(folder, joined({R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"}])",
                              R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"jsonrpc":"1.0","id":1,"method":"ping"})"}));
    writeSeed(folder, joined({R"({"jsonrpc":"2.0","id":{"a":[1,2]},"method":"tools/call","params":{"name":7}})",
                              R"({"jsonrpc":"2.0","id":1.5e300,"method":"tools/call","params":{"name":"create_note","arguments":[]}})",
                              R"({"jsonrpc":"2.0","id":-1,"method":"tools/call","params":[]})"}));
    writeSeed(folder, joined({R"({"jsonrpc":"2.0","id":"x","method":"tools/call","params":{"name":"create_note","arguments":)"
                              R"({"title":"\u0000\ud800","content":"# H\n\n- [ ] t\n\n| a | b |\n|---|---|\n| 1 | 2 |","tags":["a","a",""]}}})",
                              R"({"jsonrpc":"2.0","id":"y","method":"tools/call","params":{"name":"search_notes","arguments":{"query":"","limit":-5}}})",
                              R"({"jsonrpc":"2.0","id":"z","method":"tools/call","params":{"name":"get_note","arguments":{"id":"../../mk.json"}}})",
                              R"({"jsonrpc":"2.0","id":"w","method":"tools/call","params":{"name":"update_note","arguments":{"id":"{NOTE}","content":"[[{NOTE2}]] $x$ ```"}}})"}));
    writeSeed(folder, joined({"{\"jsonrpc\":\"2.0\",", "\xff\xfe{}", "", "null", "[]", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"nope\"}"}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    server();
    openWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (++world().inputs > kInputsPerVault) openWorld();
    QByteArray bytes = bytesOf(data, size);
    const QStringList& ids = prepared().noteIds;
    bytes.replace("{NOTE}", ids.value(0).toUtf8()).replace("{NOTE2}", ids.value(1).toUtf8());
    const QList<QByteArray> bodies = bytes.split('\0');
    for (int i = 0; i < bodies.size() && i < kMaxBodies; ++i) {
        const std::optional<Answer> a = post(bodies[i]);
        if (!a) fail("the endpoint closed without an answer");
        checkAnswer(bodies[i], *a);
    }
    settle();
    return 0;
}
