#include "ui/sidebar/activity_bar.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "core/update/update_service.h"
#include "loopback_server.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace skerrow;
using explorer::ActivityItem;

namespace {

struct Fixture {
    Fixture() {
        AppPaths::setAppDataDirOverride(appData.path());
        UpdateService::Options o;
        o.feedUrl = QUrl(server.base() + "/feed");
        o.runningBuild = [] { return QStringLiteral("100"); };
        updates = std::make_unique<UpdateService>(SettingsService::instance(), o);
        ActivityBar::Actions a;
        a.onItemTap = [this](ActivityItem item) { taps.push_back(item); };
        a.onOpenSettings = [this] { calls << "settings"; };
        a.onOpenVaultCenter = [this] { calls << "vaultCenter"; };
        a.onSwitchVault = [this] { calls << "switchVault"; };
        a.helpMenu.onUserGuide = [this] { calls << "guide"; };
        a.helpMenu.onFeatureTour = [this] { calls << "tour"; };
        a.helpMenu.onShortcuts = [this] { calls << "shortcuts"; };
        a.helpMenu.onAbout = [this] { calls << "about"; };
        bar = std::make_unique<ActivityBar>(std::move(a), nullptr, updates.get());
    }
    ~Fixture() {
        bar.reset();
        AppPaths::setAppDataDirOverride({});
    }
    test::TempDir appData;
    test::LoopbackServer server;
    std::unique_ptr<UpdateService> updates;
    std::vector<ActivityItem> taps;
    QStringList calls;
    std::unique_ptr<ActivityBar> bar;
};

}  // namespace

TEST(ActivityBarTest, ItemsReportTheirTapsAndTheLowerGroupItsCallbacks) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.bar->setVaultLabel(QStringLiteral("Work"));
    for (ActivityItem item : {ActivityItem::library, ActivityItem::calendar, ActivityItem::tags, ActivityItem::topics,
                              ActivityItem::graph})
        f.bar->itemButton(item)->click();
    EXPECT_EQ(f.taps, (std::vector<ActivityItem>{ActivityItem::library, ActivityItem::calendar, ActivityItem::tags,
                                                  ActivityItem::topics, ActivityItem::graph}));
    EXPECT_EQ(f.bar->itemButton(ActivityItem::more), nullptr);  // no more item in this bar
    f.bar->switchVaultButton()->click();
    f.bar->vaultCenterButton()->click();
    f.bar->settingsButton()->click();
    for (const char* value : {"user_guide", "feature_tour", "shortcuts", "about", "nonsense"})
        f.bar->chooseHelp(QString::fromLatin1(value));
    EXPECT_EQ(f.calls, (QStringList{"switchVault", "vaultCenter", "settings", "guide", "tour", "shortcuts", "about"}));
    // The menu's rows carry the values that are chosen.
    QStringList values;
    for (QAction* a : f.bar->helpMenu()->actions())
        if (!a->isSeparator()) values << a->data().toString();
    EXPECT_EQ(values, (QStringList{"user_guide", "feature_tour", "shortcuts", "about"}));
}

TEST(ActivityBarTest, TheSwitchVaultItemNeedsAVaultAndNamesIt) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.bar->show();
    EXPECT_FALSE(f.bar->switchVaultButton()->isVisible());
    f.bar->setVaultLabel(QStringLiteral("Work"));
    EXPECT_TRUE(f.bar->switchVaultButton()->isVisible());
    EXPECT_EQ(f.bar->switchVaultButton()->toolTip(), "Switch Vault · Work");
    f.bar->setVaultLabel(std::nullopt);
    EXPECT_FALSE(f.bar->switchVaultButton()->isVisible());
}

TEST(ActivityBarTest, OnlyTheActiveItemIsDrawnSelectedAndMoreOrGraphSelectNone) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    f.bar->setActiveItem(ActivityItem::tags);
    EXPECT_EQ(f.bar->itemButton(ActivityItem::tags)->text(), "⚑");
    EXPECT_EQ(f.bar->itemButton(ActivityItem::tags)->accessibleDescription(), "Selected");
    EXPECT_EQ(f.bar->itemButton(ActivityItem::library)->text(), "☐");
    EXPECT_TRUE(f.bar->itemButton(ActivityItem::library)->accessibleDescription().isEmpty());
    // Widened from the narrow layout with the more panel shown: nothing is selected.
    f.bar->setActiveItem(ActivityItem::more);
    EXPECT_EQ(f.bar->activeItem(), std::nullopt);
    for (ActivityItem item : {ActivityItem::library, ActivityItem::calendar, ActivityItem::tags, ActivityItem::topics,
                              ActivityItem::graph})
        EXPECT_TRUE(f.bar->itemButton(item)->accessibleDescription().isEmpty());
}

TEST(ActivityBarTest, TheUpdateDotsComeAndGoWithTheUpdateStateWithoutARebuild) {
    ScopedLocalization en{QStringLiteral("en")};
    Fixture f;
    QToolButton* const library = f.bar->itemButton(ActivityItem::library);
    EXPECT_FALSE(f.bar->updateDotShown());
    EXPECT_EQ(f.bar->aboutAction()->text(), "About");
    f.server.set("/feed", {200, "Content-Type: application/json\r\n", R"({"version":"2.0.0","build":101})"});
    test::run(f.updates->checkForUpdate(true));
    ASSERT_EQ(f.updates->state(), UpdateState::available);
    EXPECT_TRUE(f.bar->updateDotShown());
    EXPECT_EQ(f.bar->aboutAction()->text(), "About  ●");
    f.updates->reset();
    EXPECT_FALSE(f.bar->updateDotShown());
    EXPECT_EQ(f.bar->aboutAction()->text(), "About");
    EXPECT_EQ(f.bar->itemButton(ActivityItem::library), library);  // the same buttons: no rebuild
}

TEST(ActivityBarTest, EveryControlHasANameInBothLanguages) {
    struct Want {
        const char* language;
        const char* library;
        const char* graph;
        const char* help;
        const char* shortcuts;
    };
    for (const Want& w : {Want{"en", "Library", "Graph", "Help", "Keyboard Shortcuts"},
                          Want{"zh", "笔记库", "知识图谱", "帮助", "快捷键速查"}}) {
        ScopedLocalization lang{QString::fromLatin1(w.language)};
        Fixture f;
        f.bar->setVaultLabel(QStringLiteral("Work"));
        f.bar->show();
        int walked = 0;
        for (QAbstractButton* b : f.bar->findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            ++walked;
            EXPECT_FALSE(b->accessibleName().trimmed().isEmpty()) << w.language << " " << b->objectName().toStdString();
        }
        EXPECT_EQ(walked, 9) << w.language;
        for (QAction* a : f.bar->helpMenu()->actions()) {
            if (a->isSeparator()) continue;
            EXPECT_FALSE(a->text().trimmed().isEmpty()) << w.language;
        }
        EXPECT_EQ(f.bar->itemButton(ActivityItem::library)->accessibleName(), QString::fromUtf8(w.library));
        EXPECT_EQ(f.bar->itemButton(ActivityItem::graph)->toolTip(), QString::fromUtf8(w.graph));
        EXPECT_EQ(f.bar->helpButton()->toolTip(), QString::fromUtf8(w.help));
        EXPECT_EQ(f.bar->helpMenu()->actions().at(2)->text(), QString::fromUtf8(w.shortcuts));
    }
}
