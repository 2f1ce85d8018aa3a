#include "core/sync/webdav_client.h"

#include "test_support.h"
#include "tls_loopback.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

// Skipping certificate checks trusts only the pinned certificate; any other, or any before one
// is pinned, fails with the digest to show, and nothing is sent to that server.
TEST(WebDavClientTest, SkippedChecksTrustOnlyThePinnedCertificate) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const test::SelfSigned mine = test::makeSelfSigned("127.0.0.1");
    const test::SelfSigned other = test::makeSelfSigned("127.0.0.1");
    test::TlsDav server(mine, 201);

    // The system's checks refuse a self-signed server.
    {
        WebDavClient client(server.url(), QStringLiteral("me"), QStringLiteral("pw"));
        EXPECT_THROW(test::run(client.ensureDir(QStringLiteral("FernVaults"))), IoError);
    }
    const struct {
        const char* label;
        QString pin;
        bool passes;
    } cases[] = {
        {"nothing pinned", QString(), false},
        {"another certificate pinned", test::sha256Hex(other.cert), false},
        {"this certificate pinned", test::sha256Hex(mine.cert), true},
        {"pinned in lower case without colons", test::sha256Hex(mine.cert).remove(QLatin1Char(':')).toLower(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.requests.clear();
        WebDavClient client(server.url(), QStringLiteral("me"), QStringLiteral("pw"), true, c.pin);
        if (c.passes) {
            test::run(client.ensureDir(QStringLiteral("FernVaults")));
            EXPECT_EQ(server.requests, QStringList{QStringLiteral("MKCOL /dav/FernVaults/ HTTP/1.1")});
            continue;
        }
        QString shown;
        try {
            test::run(client.ensureDir(QStringLiteral("FernVaults")));
        } catch (const UntrustedCertificate& e) {
            shown = e.sha256Hex();
        }
        EXPECT_EQ(shown, test::sha256Hex(mine.cert));
        EXPECT_TRUE(server.requests.isEmpty());
    }
}

}  // namespace
}  // namespace skerrow
