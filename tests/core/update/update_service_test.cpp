#include "config/settings_service.h"
#include "core/update/update_service.h"
#include "platform/platform_utils.h"
#include "loopback_server.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(appData.path()); }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }

    std::unique_ptr<UpdateService> make(const QString& path, QString build = "100", int timeoutMs = 5000) {
        UpdateService::Options o;
        o.feedUrl = QUrl(server.base() + path);
        o.timeoutMs = timeoutMs;
        o.maxFeedBytes = 4096;
        o.runningBuild = [build] { return build; };
        return std::make_unique<UpdateService>(SettingsService::instance(), o);
    }
    static LoopbackServer::Answer feed(const QByteArray& body, int status = 200) {
        return {status, "Content-Type: application/json\r\n", body};
    }
    qint64 lastCheckMs() { return SettingsService::instance().readApp().lastUpdateCheckMs; }

    test::TempDir appData;
    LoopbackServer server;
};

}  // namespace

TEST_F(UpdateServiceTest, NewerSameAndMalformedFeeds) {
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        bool force;
        UpdateState want;
    };
    const Case cases[] = {
        {"newer", R"({"version":"2.0.0","build":101,"downloads":{"windows":"https://x.example/w.exe"}})", 200, false,
         UpdateState::available},
        {"same", R"({"version":"1.0.0","build":100})", 200, false, UpdateState::upToDate},
        {"older", R"({"build":7})", 200, true, UpdateState::upToDate},
        {"fraction", R"({"build":100.9})", 200, false, UpdateState::upToDate},
        {"not json", "<html>", 200, false, UpdateState::idle},
        {"not json forced", "<html>", 200, true, UpdateState::error},
        {"array", "[1]", 200, true, UpdateState::error},
        {"wrong type", R"({"build":"101"})", 200, true, UpdateState::error},
        {"notes not strings", R"({"build":101,"release_notes":{"en":1}})", 200, true, UpdateState::error},
        {"404 unforced", "missing", 404, false, UpdateState::error},
        {"too large", QByteArray(R"({"build":101,"pad":")") + QByteArray(5000, 'x') + "\"}", 200, true,
         UpdateState::error},
    };
    for (const auto& c : cases) {
        server.set("/feed", feed(c.body, c.status));
        auto service = make("/feed");
        test::run(service->checkForUpdate(c.force));
        EXPECT_EQ(service->state(), c.want) << c.name;
        EXPECT_FALSE(service->isChecking()) << c.name;
    }
}

TEST_F(UpdateServiceTest, AvailableKeepsTheAnnouncementAndSavesTheCheckTime) {
    ScopedManualClock clock(1'800'000'000'000);
    server.set("/feed", feed(R"({"version":"2.1.0","build":12.9,"release_date":"2026-01-01","release_notes":{"en":"x"}})"));
    auto service = make("/feed", "not a number");  // a non-numeric running build counts as 0
    std::vector<UpdateState> seen;
    QObject::connect(service.get(), &UpdateService::stateChanged, [&seen](UpdateState s) { seen.push_back(s); });
    test::run(service->checkForUpdate());
    ASSERT_EQ(service->state(), UpdateState::available);
    ASSERT_TRUE(service->latest());
    EXPECT_EQ(service->latest()->version, "2.1.0");
    EXPECT_EQ(service->latest()->build, 12);
    EXPECT_EQ(service->latest()->downloadUrl(), defaultDownloadPageUrl());  // no downloads
    EXPECT_EQ(lastCheckMs(), 1'800'000'000'000);
    EXPECT_EQ(seen, (std::vector<UpdateState>{UpdateState::checking, UpdateState::available}));
    service->reset();
    EXPECT_EQ(service->state(), UpdateState::idle);
    EXPECT_FALSE(service->latest());
}

// The check's time is stamped onto the settings as they are when the answer comes: a change
// the user made while the feed was on its way stays.
TEST_F(UpdateServiceTest, ASettingChangedDuringTheCheckIsKept) {
    ScopedManualClock clock(1'800'000'000'000);
    LoopbackServer::Answer held = feed(R"({"version":"2.0.0","build":101})");
    held.held = true;
    server.set("/feed", held);
    auto service = make("/feed");
    QCoro::Task<void> check = service->checkForUpdate();
    QDeadlineTimer hang(60000);  // only a hang
    while (server.requests.isEmpty() && !hang.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests.size(), 1);
    test::run(SettingsService::instance().saveApp(
        SettingsService::instance().readApp().copyWith({.webdavUser = QStringLiteral("changed meanwhile")})));
    server.release();
    test::run(std::move(check));
    EXPECT_EQ(service->state(), UpdateState::available);
    EXPECT_EQ(lastCheckMs(), 1'800'000'000'000);
    EXPECT_EQ(SettingsService::instance().readApp().webdavUser.value_or(QString()), QStringLiteral("changed meanwhile"));
}

TEST_F(UpdateServiceTest, NetworkFailureAndTimeOut) {
    // Connection refused: idle whether forced or not, and the check time is not written.
    for (bool force : {false, true}) {
        UpdateService::Options o;
        o.feedUrl = QUrl("http://127.0.0.1:1/feed");
        o.runningBuild = [] { return QStringLiteral("1"); };
        UpdateService refused(SettingsService::instance(), o);
        test::run(refused.checkForUpdate(force));
        EXPECT_EQ(refused.state(), UpdateState::idle);
    }
    EXPECT_EQ(lastCheckMs(), 0);

    server.set("/slow", LoopbackServer::Answer{200, {}, R"({"build":999})", true});
    auto slow = make("/slow", "1", 300);
    test::run(slow->checkForUpdate());
    EXPECT_EQ(slow->state(), UpdateState::idle);
    auto slowForced = make("/slow", "1", 300);
    test::run(slowForced->checkForUpdate(true));
    EXPECT_EQ(slowForced->state(), UpdateState::error);
}

TEST_F(UpdateServiceTest, SettingAndSpacing) {
    ScopedManualClock clock(1'800'000'000'000);
    server.set("/feed", feed(R"({"build":1})"));
    test::run(SettingsService::instance().saveApp(
        SettingsService::instance().readApp().copyWith({.autoCheckUpdates = false})));
    auto service = make("/feed");
    test::run(service->checkForUpdate());
    EXPECT_TRUE(server.requests.isEmpty());  // auto-check off: nothing
    test::run(service->checkForUpdate(true));
    EXPECT_EQ(server.requests.size(), 1);  // a forced check still runs
    EXPECT_EQ(service->state(), UpdateState::upToDate);

    test::run(SettingsService::instance().saveApp(
        SettingsService::instance().readApp().copyWith({.autoCheckUpdates = true})));
    auto fresh = make("/feed");
    test::run(fresh->checkForUpdate());  // the first of the process is never held back
    EXPECT_EQ(server.requests.size(), 2);
    clock->advance(UpdateService::kSpacingMs - 1);
    test::run(fresh->checkForUpdate());
    EXPECT_EQ(server.requests.size(), 2);
    clock->advance(1);
    test::run(fresh->checkForUpdate());
    EXPECT_EQ(server.requests.size(), 3);
}

TEST(UpdateInfoTest, DownloadAddressesMustBeHttps) {
    const QString platform = platformKey();
    struct Case {
        QString feed;
        QString want;
    };
    const Case cases[] = {
        {QStringLiteral(R"({"downloads":{"other":"https://a.example/o","%1":"https://a.example/mine"}})").arg(platform),
         "https://a.example/mine"},
        {R"({"downloads":{"zz":"https://a.example/first","yy":"https://a.example/second"}})", "https://a.example/first"},
        {QStringLiteral(R"({"downloads":{"%1":"http://a.example/plain","zz":"https://a.example/safe"}})").arg(platform),
         "https://a.example/safe"},
        {R"J({"downloads":{"zz":"file:///bin/sh","yy":"javascript:alert(1)","xx":"https:///nohost"}})J",
         defaultDownloadPageUrl()},
        {R"({"downloads":null})", defaultDownloadPageUrl()},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateInfo::fromJson(json::parseObject(c.feed)).downloadUrl(), c.want) << c.feed.toStdString();
    // Empty in a build without a website, an https page otherwise.
    EXPECT_TRUE(defaultDownloadPageUrl().isEmpty() || defaultDownloadPageUrl().startsWith("https://"));
    EXPECT_THROW(UpdateInfo::fromJson(json::parseObject(R"({"downloads":{"a":1}})")), TypeError);
    EXPECT_THROW(UpdateInfo::fromJson(json::parseObject(R"({"version":3})")), TypeError);
    EXPECT_EQ(UpdateInfo::fromJson(json::parseObject(R"({"version":null,"build":null})")).build, 0);
}
