#include "ui/sidebar/jump_banner.h"

#include "config/s.h"
#include "qstring_printer.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(JumpBannerTest, TheLineTextsInBothLanguages) {
    {
        ScopedLocalization en{QStringLiteral("en")};
        EXPECT_EQ(searchResultsLine(0, 5), "5 semantic results");
        EXPECT_EQ(searchResultsLine(2, 0), "Keyword search: 2  ·  Semantic search (AI): 0");
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    EXPECT_EQ(searchResultsLine(0, 5), "5 个语义匹配");
    EXPECT_EQ(searchResultsLine(3, 4), "关键词搜索: 3  ·  语义搜索 (AI): 4");
}

TEST(JumpBannerTest, TheLineShowsOnlyForASettledSearchWithHits) {
    EXPECT_TRUE(searchResultsLineShown(true, false, "plan", 1, 0));
    EXPECT_TRUE(searchResultsLineShown(true, false, "plan", 0, 2));
    EXPECT_FALSE(searchResultsLineShown(false, false, "plan", 1, 1));  // no semantic search
    EXPECT_FALSE(searchResultsLineShown(true, true, "plan", 1, 1));    // a search running
    EXPECT_FALSE(searchResultsLineShown(true, false, "  ", 1, 1));
    EXPECT_FALSE(searchResultsLineShown(true, false, "plan", 0, 0));
}

TEST(JumpBannerTest, OnlyTheBannerTapsAndItsArrowFollowsTheMouse) {
    ScopedLocalization en{QStringLiteral("en")};
    int taps = 0;
    JumpToLibraryBanner banner([&] { ++taps; });
    banner.resize(300, 30);
    banner.show();
    banner.setLine(searchResultsLine(1, 2), false);  // the library's titles list: a plain label
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(banner.arrowShown());
    banner.setLine(searchResultsLine(1, 2), true);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&banner, &enter);
    EXPECT_TRUE(banner.arrowShown());
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(280, 10));  // the empty part takes taps too
    EXPECT_EQ(taps, 1);
    QTest::keyClick(&banner, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&banner, &leave);
    EXPECT_FALSE(banner.arrowShown());
    EXPECT_EQ(banner.accessibleName(), "Keyword search: 1  ·  Semantic search (AI): 2");
}
