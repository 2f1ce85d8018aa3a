// The program's HTTP client and TCP listener on the network module, against real loopback peers:
// the module loads only with the first request or listener, requests and replies carry what the
// callers rely on, and a module that does not load fails the request instead of the program.
#include "platform/net/net_client.h"
#include "platform/net/tcp_listener.h"

#include "loopback_server.h"
#include "test_support.h"
#include "tls_loopback.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

// Turns of the event loop until `done` holds; the limit only catches a hang.
template <typename F>
bool turnUntil(F done) {
    QDeadlineTimer hang(60000);
    while (!done()) {
        if (hang.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void turns(int n) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// How often a signal came.
template <typename Sender, typename Signal>
std::shared_ptr<int> countOf(Sender* sender, Signal signal) {
    auto n = std::make_shared<int>(0);
    QObject::connect(sender, signal, [n] { ++*n; });
    return n;
}

// The whole reply of a request, once finished.
struct Done {
    int status = 0;
    NetReply::NetworkError error = NetReply::NoError;
    QByteArray body;
    QByteArray location;
    QString errorString;
};

Done finish(NetReply* reply) {
    QByteArray body;
    QObject::connect(reply, &NetReply::readyRead, reply, [&body, reply] { body += reply->readAll(); });
    bool finished = reply->isFinished();
    QObject::connect(reply, &NetReply::finished, reply, [&finished] { finished = true; });
    EXPECT_TRUE(turnUntil([&] { return finished; }));
    body += reply->readAll();
    Done done{reply->status(), reply->error(), body, reply->rawHeader("Location"), reply->errorString()};
    reply->deleteLater();
    return done;
}

// Restores the default places of the module at the end of a test that moved them.
struct ModulePlaces {
    explicit ModulePlaces(QStringList places) { setNetworkModulePlaces(std::move(places)); }
    ~ModulePlaces() { setNetworkModulePlaces({}); }
};

}  // namespace

// First in this program: nothing before it has asked for the network.
TEST(NetModule, LoadsWithTheFirstRequestNotWithTheClient) {
    ASSERT_FALSE(networkModuleLoaded());
    NetClient client;
    EXPECT_FALSE(networkModuleLoaded());
    EXPECT_EQ(lookupHost(QStringLiteral("127.0.0.1"), &client, [](QList<IpAddress>) {}), -1);  // a literal
    EXPECT_FALSE(networkModuleLoaded());
    LoopbackServer server;
    server.set(QStringLiteral("/a"), {200, {}, "hello"});
    const Done done = finish(client.get(NetRequest(QUrl(server.base() + QStringLiteral("/a")))));
    EXPECT_TRUE(networkModuleLoaded());
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, "hello");
}

TEST(NetClient, SendsHeadersAndBodiesAndReadsStatusAndHeaders) {
    LoopbackServer server;
    server.set(QStringLiteral("/gone"), {410, "X-Why: moved away\r\n", "no"});
    NetClient client;
    NetRequest request(QUrl(server.base() + QStringLiteral("/gone")));
    request.setRawHeader("User-Agent", "first");
    request.setRawHeader("user-agent", "second");  // replaces, whatever the case
    NetReply* reply = client.post(request, "payload");
    NetReply* kept = reply;
    const auto head = countOf(reply, &NetReply::metaDataChanged);
    const Done done = finish(reply);
    EXPECT_EQ(done.status, 410);
    EXPECT_EQ(done.body, "no");
    EXPECT_GE(*head, 1);
    EXPECT_EQ(done.error, NetReply::ContentGoneError);
    ASSERT_EQ(server.userAgents.size(), 1);
    EXPECT_EQ(server.userAgents.first(), "second");
    EXPECT_EQ(netErrorName(NetReply::ContentGoneError), QStringLiteral("ContentGoneError"));
    EXPECT_EQ(netErrorName(NetReply::NetworkError(12345)), QStringLiteral("unknown"));
    Q_UNUSED(kept);
}

TEST(NetClient, RedirectsAreHandedBackOrFollowedAsAsked) {
    LoopbackServer server;
    server.set(QStringLiteral("/from"), {302, "Location: /to\r\n", {}});
    server.set(QStringLiteral("/to"), {200, {}, "arrived"});
    NetClient client;
    client.setRedirectPolicy(NetRedirects::manual);
    const Done manual = finish(client.get(NetRequest(QUrl(server.base() + QStringLiteral("/from")))));
    EXPECT_EQ(manual.status, 302);
    EXPECT_EQ(manual.location, "/to");

    NetRequest follow(QUrl(server.base() + QStringLiteral("/from")));
    follow.setRedirectPolicy(NetRedirects::safe);
    follow.setMaximumRedirectsAllowed(3);
    const Done followed = finish(client.get(follow));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");

    NetRequest none(QUrl(server.base() + QStringLiteral("/from")));
    none.setRedirectPolicy(NetRedirects::safe);
    none.setMaximumRedirectsAllowed(0);
    EXPECT_EQ(finish(client.get(none)).error, NetReply::TooManyRedirectsError);
}

TEST(NetClient, AnUploadIsReadFromItsDevice) {
    // A server that echoes the request's bytes after its header, once Content-Length of them came.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = raw.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&received, s] {
            received += s->readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0 || received.size() < end + 4 + 6) return;
            s->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    QBuffer upload;
    upload.setData("abcdef");
    ASSERT_TRUE(upload.open(QIODevice::ReadOnly));
    NetClient client;
    NetRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/put").arg(raw.serverPort())));
    request.setContentLength(upload.size());
    EXPECT_EQ(finish(client.put(request, &upload)).status, 201);
    EXPECT_TRUE(received.startsWith("PUT /put HTTP/1.1\r\n"));
    EXPECT_TRUE(received.toLower().contains("content-length: 6\r\n"));
    EXPECT_TRUE(received.endsWith("\r\n\r\nabcdef"));
}

TEST(NetClient, AbortEndsTheCallAtOnceAndTheClientTakesItsRepliesAlong) {
    LoopbackServer server;
    server.set(QStringLiteral("/silent"), {200, {}, {}, true});
    auto client = std::make_unique<NetClient>();
    NetReply* reply = client->get(NetRequest(QUrl(server.base() + QStringLiteral("/silent"))));
    ASSERT_TRUE(turnUntil([&] { return server.requests.size() == 1; }));
    const auto finished = countOf(reply, &NetReply::finished);
    reply->abort();
    EXPECT_EQ(*finished, 1);
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), NetReply::OperationCanceledError);

    // A reply still running goes with its client, silently.
    NetReply* other = client->get(NetRequest(QUrl(server.base() + QStringLiteral("/silent"))));
    const auto gone = countOf(other, &QObject::destroyed);
    const auto otherFinished = countOf(other, &NetReply::finished);
    client.reset();
    EXPECT_EQ(*gone, 1);
    EXPECT_EQ(*otherFinished, 0);
}

TEST(NetClient, AHostThatDoesNotResolveIsHostNotFound) {
    NetClient client;
    // ".invalid" never resolves.
    const Done done = finish(client.get(NetRequest(QUrl(QStringLiteral("http://no-such-host.invalid/")))));
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.error, NetReply::HostNotFoundError);
}

TEST(NetClient, AModuleThatDoesNotLoadFailsEachRequestAndIsTriedAgain) {
    LoopbackServer server;
    server.set(QStringLiteral("/a"), {200, {}, "back"});
    const QString dir = QDir::tempPath();
    {
        ModulePlaces missing({dir + QStringLiteral("/no-such-module.so")});
        log::Capture log;
        for (int i = 0; i < 2; ++i) {
            NetClient client;
            NetReply* reply = client.get(NetRequest(QUrl(server.base() + QStringLiteral("/a"))));
            EXPECT_FALSE(reply->isFinished());  // told on the next turn, once its signals are connected
            const Done done = finish(reply);
            EXPECT_EQ(done.status, 0);
            EXPECT_EQ(done.error, NetReply::UnknownNetworkError);
            EXPECT_TRUE(done.errorString.startsWith(QStringLiteral("The network library could not be loaded: ")))
                << qPrintable(done.errorString);
        }
        {
            NetClient client;
            NetReply* reply = client.get(NetRequest(QUrl(server.base() + QStringLiteral("/a"))));
            const auto finished = countOf(reply, &NetReply::finished);
            reply->abort();  // as a call's abort: finished at once, and only once
            EXPECT_EQ(*finished, 1);
            EXPECT_EQ(reply->error(), NetReply::OperationCanceledError);
            turns(10);
            EXPECT_EQ(*finished, 1);
        }
        // Once, not at each request.
        EXPECT_EQ(log.lines().filter(QStringLiteral("The network module did not load")).size(), 1)
            << log.lines().join(u'\n').toStdString();
        TcpListener listener;
        EXPECT_FALSE(listener.listen(IpAddress::localHost(), 0));
        EXPECT_TRUE(listener.errorString().startsWith(QStringLiteral("The network library could not be loaded")));
        EXPECT_TRUE(machineAddresses().isEmpty());
        bool called = false;
        EXPECT_EQ(lookupHost(QStringLiteral("localhost"), &listener, [&called](QList<IpAddress> found) {
            called = true;
            EXPECT_TRUE(found.isEmpty());
        }), -1);
        EXPECT_TRUE(called);
        if (const QString foreign = test::foreignLibraryPath(); !foreign.isEmpty()) {
            ModulePlaces other({foreign});
            NetClient client;
            EXPECT_EQ(finish(client.get(NetRequest(QUrl(server.base() + QStringLiteral("/a"))))).error,
                      NetReply::UnknownNetworkError);
        }
    }
    NetClient client;
    const Done done = finish(client.get(NetRequest(QUrl(server.base() + QStringLiteral("/a")))));
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, "back");
}

TEST(NetLookups, HostsAndThisMachinesAddresses) {
    QObject context;
    std::optional<QList<IpAddress>> found;
    lookupHost(QStringLiteral("localhost"), &context, [&found](QList<IpAddress> a) { found = a; });
    ASSERT_TRUE(turnUntil([&] { return bool(found.has_value()); }));
    ASSERT_FALSE(found->isEmpty());
    for (const IpAddress& a : *found) EXPECT_TRUE(a.isLoopback()) << qPrintable(a.toString());

    std::optional<QList<IpAddress>> none;
    lookupHost(QStringLiteral("no-such-host.invalid"), &context, [&none](QList<IpAddress> a) { none = a; });
    ASSERT_TRUE(turnUntil([&] { return bool(none.has_value()); }));
    EXPECT_TRUE(none->isEmpty());

    // An answer for a context that has gone is dropped.
    bool late = false;
    {
        QObject gone;
        lookupHost(QStringLiteral("localhost"), &gone, [&late](QList<IpAddress>) { late = true; });
    }
    std::optional<QList<IpAddress>> after;
    lookupHost(QStringLiteral("localhost"), &context, [&after](QList<IpAddress> a) { after = a; });
    ASSERT_TRUE(turnUntil([&] { return bool(after.has_value()); }));
    turns(20);
    EXPECT_FALSE(late);

    EXPECT_TRUE(machineAddresses().contains(IpAddress::localHost()));
}

TEST(TcpListener, AcceptsPlainPeersAndTellsAPortInUse) {
    TcpListener listener;
    ASSERT_TRUE(listener.listen(IpAddress::localHost(), 0)) << qPrintable(listener.errorString());
    ASSERT_NE(listener.serverPort(), 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(turnUntil([&] { return bool(listener.hasPendingConnections()); }));
    TcpPeer* peer = listener.nextPendingConnection(&listener);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(peer->isEncrypted());
    EXPECT_EQ(peer->peerAddress(), IpAddress::localHost());
    EXPECT_EQ(peer->localPort(), listener.serverPort());
    QByteArray got;
    QObject::connect(peer, &TcpPeer::readyRead, peer, [&got, peer] { got += peer->readAll(); });
    client.write("ping");
    ASSERT_TRUE(turnUntil([&] { return got == QByteArray("ping"); }));
    peer->write("pong");
    ASSERT_TRUE(turnUntil([&] { return bool(client.bytesAvailable() >= 4); }));
    EXPECT_EQ(client.readAll(), "pong");
    const auto closed = countOf(peer, &TcpPeer::disconnected);
    client.disconnectFromHost();
    ASSERT_TRUE(turnUntil([&] { return *closed == 1; }));

    TcpListener second;
    EXPECT_FALSE(second.listen(IpAddress::localHost(), listener.serverPort()));
    EXPECT_FALSE(second.errorString().isEmpty());
    EXPECT_FALSE(second.isListening());
}

TEST(TcpListener, ServesTlsWithItsIdentityAndRefusesOneItCannotRead) {
    const test::SelfSigned made = test::makeSelfSigned("127.0.0.1");
    struct {
        QByteArray certificate, privateKey;
    } pem{made.cert.toPem(), made.key.toPem()};
    const NetTlsIdentity identity{pem.certificate, pem.privateKey};
    QString why;
    EXPECT_TRUE(tlsIdentityReadable(identity, &why)) << qPrintable(why);
    EXPECT_FALSE(tlsIdentityReadable({pem.certificate, "not a key"}, &why));
    EXPECT_EQ(why, QStringLiteral("the private key cannot be read"));
    EXPECT_FALSE(tlsIdentityReadable({"not a certificate", pem.privateKey}, &why));
    EXPECT_EQ(why, QStringLiteral("the certificate cannot be read"));

    TcpListener bad;
    EXPECT_FALSE(bad.listenTls(IpAddress::localHost(), 0, {pem.certificate, {}}, 10000));
    EXPECT_TRUE(bad.errorString().startsWith(QStringLiteral("The TLS identity cannot be used")));

    TcpListener listener;
    ASSERT_TRUE(listener.listenTls(IpAddress::localHost(), 0, identity, 10000)) << qPrintable(listener.errorString());
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
    ASSERT_TRUE(turnUntil([&] { return bool(listener.hasPendingConnections()); }));
    TcpPeer* peer = listener.nextPendingConnection(&listener);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->isEncrypted());
    ASSERT_TRUE(turnUntil([&] { return bool(client.isEncrypted()); }));
    QByteArray got;
    QObject::connect(peer, &TcpPeer::readyRead, peer, [&got, peer] { got += peer->readAll(); });
    client.write("secret");
    ASSERT_TRUE(turnUntil([&] { return got == QByteArray("secret"); }));
    EXPECT_EQ(client.peerCertificate().toPem(), QSslCertificate(pem.certificate).toPem());
}
