// The WebDAV connection test against the real Apache on loopback: an account works when the
// registry of vaults below the sync folder reads, not merely when the folder can be made.
#include "core/sync/webdav_connection_check.h"

#include "core/sync/cloud_registry.h"
#include "core/sync/webdav_client.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

namespace skerrow {
namespace {

using test::DavKind;
using test::run;

enum class Outcome { works, authRequired, httpError, otherError };

std::ostream& operator<<(std::ostream& os, Outcome o) {
    const char* names[] = {"works", "authRequired", "httpError", "otherError"};
    return os << names[int(o)];
}

Outcome check(const QString& url, const QString& user, const QString& password) {
    try {
        run(checkWebDavConnection(url, user, password, false, {}));
        return Outcome::works;
    } catch (const AuthRequired&) {
        return Outcome::authRequired;
    } catch (const HttpError&) {
        return Outcome::httpError;
    } catch (const std::exception&) {
        return Outcome::otherError;
    }
}

QString registryOnDisk(const test::DavCollection& c) {
    return c.folder + QStringLiteral("/FernVaults/.skerrow/registry.json");
}

// Each case on a collection of its own: what is on the server before, the credentials, the
// answer, and whether the sync folder is there afterwards.
TEST(WebDavConnectionCheck, AnswersByTheRegistryRead) {
    const test::DavServer& s = test::davServer(DavKind::apache);
    struct Case {
        const char* name;
        enum { empty, registry, unreadableRegistry } server;
        bool rightPassword;
        bool trailingSlash;
        Outcome expected;
    };
    const Case cases[] = {
        {"a server with no sync folder yet", Case::empty, true, true, Outcome::works},
        {"an address without its trailing slash", Case::empty, true, false, Outcome::works},
        {"a registry written by another device", Case::registry, true, true, Outcome::works},
        {"refused credentials", Case::registry, false, true, Outcome::authRequired},
        // The folder is there and can be listed, but the registry cannot be read.
        {"a registry the server refuses to read", Case::unreadableRegistry, true, true, Outcome::httpError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DavCollection col = test::davCollection(DavKind::apache);
        if (c.server != Case::empty) {
            WebDavClient put(col.url, s.user, s.password);
            run(put.ensureAllDirs(QStringLiteral("FernVaults/.skerrow")));
            WebDavClient vaults(col.url + QStringLiteral("FernVaults/"), s.user, s.password);
            run(vaults.writeText(
                CloudRegistry::registryPath(),
                QStringLiteral("{\"version\": 1, \"vaults\": [], \"updatedAt\": \"2026-03-01T08:00:00Z\"}")));
        }
        if (c.server == Case::unreadableRegistry) {
            ASSERT_TRUE(QFile::setPermissions(registryOnDisk(col), QFileDevice::Permissions()));
        }
        QString url = col.url;
        if (!c.trailingSlash) url.chop(1);
        EXPECT_EQ(check(url, s.user, c.rightPassword ? s.password : QStringLiteral("wrong")), c.expected);
        if (c.rightPassword) {
            EXPECT_TRUE(QFileInfo(col.folder + QStringLiteral("/FernVaults")).isDir());
        }
        const QString read = QStringLiteral("GET /dav/%1/FernVaults/.skerrow/registry.json").arg(col.name);
        const QStringList logged = test::davLoggedRequestsWith(DavKind::apache, col, read);
        EXPECT_TRUE(logged.contains(read)) << logged.join(u',').toStdString();
        if (c.server == Case::unreadableRegistry)
            QFile::setPermissions(registryOnDisk(col), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST(WebDavConnectionCheck, NoServerFailsWithoutAnAuthenticationAnswer) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/dav/").arg(closed.serverPort());
    closed.close();
    EXPECT_EQ(check(gone, QStringLiteral("u"), QStringLiteral("p")), Outcome::otherError);
    EXPECT_EQ(check(QStringLiteral("not an address"), QStringLiteral("u"), QStringLiteral("p")), Outcome::otherError);
}

}  // namespace
}  // namespace skerrow
