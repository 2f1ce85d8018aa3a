#include "core/sync/webdav_sync_adapter.h"

#include "core/sync/webdav_client.h"
#include "dav_script_server.h"
#include "failure_of.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>

namespace skerrow {
namespace {

using test::DavKind;
using test::DavScriptServer;
using test::failureOf;
using test::run;

WebDavSyncAdapter adapterOn(DavKind kind, const test::DavCollection& c) {
    return WebDavSyncAdapter(std::shared_ptr<WebDavClient>(test::davClient(kind, c)));
}

// Every operation a round uses, on each server: files land under the vault folder, listings
// name files and folders, the index reads back with a tag that guards the next write.
TEST(WebDavSyncAdapterTest, ARoundsOperationsOnEachServer) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheTls, DavKind::rclone}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        WebDavSyncAdapter store = adapterOn(kind, c);
        test::TempDir local;
        test::writeFile(local.file(QStringLiteral("a")), "note a");
        test::writeFile(local.file(QStringLiteral("p")), "picture");

        EXPECT_EQ(run(store.readIndexJsonWithMeta(QStringLiteral("v1"))).text, std::nullopt);
        EXPECT_EQ(run(store.readVaultMeta(QStringLiteral("v1"))), std::nullopt);
        EXPECT_EQ(run(store.listRemoteFiles(QStringLiteral("v1"), QStringLiteral("notes"))), QStringList{});
        EXPECT_FALSE(run(store.remoteFileExists(QStringLiteral("v1"), QStringLiteral("mk.json"))));
        EXPECT_EQ(run(store.checkActiveSyncSession(QStringLiteral("v1"))), std::nullopt);
        run(store.beginSyncSession(QStringLiteral("v1"), QStringLiteral("dev")));

        run(store.uploadFile(QStringLiteral("v1"), QStringLiteral("notes/a.json.enc"),
                             local.file(QStringLiteral("a"))));
        run(store.uploadFile(QStringLiteral("v1"), QStringLiteral("notes/attachments/my pic.png"),
                             local.file(QStringLiteral("p"))));
        run(store.uploadFile(QStringLiteral("v1"), QStringLiteral("mk.json"), local.file(QStringLiteral("a"))));
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v1/notes/attachments/my pic.png")), QByteArray("picture"));
        EXPECT_TRUE(run(store.remoteFileExists(QStringLiteral("v1"), QStringLiteral("mk.json"))));
        QStringList notes = run(store.listRemoteFiles(QStringLiteral("v1"), QStringLiteral("notes")));
        notes.sort();
        EXPECT_EQ(notes, (QStringList{QStringLiteral("a.json.enc"), QStringLiteral("attachments/")}));

        run(store.downloadFile(QStringLiteral("v1"), QStringLiteral("notes/attachments/my pic.png"),
                               local.file(QStringLiteral("in/p"))));
        EXPECT_EQ(test::readFile(local.file(QStringLiteral("in/p"))), QByteArray("picture"));
        EXPECT_TRUE(failureOf([&] {
                        run(store.downloadFile(QStringLiteral("v1"), QStringLiteral("notes/gone"),
                                               local.file(QStringLiteral("g"))));
                    }).contains(QLatin1String("404")));

        run(store.writeVaultMeta(QStringLiteral("v1"), QStringLiteral("meta \u4e2d")));
        EXPECT_EQ(run(store.readVaultMeta(QStringLiteral("v1"))), QStringLiteral("meta \u4e2d"));
        run(store.writeIndexJson(QStringLiteral("v2"), QStringLiteral("{\"files\":{}}"), std::nullopt));
        const RemoteIndexRead read = run(store.readIndexJsonWithMeta(QStringLiteral("v2")));
        EXPECT_EQ(read.text, QStringLiteral("{\"files\":{}}"));
        EXPECT_TRUE(read.etag);

        run(store.deleteRemoteFile(QStringLiteral("v1"), QStringLiteral("notes/a.json.enc")));
        run(store.deleteRemoteFile(QStringLiteral("v1"), QStringLiteral("notes/a.json.enc")));
        EXPECT_FALSE(QFile::exists(c.folder + QStringLiteral("/v1/notes/a.json.enc")));
        run(store.endSyncSession(QStringLiteral("v1")));
    }
}

// Apache gives a weak tag for about a second after a write, and If-Match with it always
// fails: the store waits for the strong tag and writes under it.
TEST(WebDavSyncAdapterTest, AQuickWriteAfterAWriteWaitsForTheStrongTag) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheDigest}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        WebDavSyncAdapter store = adapterOn(kind, c);
        bool sawWeak = false;
        for (int round = 0; round < 3; ++round) {
            const QString text = QStringLiteral("{\"round\":%1}").arg(round);
            const RemoteIndexRead before = run(store.readIndexJsonWithMeta(QStringLiteral("v")));
            run(store.writeIndexJson(QStringLiteral("v"), text, before.etag));
            const RemoteIndexRead after = run(store.readIndexJsonWithMeta(QStringLiteral("v")));
            EXPECT_EQ(after.text, text);
            ASSERT_TRUE(after.etag);
            sawWeak = sawWeak || isWeakEtag(*after.etag);
        }
        // The fault shows on the default tags only.
        EXPECT_EQ(sawWeak, kind == DavKind::apache);
    }
}

// The index and the vault metadata are read again only when their tag moved: an unchanged one
// costs a HEAD, not its download; another device's write, or one's own, is read anew.
TEST(WebDavSyncAdapterTest, AnUnchangedIndexOrVaultMetadataIsNotDownloadedAgain) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheDigest, DavKind::rclone}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        auto client = std::shared_ptr<WebDavClient>(test::davClient(kind, c));
        WebDavSyncAdapter store(client);
        WebDavSyncAdapter other = adapterOn(kind, c);  // another device
        const QString v = QStringLiteral("kept");
        // Apache's tag is weak for the second after a write; a weak one is never kept.
        const auto strongSoon = [&](const QString& name) {
            for (int i = 0; i < 40; ++i) {
                const std::optional<QString> tag = run(client->headEtag(v + u'/' + name));
                if (tag && !isWeakEtag(*tag)) return;
                QEventLoop loop;
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
                loop.exec();
            }
        };
        run(other.writeIndexJson(v, QStringLiteral("{\"files\":{\"a\":1}}"), std::nullopt));
        run(other.writeVaultMeta(v, QStringLiteral("meta one")));
        strongSoon(QStringLiteral("index.json"));
        strongSoon(QStringLiteral("vault_meta.enc"));
        const auto gets = [&] { return client->requestsSent().value(QStringLiteral("GET")); };

        EXPECT_EQ(run(store.readIndexJsonWithMeta(v)).text, QStringLiteral("{\"files\":{\"a\":1}}"));
        EXPECT_EQ(run(store.readVaultMeta(v)), QStringLiteral("meta one"));
        const qint64 afterFirst = gets();
        const RemoteIndexRead again = run(store.readIndexJsonWithMeta(v));
        EXPECT_EQ(again.text, QStringLiteral("{\"files\":{\"a\":1}}"));
        EXPECT_TRUE(again.etag);
        EXPECT_EQ(run(store.readVaultMeta(v)), QStringLiteral("meta one"));
        EXPECT_EQ(gets(), afterFirst) << "an unchanged file was downloaded again";

        run(other.writeIndexJson(v, QStringLiteral("{\"files\":{\"b\":2}}"), std::nullopt));
        EXPECT_EQ(run(store.readIndexJsonWithMeta(v)).text, QStringLiteral("{\"files\":{\"b\":2}}"));
        run(store.writeVaultMeta(v, QStringLiteral("meta two")));
        run(other.writeVaultMeta(v, QStringLiteral("meta three")));
        EXPECT_EQ(run(store.readVaultMeta(v)), QStringLiteral("meta three"));
    }
}

// A tag another device's write replaced fails with the index path's 412 and keeps its text.
TEST(WebDavSyncAdapterTest, AStaleTagFailsWith412) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheDigest}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        WebDavSyncAdapter mine = adapterOn(kind, c);
        WebDavSyncAdapter theirs = adapterOn(kind, c);
        run(mine.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"a\":1}"), std::nullopt));
        const RemoteIndexRead read = run(mine.readIndexJsonWithMeta(QStringLiteral("v")));
        run(theirs.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"b\":22}"), read.etag));
        EXPECT_EQ(
            failureOf([&] { run(mine.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"a\":2}"), read.etag)); }),
            QStringLiteral("PUT v/index.json => 412 (Precondition Failed)"));
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v/index.json")), QByteArray("{\"b\":22}"));
    }
}

// The tag of this store's own index and metadata writes is learned when its session ends, so the
// next read of either only asks HEAD; a file another writer replaced before that is not taken for
// the text written (its length differs) and is read again. On each kind of server.
TEST(WebDavSyncAdapterTest, TheTagsOfItsOwnWritesAreLearnedButNeverAnotherWritersFile) {
    for (const DavKind kind : {DavKind::apache, DavKind::apacheDigest, DavKind::rclone}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        auto dav = std::shared_ptr<WebDavClient>(test::davClient(kind, c));
        WebDavSyncAdapter mine(dav);
        WebDavSyncAdapter theirs = adapterOn(kind, c);
        const QString v = QStringLiteral("v");
        EXPECT_TRUE(mine.tellsOwnIndexEtag());
        run(mine.writeIndexJson(v, QStringLiteral("{\"a\":1}"), std::nullopt));
        run(mine.writeVaultMeta(v, QStringLiteral("meta one")));
        const std::optional<QString> tag = run(mine.indexEtagAfterOwnWrite(v));
        ASSERT_TRUE(tag);
        run(mine.endSyncSession(v));
        const qint64 getsBefore = dav->requestsSent().value(QStringLiteral("GET"));
        const RemoteIndexRead read = run(mine.readIndexJsonWithMeta(v));
        EXPECT_EQ(read.text, QStringLiteral("{\"a\":1}"));
        EXPECT_EQ(run(mine.readVaultMeta(v)), QStringLiteral("meta one"));
        EXPECT_EQ(dav->requestsSent().value(QStringLiteral("GET")), getsBefore) << "a text of its own was downloaded";

        // Another writer's index lands between this store's write and the end of its session.
        run(mine.writeIndexJson(v, QStringLiteral("{\"a\":2}"), read.etag));
        run(theirs.writeIndexJson(v, QStringLiteral("{\"b\":333}"), std::nullopt));
        run(mine.endSyncSession(v));
        EXPECT_FALSE(run(mine.indexEtagAfterOwnWrite(v)));
        EXPECT_EQ(run(mine.readIndexJsonWithMeta(v)).text, QStringLiteral("{\"b\":333}"));
    }
}

// Runs the task to its end, moving the manual clock on by one step whenever nothing reached the
// server for a short while (the store then sleeps on the clock; a request in flight only sees
// its 30-second head limit move by a step).
template <typename T>
T runAdvancing(QCoro::Task<T>&& task, ManualClock& clock, const DavScriptServer& server, qint64 stepMs) {
    qsizetype seen = -1;
    while (!task.isReady()) {
        QEventLoop turn;
        QTimer::singleShot(20, &turn, &QEventLoop::quit);
        turn.exec();
        if (task.isReady()) break;
        if (server.requests.size() == seen && clock.pendingTimers() > 0) clock.advance(stepMs);
        seen = server.requests.size();
    }
    return run(std::move(task));
}

// The weak-tag wait, answer by answer: the strong tag of the same value is sent, a changed
// value or a vanished file is the 412 path without a write, a tag that stays weak gives up.
TEST(WebDavSyncAdapterTest, WeakTagsAreNeverSent) {
    using A = DavScriptServer::Answer;
    const A weakA{200, "ETag: W/\"a\"\r\n", {}};
    const A strongA{200, "ETag: \"a\"\r\n", {}};
    const A weakB{200, "ETag: W/\"b\"\r\n", {}};
    const QString refused = QStringLiteral("PUT v/index.json => 412 (Precondition Failed)");
    const struct {
        const char* label;
        std::optional<QString> expected;
        QList<A> heads;
        QByteArray ifMatch;  // the If-Match of the PUT; empty: no PUT at all
        QString failure;
    } cases[] = {
        {"weak turns strong", QStringLiteral("W/\"a\""), {weakA, strongA}, "\"a\"", {}},
        {"strong at once", QStringLiteral("W/\"a\""), {strongA}, "\"a\"", {}},
        {"another value", QStringLiteral("W/\"a\""), {weakA, weakB}, {}, refused},
        {"another strong value", QStringLiteral("W/\"a\""), {{200, "ETag: \"b\"\r\n", {}}}, {}, refused},
        {"file gone", QStringLiteral("W/\"a\""), {{404, {}, {}}}, {}, refused},
        {"stays weak", QStringLiteral("W/\"a\""), {weakA}, {}, refused},
        {"a strong tag is sent as it is", QStringLiteral("\"a\""), {weakB}, "\"a\"", {}},
        {"no tag writes unguarded", std::nullopt, {weakB}, "none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedManualClock clock;
        DavScriptServer server;
        server.on("PROPFIND", QStringLiteral("/dav/v/"), {{207, {}, "<x/>"}});
        server.on("HEAD", QStringLiteral("/dav/v/index.json"), c.heads);
        server.on("PUT", QStringLiteral("/dav/v/index.json"), {{204, {}, {}}});
        WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
        EXPECT_EQ(failureOf([&] {
                      runAdvancing(store.writeIndexJson(QStringLiteral("v"), QStringLiteral("{}"), c.expected), *clock,
                                   server, WebDavSyncAdapter::kStrongTagPollMs);
                  }),
                  c.failure.isEmpty() ? QStringLiteral("(no failure)") : c.failure);
        QList<DavScriptServer::Request> puts;
        for (const auto& r : server.requests)
            if (r.method == "PUT") puts << r;
        if (c.ifMatch.isEmpty()) {
            EXPECT_TRUE(puts.isEmpty());
            continue;
        }
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0].headers.value("if-match", "none"), c.ifMatch);
        for (const auto& r : server.requests)
            EXPECT_FALSE(r.headers.value("if-match").startsWith("W/")) << r.line().toStdString();
    }
}

// With no ETag from GET and HEAD the tag comes from PROPFIND's getetag; a server with none at
// all is logged once.
TEST(WebDavSyncAdapterTest, ATagMissingFromTheHeadersIsReadFromTheProperties) {
    const QByteArray multistatus =
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/v/index.json</D:href>"
        "<D:propstat><D:prop><D:getetag>\"p1\"</D:getetag></D:prop></D:propstat></D:response></D:multistatus>";
    {
        DavScriptServer server;
        server.on("GET", QStringLiteral("/dav/v/index.json"), {{200, {}, "{}"}});
        server.on("HEAD", QStringLiteral("/dav/v/index.json"), {{200, {}, {}}});
        server.on("PROPFIND", QStringLiteral("/dav/v/index.json"), {{207, {}, multistatus}});
        WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
        const RemoteIndexRead read = run(store.readIndexJsonWithMeta(QStringLiteral("v")));
        EXPECT_EQ(read.text, QStringLiteral("{}"));
        EXPECT_EQ(read.etag, QStringLiteral("\"p1\""));
        EXPECT_EQ(server.requests.last().headers.value("depth"), QByteArray("0"));
    }
    DavScriptServer server;
    server.on("GET", QStringLiteral("/dav/v/index.json"), {{200, {}, "{}"}});
    server.on("HEAD", QStringLiteral("/dav/v/index.json"), {{200, {}, {}}});
    server.on("PROPFIND", QStringLiteral("/dav/v/index.json"), {{207, {}, "<D:multistatus xmlns:D=\"DAV:\"/>"}});
    WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
    log::Capture capture;
    EXPECT_EQ(run(store.readIndexJsonWithMeta(QStringLiteral("v"))).etag, std::nullopt);
    EXPECT_EQ(run(store.readIndexJsonWithMeta(QStringLiteral("v"))).etag, std::nullopt);
    EXPECT_EQ(capture.lines().filter(QStringLiteral("reports no ETag")).size(), 1)
        << capture.lines().join(u'\n').toStdString();
}

// The folders of a round are made once: after them, an upload costs its PUT and MOVE. A folder
// another device removed meanwhile is made again.
TEST(WebDavSyncAdapterTest, UploadsMakeEachFolderOnceAndThenCostAPutAndAMove) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    WebDavSyncAdapter store = adapterOn(DavKind::apache, c);
    test::TempDir local;
    test::writeFile(local.file(QStringLiteral("x")), "x");
    const QString v = QStringLiteral("/dav/%1/v").arg(c.name);
    for (const char* path : {"notes/attachments/1.png", "notes/attachments/2.png", "notes/a.json.enc"})
        run(store.uploadFile(QStringLiteral("v"), QString::fromLatin1(path), local.file(QStringLiteral("x"))));
    const QStringList expected = {
        "PROPFIND " + v + "/",
        "MKCOL " + v + "/",
        "PROPFIND " + v + "/notes/",
        "MKCOL " + v + "/notes/",
        "PROPFIND " + v + "/notes/attachments/",
        "MKCOL " + v + "/notes/attachments/",
        "PUT " + v + "/notes/attachments/1.png.~sync.tmp",
        "MOVE " + v + "/notes/attachments/1.png.~sync.tmp",
        "PUT " + v + "/notes/attachments/2.png.~sync.tmp",
        "MOVE " + v + "/notes/attachments/2.png.~sync.tmp",
        "PUT " + v + "/notes/a.json.enc.~sync.tmp",
        "MOVE " + v + "/notes/a.json.enc.~sync.tmp",
    };
    EXPECT_EQ(test::davLoggedRequests(DavKind::apache, c, 2 + int(expected.size())).mid(2), expected);

    auto other = test::davClient(DavKind::apache, c);
    run(other->deleteRemote(QStringLiteral("v/notes")));
    run(store.uploadFile(QStringLiteral("v"), QStringLiteral("notes/attachments/3.png"),
                         local.file(QStringLiteral("x"))));
    EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v/notes/attachments/3.png")), QByteArray("x"));
}

// Uploads running at the same time into new folders share each folder's one check: the first
// upload's PROPFIND and MKCOL serve the others waiting on them.
TEST(WebDavSyncAdapterTest, UploadsAtTheSameTimeMakeEachNewFolderOnce) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    WebDavSyncAdapter store = adapterOn(DavKind::apache, c);
    test::TempDir local;
    test::writeFile(local.file(QStringLiteral("x")), "x");
    std::vector<QCoro::Task<void>> uploads;
    for (int i = 0; i < 8; ++i)
        uploads.push_back(store.uploadFile(QStringLiteral("v"), QStringLiteral("notes/deep/%1.json.enc").arg(i),
                                           local.file(QStringLiteral("x"))));
    for (QCoro::Task<void>& u : uploads) run(std::move(u));
    const QString v = QStringLiteral("/dav/%1/v").arg(c.name);
    const QStringList logged = test::davLoggedRequests(DavKind::apache, c, 2 + 6 + 16).mid(2);
    EXPECT_EQ(logged.mid(0, 6),
              (QStringList{"PROPFIND " + v + "/", "MKCOL " + v + "/", "PROPFIND " + v + "/notes/",
                           "MKCOL " + v + "/notes/", "PROPFIND " + v + "/notes/deep/", "MKCOL " + v + "/notes/deep/"}));
    EXPECT_EQ(logged.filter(QStringLiteral("PUT ")).size(), 8);
    EXPECT_EQ(logged.filter(QStringLiteral("MOVE ")).size(), 8);
    EXPECT_EQ(logged.size(), 6 + 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v/notes/deep/%1.json.enc").arg(i)), QByteArray("x"));
    EXPECT_EQ(store.client().requestsSent().value(QStringLiteral("MKCOL")), 3);
    EXPECT_EQ(store.client().requestsSent().value(QStringLiteral("PROPFIND 0")), 3);
    EXPECT_EQ(store.client().requestsSent().value(QStringLiteral("PUT")), 8);
}

// A failed shared check fails every upload waiting on it, and the next upload checks afresh
// (the folder is never taken as made).
TEST(WebDavSyncAdapterTest, AFailedFolderCheckFailsItsWaitersAndIsTriedAgainLater) {
    DavScriptServer server;
    server.on("PROPFIND", QStringLiteral("/dav/v/"), {{404, {}, {}}});
    server.on("MKCOL", QStringLiteral("/dav/v/"), {{500, {}, {}}, {201, {}, {}}});
    server.on("PROPFIND", QStringLiteral("/dav/v/notes/"), {{207, {}, "<x/>"}});
    server.on("PUT", QStringLiteral("/dav/v/notes/a.~sync.tmp"), {{201, {}, {}}});
    server.on("MOVE", QStringLiteral("/dav/v/notes/a.~sync.tmp"), {{201, {}, {}}});
    WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
    test::TempDir local;
    test::writeFile(local.file(QStringLiteral("a")), "a");
    std::vector<QCoro::Task<void>> uploads;
    for (int i = 0; i < 3; ++i)
        uploads.push_back(
            store.uploadFile(QStringLiteral("v"), QStringLiteral("notes/a"), local.file(QStringLiteral("a"))));
    for (QCoro::Task<void>& u : uploads)
        EXPECT_EQ(failureOf([&] { run(std::move(u)); }), QStringLiteral("MKCOL v => 500"));
    EXPECT_EQ(server.lines(), (QStringList{QStringLiteral("PROPFIND /dav/v/"), QStringLiteral("MKCOL /dav/v/")}));

    run(store.uploadFile(QStringLiteral("v"), QStringLiteral("notes/a"), local.file(QStringLiteral("a"))));
    EXPECT_EQ(server.lines().mid(2),
              (QStringList{QStringLiteral("PROPFIND /dav/v/"), QStringLiteral("MKCOL /dav/v/"),
                           QStringLiteral("PROPFIND /dav/v/notes/"), QStringLiteral("PUT /dav/v/notes/a.~sync.tmp"),
                           QStringLiteral("MOVE /dav/v/notes/a.~sync.tmp")}));
}

// A missing folder lists empty; a refused or failed listing raises, since an empty one would
// read as every remote file deleted.
TEST(WebDavSyncAdapterTest, OnlyAMissingFolderListsEmpty) {
    DavScriptServer server;
    server.on("PROPFIND", QStringLiteral("/dav/v/notes/"), {{401, {}, {}}, {503, {}, {}}, {404, {}, {}}});
    WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_THROW(run(store.listRemoteFiles(QStringLiteral("v"), QStringLiteral("notes"))), AuthRequired);
    EXPECT_EQ(failureOf([&] { run(store.listRemoteFiles(QStringLiteral("v"), QStringLiteral("notes"))); }),
              QStringLiteral("PROPFIND v/notes => 503"));
    EXPECT_EQ(run(store.listRemoteFiles(QStringLiteral("v"), QStringLiteral("notes"))), QStringList{});
}

}  // namespace
}  // namespace skerrow

namespace skerrow {
namespace {

// The If-Match check on real servers: Apache refuses a wrong tag with 412 and is trusted;
// rclone accepts it, so its rounds take the lock file, and a write over an index another
// writer changed is refused with the server's answer named.
TEST(WebDavSyncAdapterTest, AServerThatIgnoresIfMatchIsCaughtAndItsRoundsTakeALock) {
    for (const DavKind kind : {DavKind::apache, DavKind::rclone}) {
        SCOPED_TRACE(test::davKindName(kind));
        const test::DavCollection c = test::davCollection(kind);
        WebDavSyncAdapter mine = adapterOn(kind, c);
        WebDavSyncAdapter theirs = adapterOn(kind, c);
        run(mine.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"a\":1}"), std::nullopt));
        EXPECT_EQ(run(mine.checkActiveSyncSession(QStringLiteral("v"))), std::nullopt);
        ASSERT_TRUE(mine.guardCheck());
        const bool ignores = kind == DavKind::rclone;
        EXPECT_EQ(mine.guardCheck()->guarded, !ignores) << mine.guardCheck()->why.toStdString();
        if (ignores) {
            EXPECT_EQ(mine.guardCheck()->why, QStringLiteral("a PUT with a wrong If-Match was accepted instead of 412"));
        }
        EXPECT_FALSE(QFile::exists(c.folder + QStringLiteral("/") + WebDavSyncAdapter::kProbeFile));

        run(mine.beginSyncSession(QStringLiteral("v"), QStringLiteral("device-a")));
        EXPECT_EQ(QFile::exists(c.folder + QStringLiteral("/v/.sync_lock.json")), ignores);
        // The other device sees the round running where there is a lock.
        EXPECT_EQ(run(theirs.checkActiveSyncSession(QStringLiteral("v"))),
                  ignores ? std::optional<QString>(QStringLiteral("device-a")) : std::nullopt);

        const RemoteIndexRead read = run(mine.readIndexJsonWithMeta(QStringLiteral("v")));
        test::writeFile(c.folder + QStringLiteral("/v/index.json"), "{\"b\":22}");  // another writer
        const QString refused = failureOf([&] {
            run(mine.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"a\":2}"), read.etag));
        });
        EXPECT_TRUE(refused.contains(QLatin1String("412"))) << refused.toStdString();
        if (ignores) {
            EXPECT_EQ(refused, QStringLiteral("PUT v/index.json => 412 (the index on the server changed since it was read)"));
        }
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v/index.json")), QByteArray("{\"b\":22}"));
        // Read again, the write lands.
        const RemoteIndexRead again = run(mine.readIndexJsonWithMeta(QStringLiteral("v")));
        run(mine.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"a\":3}"), again.etag));
        EXPECT_EQ(test::readFile(c.folder + QStringLiteral("/v/index.json")), QByteArray("{\"a\":3}"));

        run(mine.endSyncSession(QStringLiteral("v")));
        EXPECT_FALSE(QFile::exists(c.folder + QStringLiteral("/v/.sync_lock.json")));
        EXPECT_EQ(run(theirs.checkActiveSyncSession(QStringLiteral("v"))), std::nullopt);
    }
}

// Servers whose tags cannot guard a write: weak tags only (which once ended every round with a
// 412 blamed on another device) and a new tag at every read. Both are caught by the check and
// their index writes go ahead under the lock, without If-Match.
TEST(WebDavSyncAdapterTest, WeakOrChangingTagsOnlyAreCaughtAndIndexWritesStillLand) {
    using A = DavScriptServer::Answer;
    const struct {
        const char* label;
        QList<A> probeHeads;
        QString why;
    } cases[] = {
        {"weak only", {{200, "ETag: W/\"p\"\r\n", {}}}, QStringLiteral("the server gives only weak ETags")},
        {"changing", {{200, "ETag: \"p1\"\r\n", {}}, {200, "ETag: \"p2\"\r\n", {}}},
         QStringLiteral("the server's ETag changes without a write (\"p1\", then \"p2\")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedManualClock clock;
        DavScriptServer server;
        server.on("PROPFIND", QStringLiteral("/dav/v/"), {{207, {}, "<x/>"}});
        server.on("PUT", QStringLiteral("/dav/") + WebDavSyncAdapter::kProbeFile, {{201, {}, {}}});
        server.on("HEAD", QStringLiteral("/dav/") + WebDavSyncAdapter::kProbeFile, c.probeHeads);
        server.on("DELETE", QStringLiteral("/dav/") + WebDavSyncAdapter::kProbeFile, {{204, {}, {}}});
        server.on("GET", QStringLiteral("/dav/v/index.json"), {{200, "ETag: W/\"i\"\r\n", "{\"files\":{}}"}});
        server.on("PUT", QStringLiteral("/dav/v/index.json"), {{204, {}, {}}});
        WebDavSyncAdapter store(std::make_shared<WebDavClient>(server.url(), QStringLiteral("u"), QStringLiteral("p")));
        runAdvancing(store.checkActiveSyncSession(QStringLiteral("v")), *clock, server, WebDavSyncAdapter::kStrongTagPollMs);
        ASSERT_TRUE(store.guardCheck());
        EXPECT_FALSE(store.guardCheck()->guarded);
        EXPECT_EQ(store.guardCheck()->why, c.why);

        const RemoteIndexRead read = run(store.readIndexJsonWithMeta(QStringLiteral("v")));
        EXPECT_EQ(failureOf([&] {
                      runAdvancing(store.writeIndexJson(QStringLiteral("v"), QStringLiteral("{\"files\":{\"a\":{}}}"), read.etag),
                                   *clock, server, WebDavSyncAdapter::kStrongTagPollMs);
                  }),
                  QStringLiteral("(no failure)"));
        const auto put = std::find_if(server.requests.begin(), server.requests.end(), [](const DavScriptServer::Request& r) {
            return r.line() == QLatin1String("PUT /dav/v/index.json");
        });
        ASSERT_NE(put, server.requests.end());
        EXPECT_FALSE(put->headers.contains("if-match"));
        EXPECT_EQ(put->body, "{\"files\":{\"a\":{}}}");
    }
}

}  // namespace
}  // namespace skerrow
