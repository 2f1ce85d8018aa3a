// The bounded GET's address policy: which addresses count as public, and that with a policy
// every hop's host is looked up and checked before anything is sent, the request goes to the
// checked address while the server still sees the host's name.

#include "platform/net/bounded_http_get.h"

#include "loopback_server.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "tls_loopback.h"

#include <QNetworkProxy>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

LoopbackServer::Answer redirect(const QString& to) { return {302, "Location: " + to.toUtf8() + "\r\n", {}}; }

BoundedGet getOf(const QString& url, AddressPolicy policy) {
    BoundedGet get;
    get.url = QUrl(url);
    get.connectMs = 2000;
    get.responseMs = 2000;
    get.cap = 1000;
    get.allowAddress = std::move(policy);
    return get;
}

// 127.0.0.2 stands in for a public host: a loopback server can listen on it.
bool publicOrStandIn(const IpAddress& a) { return a == IpAddress::fromString(u"127.0.0.2") || isPublicAddress(a); }

}  // namespace

TEST(AddressPolicy, OnlyPublicAddressesPass) {
    struct Case {
        const char* address;
        bool isPublic;
    };
    const Case cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"1.1.1.1", true},
        {"100.63.255.255", true},
        {"100.128.0.0", true},
        {"172.15.255.255", true},
        {"172.32.0.0", true},
        {"169.253.255.255", true},
        {"223.255.255.255", true},
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"0.0.0.0", false},
        {"0.1.2.3", false},
        {"10.0.0.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.1.1", false},
        {"169.254.169.254", false},  // the cloud metadata service
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"2606:4700:4700::1111", true},
        {"2a00:1450:4001:81b::200e", true},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"fec0::1", false},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.1.2.3", false},
        {"::ffff:192.168.0.1", false},
        {"::ffff:169.254.169.254", false},
        {"::ffff:100.64.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"::127.0.0.1", false},
        {"::10.0.0.1", false},
        {"::8.8.8.8", true},
        {"64:ff9b::7f00:1", false},
        {"64:ff9b::808:808", true},
    };
    for (const Case& c : cases) {
        const std::optional<IpAddress> a = IpAddress::parse(QString::fromLatin1(c.address));
        ASSERT_TRUE(a) << c.address;
        EXPECT_EQ(isPublicAddress(*a), c.isPublic) << c.address;
    }
    EXPECT_FALSE(isPublicAddress(IpAddress()));
}

TEST(AddressPolicy, EveryHopIsCheckedBeforeAnythingIsSent) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    NetClient client;
    LoopbackServer local;  // 127.0.0.1: must never be asked
    local.set("/secret", {200, {}, "secret"});
    LoopbackServer standIn{QHostAddress(QStringLiteral("127.0.0.2"))};
    standIn.set("/ok", {200, {}, "fine"});
    const QString port = QString::number(local.port());
    standIn.set("/to-local", redirect(local.base() + "/secret"));
    standIn.set("/to-localhost", redirect("http://localhost:" + port + "/secret"));
    standIn.set("/to-mapped", redirect("http://[::ffff:127.0.0.1]:" + port + "/secret"));
    struct Case {
        QString url;
        BoundedGetFailure failure;
    };
    const std::vector<Case> cases = {
        {standIn.base() + "/ok", BoundedGetFailure::none},
        {local.base() + "/secret", BoundedGetFailure::refusedAddress},
        {"http://localhost:" + port + "/secret", BoundedGetFailure::refusedAddress},
        {"http://[::ffff:127.0.0.1]:" + port + "/secret", BoundedGetFailure::refusedAddress},
        {"http://2130706433:" + port + "/secret", BoundedGetFailure::refusedAddress},  // 127.0.0.1 as one number
        {standIn.base() + "/to-local", BoundedGetFailure::refusedAddress},
        {standIn.base() + "/to-localhost", BoundedGetFailure::refusedAddress},
        {standIn.base() + "/to-mapped", BoundedGetFailure::refusedAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const BoundedGetResult r = test::run(boundedGet(&client, getOf(c.url, publicOrStandIn)));
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.body.has_value(), c.failure == BoundedGetFailure::none);
    }
    EXPECT_TRUE(local.requests.isEmpty()) << local.requests.join(u' ').toStdString();
    EXPECT_EQ(standIn.requests, QStringList({"/ok", "/to-local", "/to-localhost", "/to-mapped"}));
    // The redirects are still capped.
    standIn.set("/loop", redirect("/loop"));
    BoundedGet looping = getOf(standIn.base() + "/loop", publicOrStandIn);
    looping.maxRedirects = 3;
    EXPECT_EQ(test::run(boundedGet(&client, std::move(looping))).failure, BoundedGetFailure::tooManyRedirects);
    EXPECT_EQ(standIn.requests.count("/loop"), 4);
}

TEST(AddressPolicy, TheCheckedAddressIsCalledUnderTheHostsName) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    NetClient client;
    LoopbackServer server;
    server.set("/a", {200, {}, "body"});
    server.set("/hop", redirect("/a"));
    std::vector<IpAddress> checked;
    AddressPolicy recordAll = [&checked](const IpAddress& a) {
        checked.push_back(a);
        return true;
    };
    const QString named = QStringLiteral("http://localhost:%1").arg(server.port());
    const BoundedGetResult r = test::run(boundedGet(&client, getOf(named + "/hop", recordAll)));
    ASSERT_EQ(r.failure, BoundedGetFailure::none);
    EXPECT_EQ(r.body, QByteArray("body"));
    EXPECT_EQ(server.requests, QStringList({"/hop", "/a"}));
    // Both hops were looked up and checked; the server saw the name, not the address.
    EXPECT_GE(checked.size(), 2u);
    EXPECT_TRUE(std::all_of(checked.begin(), checked.end(), [](const IpAddress& a) { return a.isLoopback(); }));
    const QByteArray host = "localhost:" + QByteArray::number(server.port());
    EXPECT_EQ(server.hosts, QList<QByteArray>({host, host}));
    // The request goes to the address that was checked, never to a second lookup's: this name
    // resolves only through the checked lookup, to the server.
    BoundedGet once = getOf(QStringLiteral("http://only-once.test:%1/a").arg(server.port()), recordAll);
    once.resolve = [](const QString& host) {
        return host == QLatin1String("only-once.test") ? QList<IpAddress>{IpAddress::localHost()} : QList<IpAddress>{};
    };
    const BoundedGetResult pinned = test::run(boundedGet(&client, std::move(once)));
    EXPECT_EQ(pinned.failure, BoundedGetFailure::none);
    EXPECT_EQ(server.hosts.value(2), "only-once.test:" + QByteArray::number(server.port()));
    // A name that does not resolve fails before anything is sent.
    const BoundedGetResult nowhere = test::run(boundedGet(&client, getOf("http://no-such-host.invalid/x", recordAll)));
    EXPECT_EQ(nowhere.failure, BoundedGetFailure::network);
}

TEST(AddressPolicy, HttpsToTheCheckedAddressStillVerifiesTheHostsCertificate) {
    const test::SelfSigned identity = test::makeSelfSigned("localhost");
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(identity.cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        NetClient client;
        test::TlsDav server(identity, 200);
        const QString port = QString::number(QUrl(server.url()).port());
        const AddressPolicy any = [](const IpAddress&) { return true; };
        // Called at 127.0.0.1, the certificate is checked against "localhost", the name asked for.
        const BoundedGetResult named = test::run(boundedGet(&client, getOf("https://localhost:" + port + "/dav", any)));
        EXPECT_EQ(named.failure, BoundedGetFailure::none);
        EXPECT_EQ(named.status, 200);
        EXPECT_EQ(server.requests, QStringList({"GET /dav HTTP/1.1"}));
        // The certificate is really checked: under the bare address it does not match.
        const BoundedGetResult bare = test::run(boundedGet(&client, getOf("https://127.0.0.1:" + port + "/dav", any)));
        EXPECT_EQ(bare.failure, BoundedGetFailure::network);
    }
    QSslConfiguration::setDefaultConfiguration(before);
}
