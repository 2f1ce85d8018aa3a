// The Agent API's HTTP server fed raw bytes over a real loopback connection: request lines,
// headers, sized and chunked bodies, pipelined requests, the Host, Origin and token checks and
// the limiters in front of the route table. Every route's handler reads its body as a route
// does and answers with its size. "{PORT}" in the input becomes the server's port (the Host
// check needs it). Whatever arrives, the server answers only with HTTP/1.1 responses, and no
// sanitizer, leak or exception ends the run.

#include "fuzz_support.h"

#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "platform/http/http_responder.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <cstdio>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

const QByteArray kToken(64, 'a');

AgentApiServer& server() {
    static AgentApiServer* s = [] {
        auto* server = new AgentApiServer();
        AgentApiServer::Limits limits;
        // The limiters are fuzzed too, but a run must not be refused for ever after a minute.
        limits.writesPerMinute = 1'000'000;
        limits.readsPerMinute = 1'000'000;
        limits.failedAuthPerMinutePerPeer = 1'000'000;
        server->setLimits(limits);
        for (int i = 0; i < kAgentApiSlotCount; ++i) {
            const auto slot = AgentApiSlot(i);
            server->setHandler(slot, [](std::shared_ptr<HttpResponder> request, AgentApiParams params) -> QCoro::Task<json::Object> {
                const QByteArray body = co_await request->readBody(AgentApiServer::maxRequestSize);
                json::Object answer;
                answer["status"] = 200;
                answer["bytes"] = body.size();
                answer["params"] = qint64(params.size());
                co_return answer;
            });
        }
        AgentApiConfig config;
        config.port = 0;
        config.token = QString::fromLatin1(kToken);
        server->start(config);
        if (!server->isRunning()) fail("the server does not listen");
        return server;
    }();
    return *s;
}

QByteArray request(const QByteArray& head, const QByteArray& body = {}) {
    return head + "\r\nHost: 127.0.0.1:{PORT}\r\nAuthorization: Bearer " + kToken + "\r\n" +
           (body.isEmpty() ? QByteArray() : "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n") +
           "\r\n" + body;
}

void writeSeeds(const QString& folder) {
    writeSeed(folder, request("GET /api/v1/notes?limit=5&offset=0 HTTP/1.1"));
    writeSeed(folder, request("GET /api/v1/notes/abc/backlinks HTTP/1.1") + request("GET /api/v1/tags HTTP/1.1"));
    writeSeed(folder, request("POST /api/v1/notes HTTP/1.1", R"({"title":"T","content":"# Hi"})"));
    writeSeed(folder, request("PATCH /api/v1/notes/n1 HTTP/1.1", R"({"title":"U"})") + request("DELETE /api/v1/notes/n1 HTTP/1.1"));
    writeSeed(folder, "POST /api/v1/batch HTTP/1.1\r\nHost: localhost:{PORT}\r\nAuthorization: Bearer " + kToken +
                          "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"ops\r\n4;ext=1\r\n\":[]\r\n1\r\n}\r\n0\r\nTrailer: x\r\n\r\n" +
                          request("GET /api/v1/reminders HTTP/1.1"));
    writeSeed(folder, request("POST /api/v1/mcp HTTP/1.1", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    writeSeed(folder, "GET /api/v1/notes HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\nOrigin: https://evil.example\r\n\r\n");
    writeSeed(folder, "GET /api/v1/notes HTTP/1.1\r\nHost: attacker.example\r\nAuthorization: Bearer wrong\r\n\r\n");
    writeSeed(folder, "POST /api/v1/notes HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\nContent-Length: 99999999999\r\n\r\nx");
    writeSeed(folder, "GET /api/v1/status HTTP/1.0\r\nHost: 127.0.0.1:{PORT}\r\nConnection: keep-alive\r\n\r\n");
    writeSeed(folder, "BREW /../../etc/passwd HTTP/9.9\r\n\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = bytesOf(data, size);
    bytes.replace("{PORT}", QByteArray::number(server().port()));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server().port());
    if (!client.waitForConnected(5000)) fail("cannot reach the server");
    client.write(bytes);
    QByteArray answer;
    // Until the server closes, or nothing more comes: a request left open is the server's to
    // time out, which is not what is fuzzed here.
    for (int quiet = 0; quiet < 25 && client.state() == QAbstractSocket::ConnectedState;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        client.waitForReadyRead(2);
        const QByteArray more = client.readAll();
        if (more.isEmpty() && client.bytesToWrite() == 0) ++quiet;
        else quiet = 0;
        answer += more;
    }
    answer += client.readAll();
    client.abort();
    settle();
    static const bool show = qEnvironmentVariableIsSet("SKERROW_FUZZ_VERBOSE");
    if (show) std::fprintf(stderr, "%s\n", answer.constData());
    if (!answer.isEmpty()) check(answer.startsWith("HTTP/1.1 "), "the server answers with an HTTP/1.1 response");
    return 0;
}
