#include "services/explorer/navigation_state.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;

namespace {

json::Object record(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

}  // namespace

TEST(NavigationStateTest, RestoresActivityDimensionAndModes) {
    struct Case {
        const char* record;
        ActivityItem activity;
        NavDimension dimension;
        ListMode mode;
    };
    const Case cases[] = {
        {R"({"lastActivity": "tags", "lastDimension": "all"})", ActivityItem::tags, NavDimension::tags, ListMode::tagTree},
        {R"({"lastActivity": "graph"})", ActivityItem::library, NavDimension::all, ListMode::titles},
        {R"({"lastActivity": "nonsense"})", ActivityItem::library, NavDimension::all, ListMode::titles},
        {R"({"lastDimension": "time"})", ActivityItem::calendar, NavDimension::time, ListMode::calendar},
        {R"({"lastActivity": "library", "viewPrefs": {"all": "cardGrid", "time": "nope"}})", ActivityItem::library,
         NavDimension::all, ListMode::cardGrid},
        {R"({"lastActivity": "calendar", "viewPrefs": {"all": "cardGrid", "time": "nope"}})", ActivityItem::calendar,
         NavDimension::time, ListMode::calendar},
        // A number where text belongs ends the restoring there: nothing after it is read.
        {R"({"lastActivity": 3, "viewPrefs": {"all": "dateTree"}})", ActivityItem::library, NavDimension::all,
         ListMode::titles},
    };
    for (const Case& c : cases) {
        NavState s;
        restoreNavPrefs(s, record(c.record), {false, "2024-05-10"});
        EXPECT_EQ(s.activity, c.activity) << c.record;
        EXPECT_EQ(s.dimension, c.dimension) << c.record;
        EXPECT_EQ(s.listMode, c.mode) << c.record;
    }
}

TEST(NavigationStateTest, ClampsAndPendingFlags) {
    struct Case {
        const char* record;
        double width;
        int tab;
        bool hintPending;
    };
    const Case cases[] = {
        {R"({"sidebarWidth": 100, "toolboxTab": 9})", 240, 4, true},
        {R"({"sidebarWidth": 1000, "toolboxTab": -2, "toolboxSwipeHintShown": true})", 800, 0, false},
        {R"({"sidebarWidth": 500.5, "toolboxTab": 2.7, "toolboxSwipeHintShown": "yes"})", 500.5, 2, true},
    };
    for (const Case& c : cases) {
        NavState s;
        const RestoreResult r = restoreNavPrefs(s, record(c.record), {false, "2024-05-10"});
        EXPECT_DOUBLE_EQ(s.sidebarWidth, c.width) << c.record;
        EXPECT_EQ(s.toolboxTab, c.tab) << c.record;
        EXPECT_EQ(r.toolboxLastTab, c.tab) << c.record;
        EXPECT_EQ(s.toolboxSwipeHintPending, c.hintPending) << c.record;
    }
    NavState s;
    restoreNavPrefs(s, record(R"({"sidebarCollapsed": true, "toolboxOpen": true, "focusStackCollapsed": false})"),
                    {false, "2024-05-10"});
    EXPECT_TRUE(s.sidebarCollapsed);
    EXPECT_TRUE(s.sidebarStateRestored);
    EXPECT_TRUE(s.reopenToolboxPending);
    // Still open in what is saved before the pane reopens it.
    EXPECT_TRUE(s.toolboxOpen);
    EXPECT_EQ(navPrefsRecord(s).at("toolboxOpen").as_bool(), true);
    EXPECT_FALSE(s.focusStackCollapsed);
    EXPECT_TRUE(s.focusStackCollapsedSet);
}

TEST(NavigationStateTest, WelcomePanelOpensOnTheFirstStartOfADayOnlyWhileTheFocusStackWasNeverSet) {
    NavState fresh;
    RestoreResult r = restoreNavPrefs(fresh, record(R"({"lastWelcomePanelDate": "2024-05-09"})"), {true, "2024-05-10"});
    EXPECT_TRUE(fresh.welcomeVisible);
    EXPECT_EQ(fresh.lastWelcomePanelDate, "2024-05-10");
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.startCrossDayCheck);

    NavState set;
    r = restoreNavPrefs(set, record(R"({"lastWelcomePanelDate": "2024-05-09", "focusStackCollapsed": true})"),
                        {true, "2024-05-10"});
    EXPECT_FALSE(set.welcomeVisible);
    EXPECT_EQ(set.lastWelcomePanelDate, "2024-05-09");  // the cross-day check opens it later
    EXPECT_FALSE(r.save);
    EXPECT_TRUE(r.startCrossDayCheck);

    NavState off;
    r = restoreNavPrefs(off, record("{}"), {false, "2024-05-10"});
    EXPECT_FALSE(off.welcomeVisible);
    EXPECT_FALSE(r.startCrossDayCheck);
}

TEST(NavigationStateTest, SwitchingRemembersTheModeOfEachDimension) {
    NavState s;
    EXPECT_FALSE(switchToDimension(s, NavDimension::all));
    EXPECT_FALSE(switchToListMode(s, ListMode::titles));
    EXPECT_TRUE(switchToDimension(s, NavDimension::time));
    EXPECT_EQ(s.listMode, ListMode::calendar);
    EXPECT_TRUE(switchToDimension(s, NavDimension::all));
    EXPECT_EQ(s.listMode, ListMode::titles);
    EXPECT_TRUE(switchToListMode(s, ListMode::dateTree));
    switchToDimension(s, NavDimension::topics);
    switchToDimension(s, NavDimension::all);
    EXPECT_EQ(s.listMode, ListMode::dateTree);
    EXPECT_TRUE(allowedModesFor(NavDimension::tags).empty());
    EXPECT_EQ(allowedModesFor(NavDimension::all),
              (std::vector<ListMode>{ListMode::titles, ListMode::cardGrid, ListMode::dateTree}));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(listModeLabel(ListMode::titles), QStringLiteral("标列"));
}

TEST(NavigationStateTest, RecordRoundTripsThroughTheSettingsFile) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    test::writeFile(dir.file("app_settings.json"), R"({"ui_editor": {"other": 1}})");
    EXPECT_EQ(NavPrefsStore::load(), std::nullopt);

    NavState s;
    switchToListMode(s, ListMode::cardGrid);
    s.activity = ActivityItem::tags;
    s.sidebarWidth = 420;
    s.toolboxTab = 3;
    run(NavPrefsStore::save(navPrefsRecord(s)));
    const json::Object onDisk = json::parseUtf8(test::readFile(dir.file("app_settings.json"))).as_object();
    const json::Object& ui = onDisk.at("ui_editor").as_object();
    EXPECT_EQ(ui.at("other").as_int64(), 1);  // the rest of the section stays
    // Key order of the record; no focus stack state while never set. Nothing was pending at
    // start, so the hint counts as shown.
    QStringList keys;
    for (const auto& m : ui.at("navPrefs").as_object()) keys << json::toQString(m.key());
    EXPECT_EQ(keys, (QStringList{"lastDimension", "lastActivity", "viewPrefs", "quickFilterExpanded", "searchBarHidden",
                                 "sidebarCollapsed", "sidebarWidth", "toolboxOpen", "toolboxTab",
                                 "toolboxSwipeHintShown"}));

    const auto loaded = NavPrefsStore::load();
    ASSERT_TRUE(loaded);
    NavState back;
    restoreNavPrefs(back, *loaded, {false, "2024-05-10"});
    EXPECT_EQ(back.activity, ActivityItem::tags);
    EXPECT_EQ(back.dimension, NavDimension::tags);
    EXPECT_EQ(back.modeByDimension.at(NavDimension::all), ListMode::cardGrid);
    EXPECT_DOUBLE_EQ(back.sidebarWidth, 420);
    EXPECT_EQ(back.toolboxTab, 3);
    EXPECT_FALSE(back.toolboxSwipeHintPending);
    back.toolboxSwipeHintPending = true;
    EXPECT_FALSE(navPrefsRecord(back).contains("toolboxSwipeHintShown"));
    AppPaths::setAppDataDirOverride({});
}
