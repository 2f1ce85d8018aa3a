// The HTTP layer on real loopback sockets: keep-alive and pipelined requests answered in
// order, bodies read only on demand and refused past their limit without being read, streamed
// answers and a peer that leaves them, and the caps on header size, time and connections.

#include "platform/http/http_server.h"

#include "raw_http_client.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace skerrow;
using test::Client;
using test::settle;

namespace {

QByteArray get(const QByteArray& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Answers with its path; "/slow" answers only when the test says so.
struct EchoServer {
    explicit EchoServer(HttpServer::Limits limits = {})
        : server([this](std::shared_ptr<HttpResponder> r) { handle(std::move(r)); }, limits) {
        server.listen(IpAddress::localHost(), 0);
    }
    void handle(std::shared_ptr<HttpResponder> r) {
        ++requests;
        if (r->request().path == "/slow") {
            held = r;
            return;
        }
        if (handler) return handler(r);
        r->respond(200, {{"Content-Type", "text/plain"}}, r->request().method + " " + r->request().target);
    }
    std::function<void(std::shared_ptr<HttpResponder>)> handler;
    std::shared_ptr<HttpResponder> held;
    int requests = 0;
    HttpServer server;
};

QCoro::Task<void> readThenAnswer(std::shared_ptr<HttpResponder> r, qint64 limit) {
    try {
        const QByteArray body = co_await r->readBody(limit);
        r->respond(200, {}, "read " + QByteArray::number(body.size()));
    } catch (const HttpBodyTooLarge&) {
        r->respond(413, {}, "too large");
    } catch (const std::exception& e) {
        r->respond(400, {}, errorText(e).toUtf8());
    }
}

}  // namespace

TEST(HttpServer, KeepsTheConnectionForTheNextRequest) {
    EchoServer echo;
    Client client(echo.server.port());
    client.send(get("/a?x=1"));
    const auto first = client.answer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "GET /a?x=1");
    EXPECT_EQ(first->header("Connection"), "keep-alive");
    client.send(get("/b"));
    const auto second = client.answer();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "GET /b");
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(echo.server.openConnections(), 1);
}

TEST(HttpServer, AnswersPipelinedRequestsInOrderEvenWhenTheFirstIsSlow) {
    EchoServer echo;
    Client client(echo.server.port());
    client.send(get("/slow") + get("/two") + get("/three"));
    ASSERT_TRUE(settle([&] { return echo.held != nullptr; }));
    test::settle([] { return false; }, 50);
    // The later requests wait in the socket until the slow answer is out.
    EXPECT_EQ(echo.requests, 1);
    echo.held->respond(200, {}, "one");
    QList<QByteArray> bodies;
    for (int i = 0; i < 3; ++i) {
        const auto a = client.answer();
        ASSERT_TRUE(a) << i;
        bodies << a->body;
    }
    EXPECT_EQ(bodies, (QList<QByteArray>{"one", "GET /two", "GET /three"}));
}

TEST(HttpServer, RefusesMalformedRequestsWith400OrAnOversizeHeaderWith431AndCloses) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    const Case cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"blank in the method", "GE T / HTTP/1.1\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/9.9\r\nHost: x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"header over 16 KiB", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n", 431},
        {"one line over 16 KiB", "GET /" + QByteArray(17 * 1024, 'a'), 431},
    };
    EchoServer echo;
    for (const Case& c : cases) {
        Client client(echo.server.port());
        client.send(c.bytes);
        const auto a = client.answer();
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->status, c.status) << c.name;
        EXPECT_TRUE(client.closedByServer()) << c.name;
    }
    EXPECT_EQ(echo.requests, 0);
}

TEST(HttpServer, RefusesADeclaredOversizeBodyWithoutReadingIt) {
    EchoServer echo;
    echo.handler = [](std::shared_ptr<HttpResponder> r) { readThenAnswer(r, 100); };
    Client client(echo.server.port());
    // The header alone, as a client waiting to be let on would send it.
    client.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n");
    const auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 413);
    EXPECT_EQ(a->header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(echo.server.bodyBytesRead(), 0);
}

TEST(HttpServer, ReadsABodyUpToItsLimitAndStopsAChunkedOneThatRunsPast) {
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        QByteArray body;
    };
    const QByteArray head = "POST /up HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"length at the limit", head + "Content-Length: 100\r\n\r\n" + QByteArray(100, 'x'), 200, "read 100"},
        {"no body", head + "\r\n", 200, "read 0"},
        {"chunked within", head + "Transfer-Encoding: chunked\r\n\r\n32\r\n" + QByteArray(50, 'y') + "\r\n0\r\n\r\n", 200,
         "read 50"},
        {"chunked past",
         head + "Transfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'y') + "\r\n40\r\n" + QByteArray(64, 'y') +
             "\r\n0\r\n\r\n",
         413, "too large"},
        {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400,
         "Malformed request body"},
    };
    for (const Case& c : cases) {
        EchoServer echo;
        echo.handler = [](std::shared_ptr<HttpResponder> r) { readThenAnswer(r, 100); };
        Client client(echo.server.port());
        client.send(c.request);
        const auto a = client.answer();
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->status, c.status) << c.name;
        EXPECT_EQ(a->body, c.body) << c.name;
    }
}

TEST(HttpServer, ClosesAfterAnAnswerThatLeftTheBodyUnread) {
    EchoServer echo;
    Client client(echo.server.port());
    client.send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello" + get("/next"));
    const auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
    // "hello" + the next request were never taken for a request of their own.
    EXPECT_EQ(echo.requests, 1);
}

TEST(HttpServer, StreamsPiecesAndTellsTheHandlerWhenThePeerLeaves) {
    EchoServer echo;
    Client client(echo.server.port());
    client.send(get("/slow"));
    ASSERT_TRUE(settle([&] { return echo.held != nullptr; }));
    bool gone = false;
    echo.held->setOnPeerGone([&] { gone = true; });
    echo.held->begin(200, {{"Content-Type", "text/event-stream"}});
    echo.held->write("data: 1\n\n");
    echo.held->write("data: 2\n\n");
    ASSERT_TRUE(settle([&] {
        client.buffer += client.socket.readAll();
        return client.buffer.contains("data: 2");
    }));
    EXPECT_FALSE(gone);
    client.socket.disconnectFromHost();
    ASSERT_TRUE(settle([&] { return gone; }));
    EXPECT_TRUE(echo.held->isPeerGone());
    echo.held->write("data: 3\n\n");  // dropped, no fault
    echo.held->end();
}

TEST(HttpServer, AWholeStreamArrivesChunked) {
    EchoServer echo;
    echo.handler = [](std::shared_ptr<HttpResponder> r) {
        r->begin(200, {});
        r->write("ab");
        r->write("cd");
        r->end();
    };
    Client client(echo.server.port());
    client.send(get("/s") + get("/t"));
    for (int i = 0; i < 2; ++i) {
        const auto a = client.answer();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->header("Transfer-Encoding"), "chunked");
        EXPECT_EQ(a->body, "abcd");
    }
}

TEST(HttpServer, DropsAConnectionWhoseHeaderTakesTooLongAndAnIdleOne) {
    ScopedManualClock clock;
    EchoServer echo;
    Client slow(echo.server.port());
    Client idle(echo.server.port());
    idle.send(get("/a"));
    ASSERT_TRUE(idle.answer());
    slow.send("GET / HTTP/1.1\r\nHost: x\r\n");  // never ends its header
    test::drain(20);
    clock->advance(9'999);
    test::drain(20);
    EXPECT_EQ(slow.socket.state(), QAbstractSocket::ConnectedState);
    slow.send("X-More: 1\r\n");  // trickling bytes do not buy time
    test::drain(20);
    clock->advance(1);
    EXPECT_TRUE(slow.closedByServer());
    EXPECT_EQ(idle.socket.state(), QAbstractSocket::ConnectedState);
    clock->advance(30'000);
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_EQ(echo.requests, 1);
}

TEST(HttpServer, TurnsAwayConnectionsPastTheCap) {
    HttpServer::Limits limits;
    limits.connections = 2;
    EchoServer echo(limits);
    Client a(echo.server.port());
    Client b(echo.server.port());
    ASSERT_TRUE(settle([&] { return echo.server.openConnections() == 2; }));
    Client c(echo.server.port());
    EXPECT_TRUE(c.closedByServer());
    a.send(get("/a"));
    ASSERT_TRUE(a.answer());
    a.socket.disconnectFromHost();
    ASSERT_TRUE(settle([&] { return echo.server.openConnections() == 1; }));
    Client d(echo.server.port());
    d.send(get("/d"));
    const auto answer = d.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /d");
}

TEST(HttpServer, CloseDropsOpenConnectionsAndTellsTheirHandlers) {
    EchoServer echo;
    Client client(echo.server.port());
    client.send(get("/slow"));
    ASSERT_TRUE(settle([&] { return echo.held != nullptr; }));
    echo.server.close();
    EXPECT_FALSE(echo.server.isListening());
    EXPECT_TRUE(echo.held->isPeerGone());
    EXPECT_TRUE(client.closedByServer());
}
