#include "core/sync/webdav_client.h"

#include "dav_script_server.h"
#include "failure_of.h"
#include "loopback_server.h"
#include "settle.h"
#include "test_support.h"
#include "tls_loopback.h"
#include "utils/clock.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <functional>

namespace skerrow {
namespace {

using test::DavKind;
using test::DavScriptServer;
using test::failureOf;
using test::run;

template <typename E>
bool raises(const std::function<void()>& call) {
    try {
        call();
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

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
            // 201 to the PROPFIND is no "found", so the MKCOL follows.
            EXPECT_EQ(server.requests, (QStringList{QStringLiteral("PROPFIND /dav/FernVaults/ HTTP/1.1"),
                                                    QStringLiteral("MKCOL /dav/FernVaults/ HTTP/1.1")}));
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

// Against the Apache TLS server: the system check refuses it, the right pin passes, a wrong pin
// or the pin with checks on fails.
TEST(WebDavClientTest, ApacheOverTlsNeedsItsPinnedCertificate) {
    const test::DavServer& s = test::davServer(DavKind::apacheTls);
    ASSERT_FALSE(s.sha256.isEmpty());
    const QString wrong = QString(64, u'a');
    const struct {
        const char* label;
        bool skip;
        QString pin;
        const char* outcome;  // "ok", "untrusted" or "refused"
    } cases[] = {
        {"system check", false, {}, "refused"},    {"system check, pin given", false, s.sha256, "refused"},
        {"skip, right pin", true, s.sha256, "ok"}, {"skip, wrong pin", true, wrong, "untrusted"},
        {"skip, no pin", true, {}, "untrusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WebDavClient client(s.url, s.user, s.password, c.skip, c.pin);
        QString outcome = QStringLiteral("ok");
        try {
            EXPECT_TRUE(run(client.dirExists(QString())));
        } catch (const UntrustedCertificate& e) {
            outcome = QStringLiteral("untrusted");
            EXPECT_EQ(QString(e.sha256Hex()).remove(u':').toLower(), s.sha256);
        } catch (const IoError& e) {
            outcome = QStringLiteral("refused");
            EXPECT_EQ(e.message(), QStringLiteral("PROPFIND  => SSL certificate error"));
        }
        EXPECT_EQ(outcome, QLatin1String(c.outcome));
    }
}

TEST(WebDavClientTest, AddressesEscapeEachSegmentAndKeepTheBaseOnce) {
    const struct {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"http://h/dav", "a/b.txt", "http://h/dav/a/b.txt"},
        {"http://h/dav/", "a/b.txt", "http://h/dav/a/b.txt"},
        {"http://h/dav/", "/a/b.txt", "http://h/dav/a/b.txt"},
        {"http://h/dav/", "", "http://h/dav/"},
        {"http://h/dav/", "photos/", "http://h/dav/photos/"},
        {"http://h/dav/", "a//b", "http://h/dav/a//b"},
        {"http://h/dav/", "my note #1?.txt", "http://h/dav/my%20note%20%231%3F.txt"},
        {"http://h/dav/", "\u4e2d\u6587/x", "http://h/dav/%E4%B8%AD%E6%96%87/x"},
        {"http://h/dav/", "it's (1)!~*-_.txt", "http://h/dav/it's%20(1)!~*-_.txt"},
        {"http://h/dav/", "100%+a&b=c", "http://h/dav/100%25%2Ba%26b%3Dc"},
    };
    for (const auto& c : cases) {
        WebDavClient client(QString::fromUtf8(c.base), QStringLiteral("u"), QStringLiteral("p"));
        EXPECT_EQ(QString::fromLatin1(client.join(QString::fromUtf8(c.path)).toEncoded()), QString::fromUtf8(c.url))
            << c.base << " + " << c.path;
    }
    WebDavClient client(QStringLiteral("http://h/dav/"), QStringLiteral("u"), QStringLiteral("p"));
    for (const char* escaping : {"../up", "a/../../b", "./a"})
        EXPECT_TRUE(raises<ArgumentError>([&] { client.join(QString::fromLatin1(escaping)); })) << escaping;
}

TEST(WebDavClientTest, OnlyHttpAndHttpsAddressesAreServed) {
    test::TempDir dir;
    test::writeFile(dir.file(QStringLiteral("x")), "local");
    for (const QString& url : {QStringLiteral("file://") + dir.path(), QStringLiteral("ftp://127.0.0.1/dav"),
                               QStringLiteral("not a url"), QString()}) {
        WebDavClient client(url, QStringLiteral("u"), QStringLiteral("p"));
        EXPECT_TRUE(raises<ArgumentError>([&] { run(client.readTextWithEtag(QStringLiteral("x"))); }))
            << url.toStdString();
    }
}

TEST(WebDavClientTest, AClosedClientRefusesEveryCall) {
    WebDavClient client(QStringLiteral("http://127.0.0.1:9/dav"), QStringLiteral("u"), QStringLiteral("p"));
    client.close();
    client.close();
    EXPECT_EQ(failureOf([&] { run(client.fileExists(QStringLiteral("a"))); }),
              QStringLiteral("WebDavClient is closed"));
    EXPECT_EQ(failureOf([&] { run(client.ensureDir(QStringLiteral("a"))); }), QStringLiteral("WebDavClient is closed"));
}

// Closing while a request waits ends that request too, instead of leaving it on a gone client.
TEST(WebDavClientTest, ClosingFailsTheRequestInFlight) {
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/a.json"), {{200, {}, {}, true}});
    auto client = std::make_unique<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    auto task = client->readTextWithEtag(QStringLiteral("a.json"));
    ASSERT_TRUE(test::settle([&] { return !server.requests.isEmpty(); }));
    client.reset();
    EXPECT_EQ(failureOf([&] { run(std::move(task)); }), QStringLiteral("WebDavClient is closed"));
}

// The status rows of each operation as Apache gives them.
TEST(WebDavClientTest, ApacheStatusRows) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    auto client = test::davClient(DavKind::apache, c);
    test::TempDir local;
    const QString target = local.file(QStringLiteral("got"));

    // An existing collection, made twice, and a chain with empty segments.
    run(client->ensureDir(QStringLiteral("v")));
    run(client->ensureDir(QStringLiteral("v")));
    run(client->ensureAllDirs(QStringLiteral("/a//b/")));
    EXPECT_TRUE(QFileInfo(c.folder + QStringLiteral("/a/b")).isDir());
    EXPECT_TRUE(run(client->dirExists(QStringLiteral("a/b"))));

    // Missing things.
    EXPECT_FALSE(run(client->dirExists(QStringLiteral("nope"))));
    EXPECT_FALSE(run(client->fileExists(QStringLiteral("nope.txt"))));
    EXPECT_EQ(run(client->headEtag(QStringLiteral("nope.txt"))), std::nullopt);
    const TextWithEtag none = run(client->readTextWithEtag(QStringLiteral("nope.txt")));
    EXPECT_FALSE(none.text);
    EXPECT_FALSE(none.etag);
    run(client->deleteRemote(QStringLiteral("nope.txt")));
    const struct {
        const char* label;
        std::function<void()> call;
        QString text;
    } failures[] = {
        {"list", [&] { run(client->listDirectory(QStringLiteral("nope"))); }, QStringLiteral("PROPFIND nope => 404")},
        {"download", [&] { run(client->downloadFile(QStringLiteral("nope.txt"), target)); },
         QStringLiteral("GET nope.txt => 404 (Not Found)")},
        {"move", [&] { run(client->move(QStringLiteral("nope.txt"), QStringLiteral("b.txt"))); },
         QStringLiteral("MOVE nope.txt \u2192 b.txt => 404")},
        {"folder in a missing one", [&] { run(client->ensureDir(QStringLiteral("x/y"))); },
         QStringLiteral("MKCOL x/y => 409")},
        {"text in a missing folder", [&] { run(client->writeText(QStringLiteral("x/y.json"), QStringLiteral("{}"))); },
         QStringLiteral("PUT x/y.json => 409")},
    };
    for (const auto& f : failures) EXPECT_EQ(failureOf(f.call), f.text) << f.label;
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));
}

// A wrong password fails every operation with AuthRequired, nothing else.
TEST(WebDavClientTest, RefusedCredentialsRaiseAuthRequiredOnEveryOperation) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    const test::DavServer& s = test::davServer(DavKind::apache);
    WebDavClient client(c.url, s.user, QStringLiteral("wrong"));
    test::TempDir local;
    test::writeFile(local.file(QStringLiteral("src")), "bytes");
    const struct {
        const char* label;
        std::function<void()> call;
    } calls[] = {
        {"listDirectory", [&] { run(client.listDirectory(QString())); }},
        {"dirExists", [&] { run(client.dirExists(QStringLiteral("a"))); }},
        {"ensureDir", [&] { run(client.ensureDir(QStringLiteral("a"))); }},
        {"ensureAllDirs", [&] { run(client.ensureAllDirs(QStringLiteral("a/b"))); }},
        {"fileExists", [&] { run(client.fileExists(QStringLiteral("a"))); }},
        {"headEtag", [&] { run(client.headEtag(QStringLiteral("a"))); }},
        {"propfindEtag", [&] { run(client.propfindEtag(QStringLiteral("a"))); }},
        {"readTextWithEtag", [&] { run(client.readTextWithEtag(QStringLiteral("a"))); }},
        {"writeText", [&] { run(client.writeText(QStringLiteral("a"), QStringLiteral("x"))); }},
        {"uploadBytes", [&] { run(client.uploadBytes(QStringLiteral("a"), "x")); }},
        {"uploadFile", [&] { run(client.uploadFile(QStringLiteral("a"), local.file(QStringLiteral("src")))); }},
        {"downloadFile", [&] { run(client.downloadFile(QStringLiteral("a"), local.file(QStringLiteral("dst")))); }},
        {"move", [&] { run(client.move(QStringLiteral("a"), QStringLiteral("b"))); }},
        {"deleteRemote", [&] { run(client.deleteRemote(QStringLiteral("a"))); }},
    };
    for (const auto& call : calls) {
        EXPECT_TRUE(raises<AuthRequired>(call.call)) << call.label;
        EXPECT_EQ(failureOf(call.call), QStringLiteral("Authentication failed (401)")) << call.label;
    }
    EXPECT_TRUE(QDir(c.folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A write under a tag the file no longer carries fails with 412 and leaves the stored text.
TEST(WebDavClientTest, AStaleTagIsRefusedAndTheTextKept) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheDigest}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        auto client = test::davClient(kind, c);
        run(client->writeText(QStringLiteral("index.json"), QStringLiteral("{\"v\":1}")));
        const TextWithEtag first = run(client->readTextWithEtag(QStringLiteral("index.json")));
        ASSERT_TRUE(first.etag);
        run(client->writeText(QStringLiteral("index.json"), QStringLiteral("{\"v\":22}")));
        EXPECT_EQ(failureOf([&] {
                      run(client->writeText(QStringLiteral("index.json"), QStringLiteral("{\"v\":3}"), first.etag));
                  }),
                  QStringLiteral("PUT index.json => 412 (Precondition Failed)"));
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/index.json")), QByteArray("{\"v\":22}"));
    }
}

// Digest tags are strong at once: a write under the tag just read passes.
TEST(WebDavClientTest, AFreshStrongTagWrites) {
    const test::DavCollection c = test::davCollection(DavKind::apacheDigest);
    auto client = test::davClient(DavKind::apacheDigest, c);
    run(client->writeText(QStringLiteral("index.json"), QStringLiteral("\u4e2d")));
    const TextWithEtag read = run(client->readTextWithEtag(QStringLiteral("index.json")));
    EXPECT_EQ(read.text, QStringLiteral("\u4e2d"));
    ASSERT_TRUE(read.etag);
    EXPECT_FALSE(read.etag->startsWith(QLatin1String("W/")));
    EXPECT_EQ(run(client->headEtag(QStringLiteral("index.json"))), read.etag);
    EXPECT_EQ(run(client->propfindEtag(QStringLiteral("index.json"))), read.etag);
    run(client->writeText(QStringLiteral("index.json"), QStringLiteral("two"), read.etag));
    EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/index.json")), QByteArray("two"));
}

// Names that need escaping travel both ways on each server: as files on disk, in listings
// (folders marked or not), and back by the listed name.
TEST(WebDavClientTest, EscapedNamesRoundTripOnApacheAndRclone) {
    const QStringList names = {QStringLiteral("plain.txt"),
                               QStringLiteral("my note.txt"),
                               QStringLiteral("\u4e2d\u6587\u7b14\u8bb0.json.enc"),
                               QStringLiteral("#1 ?.txt"),
                               QStringLiteral("it's (1)!.txt"),
                               QStringLiteral("100%+a&b.txt")};
    for (const DavKind kind : {DavKind::apache, DavKind::rclone}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        auto client = test::davClient(kind, c);
        run(client->ensureAllDirs(QStringLiteral("v/photos")));
        run(client->ensureDir(QStringLiteral("v/\u76f8\u518c #2")));
        for (const QString& name : names) run(client->uploadBytes(QStringLiteral("v/") + name, name.toUtf8()));
        run(client->uploadBytes(QStringLiteral("v/photos/p.png"), "png"));

        QStringList onDisk = QDir(c.folder + QStringLiteral("/v")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList expected = names;
        expected << QStringLiteral("photos") << QStringLiteral("\u76f8\u518c #2");
        onDisk.sort();
        expected.sort();
        EXPECT_EQ(onDisk, expected);

        QStringList marked = run(client->listDirectory(QStringLiteral("v"), true));
        QStringList unmarked = run(client->listDirectory(QStringLiteral("/v/"), false));
        QStringList expectMarked = names;
        expectMarked << QStringLiteral("photos/") << QStringLiteral("\u76f8\u518c #2/");
        marked.sort();
        unmarked.sort();
        expectMarked.sort();
        EXPECT_EQ(marked, expectMarked);
        EXPECT_EQ(unmarked, expected);
        EXPECT_EQ(run(client->listDirectory(QStringLiteral("v/photos"), true)), QStringList{QStringLiteral("p.png")});
        EXPECT_EQ(run(client->listDirectory(QString(), true)), QStringList{QStringLiteral("v/")});

        test::TempDir local;
        for (const QString& name : names) {
            run(client->downloadFile(QStringLiteral("v/") + name, local.file(name)));
            EXPECT_EQ(test::readFile(local.file(name)), name.toUtf8()) << name.toStdString();
            EXPECT_TRUE(run(client->fileExists(QStringLiteral("v/") + name))) << name.toStdString();
        }
    }
}

// Listings decode hrefs in every form servers give them and drop what could leave the folder.
TEST(WebDavClientTest, ListingsReadAbsoluteAndRelativeHrefsAndDropUnsafeNames) {
    DavScriptServer server;
    const QString host = server.url().chopped(4);  // "http://127.0.0.1:PORT"
    auto body = [](const QStringList& hrefs, const char* prefix) {
        QByteArray xml =
            QByteArray("<?xml version=\"1.0\"?><") + prefix + ":multistatus xmlns:" + prefix + "=\"DAV:\">";
        for (const QString& h : hrefs)
            xml += QByteArray("<") + prefix + ":response><" + prefix + ":href>" + h.toUtf8() + "</" + prefix +
                   ":href></" + prefix + ":response>";
        return xml + "</" + prefix + ":multistatus>";
    };
    const QStringList relative = {QStringLiteral("/dav/v/"),
                                  QStringLiteral("/dav/v/photos/"),
                                  QStringLiteral("/dav/v/my%20note.txt"),
                                  QStringLiteral("/dav/v/%E4%B8%AD.txt"),
                                  QStringLiteral("/dav/v/%231.txt"),
                                  QStringLiteral("/dav/v/a+b.txt"),
                                  QStringLiteral("/dav/v/..%2F..%2Fetc"),
                                  QStringLiteral("/dav/v/%2E%2E/"),
                                  QStringLiteral("/dav/v/nul%00.txt"),
                                  QStringLiteral("/dav/v/my%20note.txt")};
    QStringList absolute;
    for (const QString& h : relative) absolute << host + h;
    QStringList unescaped = {QStringLiteral("/dav/v"), QStringLiteral("/dav/v/photos/"),
                             QStringLiteral("/dav/v/my note.txt"), QStringLiteral("/dav/v/\u4e2d.txt")};
    const QStringList expected = {QStringLiteral("photos/"), QStringLiteral("my note.txt"),
                                  QStringLiteral("\u4e2d.txt"), QStringLiteral("#1.txt"), QStringLiteral("a+b.txt")};
    const struct {
        const char* label;
        QByteArray body;
        QStringList names;
    } cases[] = {
        {"relative hrefs", body(relative, "D"), expected},
        {"absolute hrefs", body(absolute, "lp1"), expected},
        {"unescaped hrefs", body(unescaped, "d"), expected.mid(0, 3)},
        {"not well-formed", body(relative, "D").replace("</D:multistatus>", "<D:response"), expected},
        {"not XML at all",
         "<html><a:href>/dav/v/x.txt</a:href> <HREF>/dav/v/y%20z.txt</HREF> <href>/dav/v/</href></html><",
         {QStringLiteral("x.txt"), QStringLiteral("y z.txt")}},
        {"no hrefs", "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"/>", {}},
        {"hrefs in another namespace",
         "<?xml version=\"1.0\"?><x:r xmlns:x=\"urn:x\"><x:href>/dav/v/a</x:href></x:r>",
         {}},
    };
    for (const auto& c : cases) {
        server.on("PROPFIND", QStringLiteral("/dav/v/"), {{207, "Content-Type: application/xml\r\n", c.body}});
        WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
        EXPECT_EQ(run(client.listDirectory(QStringLiteral("v"), true)), c.names) << c.label;
    }
    EXPECT_EQ(server.requests.last().headers.value("depth"), QByteArray("1"));
}

// Answers a real server does not give on demand.
TEST(WebDavClientTest, ScriptedStatusRows) {
    DavScriptServer server;
    server.on("PROPFIND", QStringLiteral("/dav/shared/"), {{403, {}, {}}, {207, {}, "<x/>"}});
    server.on("MKCOL", QStringLiteral("/dav/shared/"), {{403, {}, {}}});
    server.on("PROPFIND", QStringLiteral("/dav/locked/"), {{403, {}, {}}});
    server.on("MKCOL", QStringLiteral("/dav/locked/"), {{403, {}, {}}});
    server.on("MKCOL", QStringLiteral("/dav/busy/"), {{503, {}, {}}});
    server.on("GET", QStringLiteral("/dav/a.json"), {{500, {}, "oops"}});
    server.on("PUT", QStringLiteral("/dav/a.json"), {{502, {}, {}}});
    server.on("DELETE", QStringLiteral("/dav/a.json"), {{504, {}, {}}});
    server.on("PROPFIND", QStringLiteral("/dav/list/"), {{500, {}, {}}});
    server.on("HEAD", QStringLiteral("/dav/a.json"), {{500, "ETag: \"x\"\r\n", {}}});
    server.on("GET", QStringLiteral("/dav/bad.json"), {{400, {}, "bad request"}});
    server.on("PUT", QStringLiteral("/dav/bad.json"), {{400, {}, {}}});
    WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));

    run(client.ensureDir(QStringLiteral("shared")));  // 403, and then it is there
    EXPECT_EQ(server.lines(), (QStringList{"PROPFIND /dav/shared/", "MKCOL /dav/shared/", "PROPFIND /dav/shared/"}));
    const struct {
        const char* label;
        std::function<void()> call;
        QString text;
    } rows[] = {
        {"403 and still missing", [&] { run(client.ensureDir(QStringLiteral("locked"))); },
         QStringLiteral("MKCOL locked => 403")},
        {"MKCOL 503", [&] { run(client.ensureDir(QStringLiteral("busy"))); }, QStringLiteral("MKCOL busy => 503")},
        {"GET 500", [&] { run(client.readTextWithEtag(QStringLiteral("a.json"))); },
         QStringLiteral("GET a.json => 500")},
        {"PUT 502", [&] { run(client.writeText(QStringLiteral("a.json"), QStringLiteral("{}"))); },
         QStringLiteral("PUT a.json => 502")},
        {"DELETE 504", [&] { run(client.deleteRemote(QStringLiteral("a.json"))); },
         QStringLiteral("DELETE a.json => 504")},
        {"PROPFIND 500", [&] { run(client.listDirectory(QStringLiteral("list"))); },
         QStringLiteral("PROPFIND list => 500")},
        // Qt files a 400 under its protocol errors; it is still the server's answer.
        {"GET 400", [&] { run(client.readTextWithEtag(QStringLiteral("bad.json"))); },
         QStringLiteral("GET bad.json => 400")},
        {"PUT 400", [&] { run(client.writeText(QStringLiteral("bad.json"), QStringLiteral("{}"))); },
         QStringLiteral("PUT bad.json => 400")},
    };
    for (const auto& r : rows) EXPECT_EQ(failureOf(r.call), r.text) << r.label;
    // HEAD reads the tag whatever the status but 401 and 404; fileExists wants 2xx.
    EXPECT_EQ(run(client.headEtag(QStringLiteral("a.json"))), QStringLiteral("\"x\""));
    EXPECT_FALSE(run(client.fileExists(QStringLiteral("a.json"))));
}

// Failure texts never carry the address with its user part, whatever the failure.
TEST(WebDavClientTest, FailureTextsCarryNoAddress) {
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/a.json"), {{500, {}, "http://127.0.0.1/ secret"}});
    const QString withUser = server.url().replace(QLatin1String("http://"), QLatin1String("http://fern:s3cret@"));
    WebDavClient client(withUser, QStringLiteral("u"), QStringLiteral("p"));
    WebDavClient refused(QStringLiteral("http://fern:s3cret@127.0.0.1:9/dav"), QStringLiteral("u"),
                         QStringLiteral("p"));
    for (const QString& text : {failureOf([&] { run(client.readTextWithEtag(QStringLiteral("a.json"))); }),
                                failureOf([&] { run(refused.readTextWithEtag(QStringLiteral("a.json"))); })}) {
        EXPECT_TRUE(text.startsWith(QLatin1String("GET a.json => "))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("s3cret")) || text.contains(QLatin1String("127.0.0.1")))
            << text.toStdString();
    }
}

// Transport failures carry their kind in the code and a plain cause in the text.
TEST(WebDavClientTest, TransportFailuresSayWhatFailed) {
    const struct {
        const char* url;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {"http://127.0.0.1:9/dav", ErrorCode::unavailable, "GET a.json => network error (ConnectionRefusedError)"},
        {"http://no-such-host.invalid/dav", ErrorCode::io, "GET a.json => Failed host lookup"},
    };
    for (const auto& c : cases) {
        WebDavClient client(QString::fromLatin1(c.url), QStringLiteral("u"), QStringLiteral("p"));
        try {
            run(client.readTextWithEtag(QStringLiteral("a.json")));
            ADD_FAILURE() << c.url << ": no failure";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.url;
            EXPECT_EQ(e.message(), QLatin1String(c.text)) << c.url;
        }
    }
}

// A peer that takes the request and never answers fails as a time-out after 30 s on the clock.
TEST(WebDavClientTest, ASilentPeerTimesOutOnTheClock) {
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/a.json"), {{200, {}, {}, true}});
    ScopedManualClock clock;
    WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    auto task = client.readTextWithEtag(QStringLiteral("a.json"));
    ASSERT_TRUE(test::settle([&] { return !server.requests.isEmpty(); }));
    clock->advance(WebDavClient::kTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock->advance(1);
    try {
        run(std::move(task));
        ADD_FAILURE() << "no time-out";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ErrorCode::timeout);
        EXPECT_EQ(e.message(), QStringLiteral("GET a.json => no answer within 30 s"));
    }
}

// A slow body is not cut while its bytes keep coming: each read restarts the wait.
TEST(WebDavClientTest, ALongTransferIsNotCutWhileItsBytesKeepComing) {
    ScopedManualClock clock;
    test::LoopbackServer server;
    const QByteArray body = "a slow body, one byte at a time";
    server.set(QStringLiteral("/dav/slow.bin"), test::LoopbackServer::Answer{200, {}, body, false, 10});
    WebDavClient client(server.base() + QStringLiteral("/dav"), QStringLiteral("u"), QStringLiteral("p"));
    test::TempDir local;
    const QString target = local.file(QStringLiteral("slow.bin"));
    auto task = client.downloadFile(QStringLiteral("slow.bin"), target);
    // Between two bytes, almost the whole limit passes on the clock: 30 times the limit in all.
    qint64 seen = 0;
    while (!task.isReady()) {
        ASSERT_TRUE(test::settle([&] {
            return QFileInfo(target + QStringLiteral(".sync.tmp")).size() > seen || task.isReady();
        }));
        seen = QFileInfo(target + QStringLiteral(".sync.tmp")).size();
        clock->advance(WebDavClient::kTimeoutMs - 1);
    }
    run(std::move(task));
    EXPECT_EQ(test::readFile(target), body);
}

// A server that sends the head and part of the body, then nothing, ends in time on the clock,
// with no temporary file left and the target as it was.
TEST(WebDavClientTest, ABodyThatStallsAfterItsHeadTimesOutAndLeavesNoTemporaryFile) {
    DavScriptServer server;
    DavScriptServer::Answer stalled{200, {}, "the first part", false, 1000};
    stalled.stall = true;
    server.on("GET", QStringLiteral("/dav/n.json.enc"), {stalled});
    ScopedManualClock clock;
    WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    test::TempDir local;
    const QString target = local.file(QStringLiteral("n.json.enc"));
    test::writeFile(target, "mine");
    auto task = client.downloadFile(QStringLiteral("n.json.enc"), target);
    ASSERT_TRUE(test::settle([&] { return QFileInfo(target + QStringLiteral(".sync.tmp")).size() > 0; }));
    clock->advance(WebDavClient::kTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock->advance(1);
    try {
        run(std::move(task));
        ADD_FAILURE() << "a stalled body held the download";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ErrorCode::timeout);
        EXPECT_EQ(e.message(), QStringLiteral("GET n.json.enc => the answer stalled: no bytes within 30 s"));
    }
    EXPECT_EQ(test::readFile(target), "mine");
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));
}

// An answer longer than the file should be is cut once it passes, and fails; the target stays.
TEST(WebDavClientTest, AnAnswerLongerThanExpectedIsCutAndRefused) {
    test::LoopbackServer server;
    const QByteArray huge(8 * 1024 * 1024, '\0');  // the index says 1,205 bytes
    server.set(QStringLiteral("/dav/n.json.enc"), test::LoopbackServer::Answer{200, {}, huge});
    WebDavClient client(server.base() + QStringLiteral("/dav"), QStringLiteral("u"), QStringLiteral("p"));
    test::TempDir local;
    const QString target = local.file(QStringLiteral("n.json.enc"));
    test::writeFile(target, "mine");
    try {
        run(client.downloadFile(QStringLiteral("n.json.enc"), target, 1205));
        ADD_FAILURE() << "the longer answer was taken";
    } catch (const IoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("GET n.json.enc => the answer is larger than the 1205 bytes expected; cut"));
    }
    EXPECT_EQ(test::readFile(target), "mine");
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));
    // Exactly the size expected is taken.
    server.set(QStringLiteral("/dav/n.json.enc"), test::LoopbackServer::Answer{200, {}, QByteArray(1205, 'x')});
    // The note it replaces was 0644 (another program's): the download is the owner's alone.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ReadOther);
    run(client.downloadFile(QStringLiteral("n.json.enc"), target, 1205));
    EXPECT_EQ(QFileInfo(target).size(), 1205);
    EXPECT_EQ(QFileInfo(target).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// Uploads go to a temporary name and are moved over the target; a failed move leaves no
// temporary file and the old file as it was.
TEST(WebDavClientTest, UploadsPutThenMoveAndAFailedMoveIsCleanedUp) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    auto client = test::davClient(DavKind::apache, c);
    test::TempDir local;
    const QByteArray big(3 * 1024 * 1024 + 7, 'n');
    test::writeFile(local.file(QStringLiteral("note")), big);
    run(client->uploadFile(QStringLiteral("n.json.enc"), local.file(QStringLiteral("note"))));
    EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/n.json.enc")), big);
    EXPECT_FALSE(QFile::exists(c.folder + QStringLiteral("/n.json.enc.~sync.tmp")));
    const QStringList logged = test::davLoggedRequests(DavKind::apache, c, 4).mid(2);  // past the collection's own
    EXPECT_EQ(logged, (QStringList{QStringLiteral("PUT /dav/%1/n.json.enc.~sync.tmp").arg(c.name),
                                   QStringLiteral("MOVE /dav/%1/n.json.enc.~sync.tmp").arg(c.name)}));

    DavScriptServer server;
    server.on("PUT", QStringLiteral("/dav/n.json.enc.~sync.tmp"), {{201, {}, {}}});
    server.on("MOVE", QStringLiteral("/dav/n.json.enc.~sync.tmp"), {{502, {}, {}}});
    server.on("DELETE", QStringLiteral("/dav/n.json.enc.~sync.tmp"), {{204, {}, {}}});
    WebDavClient scripted(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_EQ(
        failureOf([&] { run(scripted.uploadFile(QStringLiteral("n.json.enc"), local.file(QStringLiteral("note")))); }),
        QStringLiteral("MOVE n.json.enc.~sync.tmp \u2192 n.json.enc => 502"));
    EXPECT_EQ(server.lines(), (QStringList{"PUT /dav/n.json.enc.~sync.tmp", "MOVE /dav/n.json.enc.~sync.tmp",
                                           "DELETE /dav/n.json.enc.~sync.tmp"}));
    EXPECT_EQ(server.requests[0].body, big);
    EXPECT_EQ(server.requests[1].headers.value("destination"),
              (server.url() + QStringLiteral("/n.json.enc")).toLatin1());
    EXPECT_EQ(server.requests[1].headers.value("overwrite"), QByteArray("T"));
}

// A download that fails or is cut short leaves the old local file and no temporary one.
TEST(WebDavClientTest, ACutDownloadLeavesTheOldFile) {
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/cut.bin"), {{200, {}, "only part", false, 100000}});
    server.on("GET", QStringLiteral("/dav/err.bin"), {{503, {}, "busy"}});
    server.on("GET", QStringLiteral("/dav/ok.bin"), {{200, {}, "whole"}});
    WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    test::TempDir local;
    const QString target = local.file(QStringLiteral("deep/er/file.bin"));
    test::writeFile(target, "old bytes");
    EXPECT_TRUE(raises<IoError>([&] { run(client.downloadFile(QStringLiteral("cut.bin"), target)); }));
    EXPECT_EQ(failureOf([&] { run(client.downloadFile(QStringLiteral("err.bin"), target)); }),
              QStringLiteral("GET err.bin => 503"));
    EXPECT_EQ(test::readFile(target), QByteArray("old bytes"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));
    run(client.downloadFile(QStringLiteral("ok.bin"), local.file(QStringLiteral("new/one.bin"))));
    EXPECT_EQ(test::readFile(local.file(QStringLiteral("new/one.bin"))), QByteArray("whole"));
}

// Texts read into memory are capped; a larger answer fails clearly instead of filling memory.
TEST(WebDavClientTest, TextsAboveTheCapFail) {
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/index.json"),
              {{200, "Content-Type: application/json\r\n", QByteArray(WebDavClient::kMaxInMemoryBytes + 1, ' ')}});
    server.on("GET", QStringLiteral("/dav/latin.txt"),
              {{200, "Content-Type: text/plain; charset=ISO-8859-1\r\n", "caf\xe9"}});
    server.on("GET", QStringLiteral("/dav/plain.enc"),
              {{200, "Content-Type: application/octet-stream\r\n", "\xe4\xb8\xad"}});
    WebDavClient client(server.url(), QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_EQ(failureOf([&] { run(client.readTextWithEtag(QStringLiteral("index.json"))); }),
              QStringLiteral("GET index.json => the answer is larger than 64 MB"));
    // Declared charsets count; without one the text is UTF-8, as this program writes it.
    EXPECT_EQ(run(client.readTextWithEtag(QStringLiteral("latin.txt"))).text, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(run(client.readTextWithEtag(QStringLiteral("plain.enc"))).text, QStringLiteral("\u4e2d"));
}

}  // namespace
}  // namespace skerrow
