#include "ui/sidebar/mobile_bars.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using explorer::ActivityItem;

TEST(MobileBarsTest, TheMorePanelOffersOneOtherVaultAndNeverTheOpenOneAgain) {
    ScopedLocalization en{QStringLiteral("en")};
    test::TempDir root;
    const QString open = root.path() + "/Work";
    const QString other = root.path() + "/Home";
    const QString third = root.path() + "/Travel";
    for (const QString& p : {open, other, third}) QDir().mkpath(p);
    QStringList opened;
    MobileMorePanel::Actions a;
    a.onOpenVault = [&](QString path) { opened << path; };
    MobileMorePanel panel(a, [](const QString& path) { return QDir(path).dirName(); });
    panel.show();
    // The open vault again with a trailing separator and through "..": not offered.
    panel.setState({open, {open + "/", root.path() + "/Home/../Work", other, third}, false});
    QToolButton* row = panel.entry("otherVault");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accessibleName(), "Open vault Home");
    EXPECT_EQ(panel.findChildren<QToolButton*>("otherVault").size(), 1);  // the first only
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{other});
    EXPECT_EQ(panel.entry("currentVault")->accessibleName(), "Current Vault: Work");

    // No vault open: no card, the first recent vault offered.
    panel.setState({std::nullopt, {third}, true});
    EXPECT_EQ(panel.entry("currentVault"), nullptr);
    EXPECT_EQ(panel.entry("otherVault")->accessibleName(), "Open vault Travel");
    EXPECT_TRUE(panel.entry("focusMode")->isChecked());
    for (const char* name : {"openOther", "newVault", "graph", "toolbox", "vaultCenter", "settings", "userGuide", "about"})
        EXPECT_TRUE(panel.entry(QString::fromLatin1(name))) << name;
}

TEST(MobileBarsTest, TheBottomBarMarksItsActiveButtonAndNamesAllInBothLanguages) {
    for (const auto& [lang, more] : {std::pair{"en", "More"}, std::pair{"zh", "更多"}}) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        std::vector<ActivityItem> taps;
        MobileBottomBar bar([&](ActivityItem item) { taps.push_back(item); });
        bar.show();
        bar.setState(ActivityItem::tags, std::nullopt, std::nullopt);
        EXPECT_FALSE(bar.button(ActivityItem::tags)->accessibleDescription().isEmpty());
        EXPECT_TRUE(bar.button(ActivityItem::library)->accessibleDescription().isEmpty());
        EXPECT_EQ(bar.button(ActivityItem::more)->accessibleName(), QString::fromUtf8(more));
        bar.setState(std::nullopt, QColor(Qt::white), QColor(Qt::black));  // the editor shows: none selected
        for (QToolButton* b : bar.findChildren<QToolButton*>()) {
            EXPECT_FALSE(b->accessibleName().isEmpty());
            EXPECT_TRUE(b->accessibleDescription().isEmpty());
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_EQ(taps, (std::vector<ActivityItem>{ActivityItem::library, ActivityItem::calendar, ActivityItem::tags,
                                                   ActivityItem::topics, ActivityItem::more}));
    }
}
