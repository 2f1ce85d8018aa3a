#include "ui/sidebar/dimension_tabs.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::sidebar::DimensionTabs;
using skerrow::test::run;

namespace {

// The tabs in a row of a given width, over a real vault's list.
class DimensionTabsTest : public ::testing::Test {
protected:
    DimensionTabsTest() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        vault.add({.title = "Plan", .tags = {"work"}, .updatedMs = 5000});
        engine.attach(vault.sessionShared());
        run(engine.scan());
        row.resize(600, 40);
        tabs = new DimensionTabs(engine, &row);
        listener = engine.addListener([this] { tabs->refresh(); });
        tabs->refresh();
        row.show();
    }
    ~DimensionTabsTest() override {
        engine.removeListener(listener);
        engine.detach();
        AppPaths::setAppDataDirOverride({});
    }
    QStringList labels() const {
        QStringList out;
        for (ListMode m : allowedModesFor(engine.nav().dimension))
            if (QToolButton* b = tabs->modeButton(m)) out << b->accessibleName();
        for (TagSubView v : {TagSubView::hierarchy, TagSubView::facet, TagSubView::usage})
            if (QToolButton* b = tabs->tagSubViewButton(v)) out << b->accessibleName();
        return out;
    }

    ScopedLocalization en{QStringLiteral("en")};
    test::TempDir settingsDir;
    test::TestVault vault;
    NoteListEngine engine;
    QWidget row;
    DimensionTabs* tabs = nullptr;
    int listener = 0;
};

}  // namespace

TEST_F(DimensionTabsTest, EachDimensionOffersItsTabsInOrder) {
    EXPECT_EQ(labels(), (QStringList{"Titles", "Cards", "Date Tree"}));
    engine.switchToDimension(NavDimension::time);
    EXPECT_EQ(labels(), (QStringList{"Calendar", "Agenda"}));
    engine.switchToDimension(NavDimension::tags);
    EXPECT_EQ(labels(), (QStringList{"Hierarchy", "Category", "Frequent"}));
    engine.switchToDimension(NavDimension::topics);
    EXPECT_EQ(labels(), (QStringList{"Topic Board", "Topic Timeline"}));
    ScopedLocalization zh{QStringLiteral("zh")};
    engine.switchToDimension(NavDimension::all);
    EXPECT_EQ(labels(), (QStringList{"标列", "卡片", "日期树"}));
    engine.switchToDimension(NavDimension::tags);
    EXPECT_EQ(labels(), (QStringList{"层级", "分类", "常用"}));
}

TEST_F(DimensionTabsTest, UnderFourHundredEightyTheTabsShowTheirGlyphAlone) {
    for (const auto& [width, compact] : {std::pair{479, true}, std::pair{480, false}}) {
        row.resize(width, 40);
        tabs->refresh();
        QToolButton* titles = tabs->modeButton(ListMode::titles);
        EXPECT_EQ(tabs->compact(), compact) << width;
        EXPECT_EQ(titles->text().isEmpty(), compact) << width;
        EXPECT_FALSE(titles->icon().isNull()) << width;
        EXPECT_EQ(titles->toolTip(), "Titles") << width;
        EXPECT_EQ(titles->accessibleName(), "Titles") << width;
    }
}

TEST_F(DimensionTabsTest, ChoosingTheDateTreeClosesEveryDayGroupButTheSelectedTabKeepsThem) {
    engine.nav().expanded[QStringLiteral("2026-03")] = true;
    QTest::mouseClick(tabs->modeButton(ListMode::dateTree), Qt::LeftButton);
    EXPECT_EQ(engine.nav().listMode, ListMode::dateTree);
    EXPECT_TRUE(engine.nav().expanded.empty());
    engine.nav().expanded[QStringLiteral("2026-03")] = true;
    QTest::mouseClick(tabs->modeButton(ListMode::dateTree), Qt::LeftButton);
    EXPECT_EQ(engine.nav().expanded.size(), 1u);
    EXPECT_TRUE(tabs->modeButton(ListMode::dateTree)->isChecked());
    EXPECT_EQ(engine.nav().modeByDimension[NavDimension::all], ListMode::dateTree);
}

TEST_F(DimensionTabsTest, TagViewTabsSwitchTheViewWithoutSavingIt) {
    engine.switchToDimension(NavDimension::tags);
    QTest::mouseClick(tabs->tagSubViewButton(TagSubView::usage), Qt::LeftButton);
    EXPECT_EQ(engine.nav().tagSubView, TagSubView::usage);
    EXPECT_TRUE(tabs->tagSubViewButton(TagSubView::usage)->isChecked());
    EXPECT_FALSE(tabs->tagSubViewButton(TagSubView::hierarchy)->isChecked());
    EXPECT_FALSE(navPrefsRecord(engine.nav()).contains("tagSubView"));
}

TEST_F(DimensionTabsTest, TheRowGoesWithTheMorePanelAndWithoutAVault) {
    EXPECT_TRUE(tabs->isVisible());
    engine.nav().activity = ActivityItem::more;
    tabs->refresh();
    EXPECT_FALSE(tabs->isVisible());
    engine.nav().activity = ActivityItem::calendar;
    tabs->refresh();
    EXPECT_TRUE(tabs->isVisible());
    engine.detach();
    tabs->refresh();
    EXPECT_FALSE(tabs->isVisible());
}
