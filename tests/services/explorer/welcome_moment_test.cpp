#include "services/explorer/welcome_moment.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "settle.h"
#include "test_support.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

// Europe/Berlin is on summer time from 29 March to 25 October 2026.

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

}  // namespace

TEST(WelcomeMomentTest, TheDayPeriodsAtTheirBoundaries) {
    ScopedLocalization en{QStringLiteral("en")};
    struct Case {
        int hour;
        const char* greeting;
        MomentPeriod card;
        const char* key;
    };
    const Case cases[] = {
        {0, "Still up?", MomentPeriod::lateNight, "late_night"},
        {5, "Still up?", MomentPeriod::lateNight, "late_night"},
        {6, "Good Morning", MomentPeriod::morning, "morning"},
        {10, "Good Morning", MomentPeriod::morning, "morning"},
        // The card's morning ends an hour before the greeting's.
        {11, "Good Morning", MomentPeriod::noon, "morning"},
        {12, "Hello there", MomentPeriod::noon, "noon"},
        {13, "Hello there", MomentPeriod::noon, "noon"},
        {14, "Good Afternoon", MomentPeriod::afternoon, "afternoon"},
        {17, "Good Afternoon", MomentPeriod::afternoon, "afternoon"},
        {18, "Good Evening", MomentPeriod::evening, "evening"},
        {23, "Good Evening", MomentPeriod::evening, "evening"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        EXPECT_EQ(welcomeGreeting(c.hour), QString::fromUtf8(c.greeting));
        EXPECT_EQ(momentPeriod(c.hour), c.card);
        EXPECT_EQ(aiPeriodKey(c.hour), QString::fromUtf8(c.key));
    }
    EXPECT_EQ(periodNameLocalized(QStringLiteral("late_night")), QStringLiteral("Late Night"));
    EXPECT_EQ(periodNameLocalized(QStringLiteral("dawn")), QStringLiteral("dawn"));
    EXPECT_EQ(welcomeCacheKey(at(2026, 3, 7, 12, 30)), QStringLiteral("2026-03-07_noon"));
    EXPECT_EQ(welcomeCacheKey(at(2026, 3, 7, 11, 30)), QStringLiteral("2026-03-07_morning"));
    EXPECT_EQ(fixedMoment(MomentPeriod::afternoon, 2), QStringLiteral("Write quietly — time will wait for you"));
    ScopedLocalization zh{QStringLiteral("zh")};
    EXPECT_EQ(welcomeGreeting(11), QStringLiteral("清晨"));
    EXPECT_EQ(welcomeGreeting(13), QStringLiteral("中午"));
    EXPECT_EQ(periodNameLocalized(QStringLiteral("evening")), QStringLiteral("傍晚"));
    // Each language has its own text, not a translation of the other.
    EXPECT_EQ(fixedMoment(MomentPeriod::noon, 2), QStringLiteral("午后阳光正暖，不急"));
}

TEST(WelcomeMomentTest, TheFixedMessageTurnsWithTheDaysElapsedSinceNewYear) {
    const test::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(fixedMomentIndex(at(2026, 1, 1, 0)), 0);
    EXPECT_EQ(fixedMomentIndex(at(2026, 1, 1, 23, 59)), 0);
    EXPECT_EQ(fixedMomentIndex(at(2026, 1, 2, 8)), 1);
    EXPECT_EQ(fixedMomentIndex(at(2026, 1, 5, 8)), 0);
    // On summer time the days are an hour short of local midnight: 1 July turns at 01:00.
    EXPECT_EQ(fixedMomentIndex(at(2026, 6, 30, 23, 30)), 0);  // 180 days and some hours
    EXPECT_EQ(fixedMomentIndex(at(2026, 7, 1, 0, 30)), 0);    // 181 days less 30 min
    EXPECT_EQ(fixedMomentIndex(at(2026, 7, 1, 1, 0)), 1);
}

TEST(WelcomeMomentTest, TheRequestFollowsTheLanguageShown) {
    {
        ScopedLocalization en{QStringLiteral("en")};
        const AiRequest r = welcomeAiRequest(QStringLiteral("noon"));
        EXPECT_EQ(r.userPrompt, QStringLiteral("Current time: Noon. Generate a greeting."));
        EXPECT_TRUE(r.systemPrompt.startsWith(QStringLiteral("You are a warm note-taking app assistant.")));
        EXPECT_EQ(r.temperature, std::optional<double>(0.9));
        EXPECT_EQ(r.maxOutputTokens, std::optional<int>(60));
        EXPECT_FALSE(r.jsonResponse);
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    const AiRequest r = welcomeAiRequest(QStringLiteral("late_night"));
    EXPECT_EQ(r.userPrompt, QStringLiteral("当前时段：深夜。请生成一句问候。"));
    EXPECT_TRUE(r.systemPrompt.startsWith(QStringLiteral("你是一个温暖的笔记应用助手。")));
}

TEST(WelcomeMomentTest, EntriesLiveUntilSevenDaysAfterTheStartOfTheirDate) {
    const QDateTime now = at(2026, 3, 10, 12);
    EXPECT_TRUE(welcomeCacheKeyKept(QStringLiteral("2026-03-10_noon"), now));
    EXPECT_TRUE(welcomeCacheKeyKept(QStringLiteral("2026-03-04_evening"), now));   // 6 days and 12 hours
    EXPECT_FALSE(welcomeCacheKeyKept(QStringLiteral("2026-03-03_evening"), now));  // its midnight is 7.5 days back
    EXPECT_FALSE(welcomeCacheKeyKept(QStringLiteral("2026-03-02_noon"), now));
    EXPECT_FALSE(welcomeCacheKeyKept(QStringLiteral("noon_2026-03-10"), now));
    EXPECT_FALSE(welcomeCacheKeyKept(QString(), now));
}

// The cache in a real settings file: read once a run, the old and the malformed entries
// dropped, and a save that keeps the section's other members.
TEST(WelcomeMomentTest, TheCacheIsReadOnceAndSavedPrunedBesideTheOtherMembers) {
    test::TempDir appData;
    AppPaths::setAppDataDirOverride(appData.path());
    WelcomeMomentCache& cache = WelcomeMomentCache::instance();
    cache.reset();
    const QDateTime now = at(2026, 3, 10, 12);
    test::writeFile(appData.path() + "/app_settings.json",
                    R"({"ui_editor":{"navPrefs":{"sidebarWidth":300},"welcomePanelAiCache":{)"
                    R"("2026-03-10_morning":"Fresh","2026-03-05_noon":"Older","2026-03-01_noon":"Stale",)"
                    R"("garbage":"x","2026-03-09_evening":7}}})");
    cache.ensureLoaded(now);
    EXPECT_EQ(cache.entries(), (std::map<QString, QString>{{QStringLiteral("2026-03-05_noon"), QStringLiteral("Older")},
                                                          {QStringLiteral("2026-03-10_morning"), QStringLiteral("Fresh")}}));
    // A second look does not read the file again.
    test::writeFile(appData.path() + "/app_settings.json", R"({"ui_editor":{}})");
    cache.ensureLoaded(now);
    EXPECT_EQ(cache.find(QStringLiteral("2026-03-10_morning")), std::optional<QString>(QStringLiteral("Fresh")));
    test::writeFile(appData.path() + "/app_settings.json",
                    R"({"ui_editor":{"navPrefs":{"sidebarWidth":300},"welcomePanelAiCache":{}}})");

    // Two days on, the entry of the 5th has gone past its seven days.
    cache.store(QStringLiteral("2026-03-12_noon"), QStringLiteral("New"), at(2026, 3, 12, 12));
    EXPECT_EQ(cache.entries().size(), 2u);
    json::Object stored;
    ASSERT_TRUE(test::settle([&] {
        const json::Object ui = SettingsService::instance().loadUiAndEditor();
        const json::Object* c = json::optObject(ui, "welcomePanelAiCache");
        if (!c || c->empty()) return false;
        stored = ui;
        return true;
    }));
    const json::Object& saved = stored.at("welcomePanelAiCache").as_object();
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(json::toQString(saved.at("2026-03-12_noon").as_string()), QStringLiteral("New"));
    EXPECT_EQ(json::toQString(saved.at("2026-03-10_morning").as_string()), QStringLiteral("Fresh"));
    EXPECT_EQ(stored.at("navPrefs").as_object().at("sidebarWidth").as_int64(), 300);
    cache.reset();
    AppPaths::setAppDataDirOverride({});
}
