#include "core/sync/dropbox_client.h"

#include "core/sync/dropbox_auth.h"
#include "dropbox_stand_in.h"
#include "failure_of.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <functional>
#include <memory>

namespace skerrow {
namespace {

using test::DropboxStandIn;
using test::run;
using Answer = DropboxStandIn::Answer;

using test::failureOf;

// A client as the store builds it: a first token from the refresh token, refreshed through
// the same auth.
struct Account {
    DropboxStandIn server;
    std::shared_ptr<DropboxAuth> auth;
    std::unique_ptr<DropboxClient> client;

    explicit Account(QString refreshToken = QStringLiteral("refresh-standin"))
        : server(QStringLiteral("standinkey"), refreshToken) {
        auth = std::make_shared<DropboxAuth>(server.appKey(), server.base());
        client = std::make_unique<DropboxClient>(
            server.issueToken(), DropboxAuth::refresher(auth, server.refreshToken()), server.endpoints());
    }
};

// One call of each kind of route, each against a file the stand-in holds.
struct Route {
    const char* label;
    QString route;
    std::function<void(DropboxClient&)> call;
};

QList<Route> routes() {
    return {
        {"rpc", QStringLiteral("/2/files/get_metadata"),
         [](DropboxClient& c) { EXPECT_TRUE(run(c.getMetadata(QStringLiteral("/v/a.txt")))); }},
        {"download", QStringLiteral("/2/files/download"),
         [](DropboxClient& c) {
             EXPECT_EQ(run(c.readText(QStringLiteral("/v/a.txt"))).text, QStringLiteral("alpha"));
         }},
        {"upload", QStringLiteral("/2/files/upload"),
         [](DropboxClient& c) { run(c.writeText(QStringLiteral("/v/a.txt"), QStringLiteral("alpha"))); }},
    };
}

// An expired token is refreshed once and the request repeated with the new token, which later
// calls keep using; a second 401 is AuthRequired with no further refresh; a revoked refresh
// token is AuthRequired too. On the RPC and the content routes alike.
TEST(DropboxClientTest, OneRefreshOn401ThenAuthRequired) {
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.label);
        {
            Account a;
            a.server.putFile(QStringLiteral("/v/a.txt"), "alpha");
            a.server.expireTokens();
            r.call(*a.client);
            r.call(*a.client);
            ASSERT_EQ(a.server.routes(), (QStringList{r.route, QStringLiteral("/oauth2/token"), r.route, r.route}));
            EXPECT_EQ(a.server.requests[0].bearer(), QStringLiteral("sl.standin-1"));
            EXPECT_EQ(a.server.requests[2].bearer(), QStringLiteral("sl.standin-2"));
            EXPECT_EQ(a.server.requests[3].bearer(), QStringLiteral("sl.standin-2"));
        }
        {
            Account a;
            a.server.putFile(QStringLiteral("/v/a.txt"), "alpha");
            a.server.script(r.route, {{401, {}, "{}"}, {401, {}, "{}"}});
            const QString failure = failureOf([&] {
                try {
                    r.call(*a.client);
                } catch (const AuthRequired& e) {
                    throw IoError(QStringLiteral("AuthRequired: ") + e.message());
                }
            });
            EXPECT_EQ(failure, QStringLiteral("AuthRequired: Dropbox authentication failed"));
            EXPECT_EQ(a.server.routes(), (QStringList{r.route, QStringLiteral("/oauth2/token"), r.route}));
        }
        {
            Account a;
            a.server.putFile(QStringLiteral("/v/a.txt"), "alpha");
            a.server.expireTokens();
            a.server.revokeRefreshToken();
            EXPECT_THROW(r.call(*a.client), AuthRequired);
            EXPECT_EQ(a.server.routes(), (QStringList{r.route, QStringLiteral("/oauth2/token")}));
        }
    }
}

// No request leaves without a token: an empty refresh token, a client without a token and no
// way to get one, and a build without an app key send nothing; a client whose token is empty
// but can refresh sends its first request with the fresh token.
TEST(DropboxClientTest, NoNetworkRequestWithAnEmptyToken) {
    DropboxStandIn server;
    auto auth = std::make_shared<DropboxAuth>(server.appKey(), server.base());
    EXPECT_THROW(run(auth->refreshAccessToken(QString())), AuthRequired);

    const struct {
        const char* label;
        DropboxClient::Refresh refresh;
    } cases[] = {
        {"no refresher", nullptr},
        {"empty refresh token", DropboxAuth::refresher(auth, QString())},
        {"refresher yields nothing", [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DropboxClient client(QString(), c.refresh, server.endpoints());
        EXPECT_THROW(run(client.getMetadata(QStringLiteral("/v/a"))), AuthRequired);
        EXPECT_THROW(run(client.writeText(QStringLiteral("/v/a"), QStringLiteral("x"))), AuthRequired);
    }
    DropboxAuth keyless(QString(), server.base());
    EXPECT_EQ(failureOf([&] { run(keyless.refreshAccessToken(server.refreshToken())); }),
              QStringLiteral("Token refresh failed: this build has no Dropbox app key"));
    EXPECT_TRUE(server.requests.isEmpty()) << server.routes().join(u' ').toStdString();

    DropboxClient client(QString(), DropboxAuth::refresher(auth, server.refreshToken()), server.endpoints());
    EXPECT_FALSE(run(client.getMetadata(QStringLiteral("/v/a"))));
    ASSERT_EQ(server.routes(), (QStringList{QStringLiteral("/oauth2/token"), QStringLiteral("/2/files/get_metadata")}));
    EXPECT_EQ(server.requests[1].bearer(), QStringLiteral("sl.standin-1"));
}

// The token form: the fields in order, escaped (a "+" in a token would otherwise arrive as a
// blank); a refused refresh says so without repeating the token, even when the answer does.
TEST(DropboxClientTest, TheTokenFormAndARefusedRefresh) {
    const QString token = QStringLiteral("r+t/o=k&en");
    DropboxStandIn server(QStringLiteral("standinkey"), token);
    DropboxAuth auth(server.appKey(), server.base());
    EXPECT_EQ(run(auth.refreshAccessToken(token)), QStringLiteral("sl.standin-1"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(server.requests[0].body,
              "grant_type=refresh_token&refresh_token=r%2Bt%2Fo%3Dk%26en&client_id=standinkey");

    const struct {
        const char* label;
        Answer answer;
        bool authRequired;
        QString text;
    } cases[] = {
        {"refused, the token echoed",
         {400, {}, R"({"error": "invalid_grant", "token": "r+t/o=k&en"})"},
         true,
         QStringLiteral(R"(Token refresh failed: 400 {"error": "invalid_grant", "token": "…"})")},
        {"server error", {503, {}, "busy"}, false, QStringLiteral("Token refresh failed: 503 busy")},
        {"no token in the answer",
         {200, {}, R"({"token_type": "bearer"})"},
         false,
         QStringLiteral("Token refresh failed: 200 (no access token in the answer)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.script(QStringLiteral("/oauth2/token"), {c.answer});
        bool authRequired = false;
        const QString text = failureOf([&] {
            try {
                run(auth.refreshAccessToken(token));
            } catch (const AuthRequired&) {
                authRequired = true;
                throw;
            }
        });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(authRequired, c.authRequired);
    }
}

// 409 answers by their error summary: one naming not_found anywhere is DropboxNotFound, any
// other (or none) DropboxConflict; the operations that expect one of them take it in stride.
TEST(DropboxClientTest, ConflictSummaries) {
    const struct {
        const char* label;
        QByteArray body;
        QString deleteFailure;
        QString metadataFailure;  // empty: no file, no failure
        QString createFailure;    // empty: success
    } cases[] = {
        {"lookup not found", R"({"error_summary": "path_lookup/not_found/..", "error": {}})",
         QStringLiteral("DropboxNotFound: path_lookup/not_found/.."), QString(),
         QStringLiteral("DropboxNotFound: path_lookup/not_found/..")},
        {"not_found deep inside", R"({"error_summary": "from_lookup/path/not_found/."})",
         QStringLiteral("DropboxNotFound: from_lookup/path/not_found/."), QString(),
         QStringLiteral("DropboxNotFound: from_lookup/path/not_found/.")},
        {"path conflict", R"({"error_summary": "path/conflict/folder/.."})",
         QStringLiteral("DropboxConflict: path/conflict/folder/.."),
         QStringLiteral("DropboxConflict: path/conflict/folder/.."), QString()},
        {"no summary", R"({"error": {".tag": "other"}})", QStringLiteral("DropboxConflict: "),
         QStringLiteral("DropboxConflict: "), QString()},
        {"not JSON", "conflict", QStringLiteral("DropboxConflict: "), QStringLiteral("DropboxConflict: "), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Account a;
        for (const char* route : {"/2/files/delete_v2", "/2/files/get_metadata", "/2/files/create_folder_v2"})
            a.server.script(QLatin1String(route), {{409, {}, c.body}});
        EXPECT_EQ(failureOf([&] { run(a.client->deleteFile(QStringLiteral("/v/a"))); }), c.deleteFailure);
        if (c.metadataFailure.isEmpty())
            EXPECT_FALSE(run(a.client->getMetadata(QStringLiteral("/v/a"))));
        else
            EXPECT_EQ(failureOf([&] { run(a.client->getMetadata(QStringLiteral("/v/a"))); }), c.metadataFailure);
        if (c.createFailure.isEmpty())
            run(a.client->createFolder(QStringLiteral("/v/n")));
        else
            EXPECT_EQ(failureOf([&] { run(a.client->createFolder(QStringLiteral("/v/n"))); }), c.createFailure);
    }
}

// Content routes: a missing file reads as none and downloads as DropboxNotFound; any other 409
// is a failure (a file there that cannot be read is no empty store); an upload refused for
// another reason than a conflict is no DropboxConflict; other statuses fail with their number.
TEST(DropboxClientTest, ContentFailures) {
    Account a;
    test::TempDir local;
    const QString target = local.file(QStringLiteral("a.bin"));
    test::writeFile(target, "kept");
    EXPECT_EQ(run(a.client->readText(QStringLiteral("/v/missing"))).text, std::nullopt);
    try {
        run(a.client->downloadFile(QStringLiteral("/v/missing"), target));
        ADD_FAILURE() << "no failure";
    } catch (const DropboxNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("DropboxNotFound: File not found: /v/missing"));
        EXPECT_EQ(e.code(), ErrorCode::notFound);
    }
    a.server.putFolder(QStringLiteral("/v/folder"));
    EXPECT_EQ(failureOf([&] { run(a.client->readText(QStringLiteral("/v/folder"))); }),
              QStringLiteral("Download failed: 409 path/not_file/.."));
    a.server.script(QStringLiteral("/2/files/download"), {{503, {}, "busy"}, {429, "Retry-After: 1\r\n", {}}});
    EXPECT_EQ(failureOf([&] { run(a.client->downloadFile(QStringLiteral("/v/a"), target)); }),
              QStringLiteral("Download failed: 503"));
    EXPECT_EQ(failureOf([&] { run(a.client->readText(QStringLiteral("/v/a"))); }),
              QStringLiteral("Download failed: 429"));
    EXPECT_EQ(test::readFile(target), "kept");
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".sync.tmp")));

    a.server.script(QStringLiteral("/2/files/upload"),
                    {{409, {}, R"({"error_summary": "path/insufficient_space/.."})"}, {500, {}, "oops"}});
    EXPECT_EQ(failureOf([&] { run(a.client->writeText(QStringLiteral("/v/a"), QStringLiteral("x"))); }),
              QStringLiteral(R"(Upload failed: 409 {"error_summary": "path/insufficient_space/.."})"));
    EXPECT_EQ(failureOf([&] { run(a.client->writeText(QStringLiteral("/v/a"), QStringLiteral("x"))); }),
              QStringLiteral("Upload failed: 500 oops"));
    EXPECT_EQ(a.server.file(QStringLiteral("/v/a")), std::nullopt);
}

// The manual clock, with the delay of every timer asked for.
class RecordingClock final : public Clock {
public:
    RecordingClock() { Clock::setCurrent(this); }
    ~RecordingClock() override { Clock::setCurrent(nullptr); }
    qint64 nowMs() const override { return inner.nowMs(); }
    TimerId schedule(qint64 delayMs, Callback callback) override {
        delays << delayMs;
        return inner.schedule(delayMs, std::move(callback));
    }
    void cancel(TimerId id) override { inner.cancel(id); }
    // The waits, leaving out the head limits of the requests.
    QList<qint64> waits() const {
        QList<qint64> out;
        for (const qint64 d : delays)
            if (d != DropboxClient::kTimeoutMs) out << d;
        return out;
    }
    ManualClock inner;
    QList<qint64> delays;
};

// A 429 on an RPC call waits on the clock as long as "retry-after" says (one second when absent
// or not a number) and repeats; each further 429 waits again. A 401 after a 429 is not
// refreshed.
TEST(DropboxClientTest, RateLimitWaitsOnTheClock) {
    const struct {
        const char* label;
        QList<Answer> answers;
        QList<qint64> waits;
        bool authRequired;
    } cases[] = {
        {"retry-after 3", {{429, "Retry-After: 3\r\n", "too_many_requests"}}, {3000}, false},
        {"no retry-after", {{429, {}, "too_many_requests"}}, {1000}, false},
        {"retry-after not a number", {{429, "Retry-After: soon\r\n", {}}}, {1000}, false},
        {"two in a row", {{429, "Retry-After: 2\r\n", {}}, {429, {}, {}}}, {2000, 1000}, false},
        {"then 401", {{429, {}, {}}, {401, {}, "{}"}}, {1000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Account a;
        a.server.putFile(QStringLiteral("/v/a"), "x");
        RecordingClock clock;
        a.server.script(QStringLiteral("/2/files/get_metadata"), c.answers);
        auto task = a.client->getMetadata(QStringLiteral("/v/a"));
        for (qsizetype i = 0; i < c.waits.size(); ++i) {
            ASSERT_TRUE(test::settle([&] { return clock.waits().size() == i + 1; }));
            EXPECT_EQ(clock.waits().last(), c.waits[i]);
            clock.inner.advance(c.waits[i] - 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(a.server.requests.size(), i + 1);
            EXPECT_FALSE(task.isReady());
            clock.inner.advance(1);
        }
        if (c.authRequired) {
            EXPECT_THROW(run(std::move(task)), AuthRequired);
        } else {
            const auto meta = run(std::move(task));
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->contentHash, DropboxStandIn::contentHash("x"));
        }
        EXPECT_EQ(clock.waits(), c.waits);
        EXPECT_EQ(a.server.requests.size(), c.waits.size() + 1);
        EXPECT_FALSE(a.server.routes().contains(QStringLiteral("/oauth2/token")));
    }
}

// A server that takes a call and never answers fails it after 30 s on the clock.
TEST(DropboxClientTest, ASilentServerTimesOutOnTheClock) {
    Account a;
    ScopedManualClock clock;
    a.server.script(QStringLiteral("/2/files/get_metadata"), {{200, {}, {}, true}});
    auto task = a.client->getMetadata(QStringLiteral("/v/a"));
    ASSERT_TRUE(test::settle([&] { return !a.server.requests.isEmpty(); }));
    QCoreApplication::processEvents();
    clock->advance(DropboxClient::kTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock->advance(1);
    try {
        run(std::move(task));
        ADD_FAILURE() << "no time-out";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ErrorCode::timeout);
        EXPECT_EQ(e.message(), QStringLiteral("Dropbox /files/get_metadata => no answer within 30 s"));
    }
}

// The head limit restarts while an upload makes progress: a slow 9 MiB upload outlasts many
// times 30 s on the clock and still succeeds.
TEST(DropboxClientTest, ASlowUploadIsNotCutWhileItMakesProgress) {
    Account a;
    a.server.setReadChunk(64 * 1024);
    test::TempDir local;
    const QByteArray big(9 * 1024 * 1024, 'b');
    test::writeFile(local.file(QStringLiteral("big")), big);
    RecordingClock clock;
    auto task = a.client->uploadFile(QStringLiteral("/v/big"), local.file(QStringLiteral("big")));
    int steps = 0;
    while (!task.isReady()) {
        // Each step waits for the limit to restart on progress, then moves the clock two thirds
        // of the limit: without the restarts the second step would pass the limit.
        const qsizetype armed = clock.delays.size();
        ASSERT_TRUE(test::settle([&] { return task.isReady() || clock.delays.size() > armed; }));
        clock.inner.advance(DropboxClient::kTimeoutMs * 2 / 3);
        ++steps;
    }
    run(std::move(task));
    EXPECT_GE(steps, 4);
    EXPECT_EQ(a.server.file(QStringLiteral("/v/big")), big);
}

// A file past the one-call limit goes up in a session: opened with the first chunk, appended in
// order at the right offsets (the stand-in refuses others), committed with the last chunk and
// the write mode; a stale revision at the commit is a conflict that leaves the stored file, and
// a token expiring mid-session is refreshed.
TEST(DropboxClientTest, LargeFilesGoUpInASession) {
    constexpr qint64 kMiB = 1024 * 1024;
    const QString start = QStringLiteral("/2/files/upload_session/start");
    const QString append = QStringLiteral("/2/files/upload_session/append_v2");
    const QString finish = QStringLiteral("/2/files/upload_session/finish");
    const struct {
        const char* label;
        qint64 size;
        QStringList routes;
    } cases[] = {
        {"three chunks, the last short", 9 * kMiB + 5, {start, append, finish}},
        {"two whole chunks", 8 * kMiB, {start, finish}},
        {"five chunks", 17 * kMiB, {start, append, append, append, finish}},
        {"at the limit", 6 * kMiB, {QStringLiteral("/2/files/upload")}},
    };
    test::TempDir local;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Account a;
        a.client->setUploadLimits({6 * kMiB, 4 * kMiB});
        QByteArray bytes(c.size, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 4093) & 0xff);
        test::writeFile(local.file(QStringLiteral("big")), bytes);
        run(a.client->uploadFile(QStringLiteral("/v/big.bin"), local.file(QStringLiteral("big"))));
        EXPECT_EQ(a.server.routes(), c.routes);
        EXPECT_EQ(a.server.file(QStringLiteral("/v/big.bin")), bytes);
        if (c.routes.size() > 1) {
            EXPECT_EQ(a.server.requests.last().argumentObject().value(QStringLiteral("commit")).toObject(),
                      (QJsonObject{{QStringLiteral("path"), QStringLiteral("/v/big.bin")},
                                   {QStringLiteral("mode"), QStringLiteral("overwrite")},
                                   {QStringLiteral("autorename"), false},
                                   {QStringLiteral("mute"), true}}));
        }
    }

    Account a;
    a.client->setUploadLimits({6 * kMiB, 4 * kMiB});
    test::writeFile(local.file(QStringLiteral("big")), QByteArray(9 * kMiB, 'n'));
    a.server.putFile(QStringLiteral("/v/big.bin"), "first");
    const QString rev = a.server.revOf(QStringLiteral("/v/big.bin"));
    a.server.putFile(QStringLiteral("/v/big.bin"), "another device");
    bool expired = false;
    a.server.beforeAnswer = [&](const DropboxStandIn::Request& r) {
        if (r.route == append && !expired) {
            expired = true;
            a.server.expireTokens();
        }
    };
    EXPECT_THROW(run(a.client->uploadFile(QStringLiteral("/v/big.bin"), local.file(QStringLiteral("big")),
                                          DropboxWriteMode::update(rev))),
                 DropboxConflict);
    EXPECT_EQ(a.server.routes(), (QStringList{start, append, QStringLiteral("/oauth2/token"), append, finish}));
    EXPECT_EQ(a.server.file(QStringLiteral("/v/big.bin")), "another device");
}

// The arguments as the service reads them: keys in order, the listing root as "", the three
// write modes, and a path past ASCII escaped in the header (the service refuses raw bytes
// there) yet stored under its own name and text read back as written.
TEST(DropboxClientTest, ArgumentsOnTheWire) {
    Account a;
    a.server.putFile(QStringLiteral("/v/a"), "x");
    const struct {
        const char* label;
        std::function<void()> call;
        QByteArray arguments;
    } cases[] = {
        {"metadata", [&] { run(a.client->getMetadata(QStringLiteral("/v/a"))); },
         R"({"path":"/v/a","include_media_info":false})"},
        {"folder", [&] { run(a.client->createFolder(QStringLiteral("/v/n"))); },
         R"({"path":"/v/n","autorename":false})"},
        {"listing of the root", [&] { run(a.client->listFolder(QStringLiteral("/"))); },
         R"({"path":"","recursive":false,"include_deleted":false})"},
        {"overwrite", [&] { run(a.client->writeText(QStringLiteral("/v/a"), QStringLiteral("y"))); },
         R"({"path":"/v/a","mode":"overwrite","autorename":false,"mute":true})"},
        {"add", [&] { run(a.client->writeText(QStringLiteral("/v/b"), QStringLiteral("y"), DropboxWriteMode::add())); },
         R"({"path":"/v/b","mode":"add","autorename":false,"mute":true})"},
        {"update",
         [&] {
             run(a.client->writeText(QStringLiteral("/v/a"), QStringLiteral("z"),
                                     DropboxWriteMode::update(a.server.revOf(QStringLiteral("/v/a")))));
         },
         R"({"path":"/v/a","mode":{".tag":"update","update":"00015f000002"},"autorename":false,"mute":true})"},
        {"delete", [&] { run(a.client->deleteFile(QStringLiteral("/v/b"))); }, R"({"path":"/v/b"})"},
        {"past ASCII",
         [&] {
             run(a.client->writeText(QStringLiteral("/v/caf\u00e9 \U0001F600.md"), QStringLiteral("h\u00e9 \u6771")));
         },
         R"({"path":"/v/caf\u00e9 \ud83d\ude00.md","mode":"overwrite","autorename":false,"mute":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const qsizetype before = a.server.requests.size();
        c.call();
        ASSERT_EQ(a.server.requests.size(), before + 1);
        EXPECT_EQ(a.server.requests.last().arguments(), c.arguments);
    }
    const QString name = QStringLiteral("/v/caf\u00e9 \U0001F600.md");
    EXPECT_EQ(a.server.file(name), QString(QStringLiteral("h\u00e9 \u6771")).toUtf8());
    EXPECT_EQ(a.server.file(QStringLiteral("/v/a")), "z");
    const DropboxText back = run(a.client->readText(name));
    EXPECT_EQ(back.text, QStringLiteral("h\u00e9 \u6771"));
    EXPECT_EQ(back.contentHash, DropboxStandIn::contentHash(QString(QStringLiteral("h\u00e9 \u6771")).toUtf8()));
}

}  // namespace
}  // namespace skerrow
