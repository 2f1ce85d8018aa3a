#include "ui/sidebar/collapse_strip.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"

#include <QEnterEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::sidebar::SidebarCollapseStrip;

TEST(CollapseStripTest, TheButtonFadesInOnlyWhileTheMouseIsOverTheStripAndTakesTapsUnseen) {
    ScopedManualClock clock;
    ScopedLocalization en{QStringLiteral("en")};
    QWidget editor;
    editor.resize(600, 400);
    int taps = 0;
    auto* strip = new SidebarCollapseStrip([&] { ++taps; }, &editor);
    editor.show();
    strip->fitToParent();
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 24, 400));
    EXPECT_EQ(strip->button()->size(), QSize(20, 44));
    EXPECT_EQ(strip->button()->y(), (400 - 44) / 2);
    EXPECT_DOUBLE_EQ(strip->buttonOpacity(), 0.0);

    // Unseen, it still takes a tap.
    QTest::mouseClick(strip->button(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    QEnterEvent enter(QPointF(5, 200), QPointF(5, 200), QPointF(5, 200));
    QCoreApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(strip->hovered());
    clock->advance(100);
    EXPECT_GT(strip->buttonOpacity(), 0.3);
    EXPECT_LT(strip->buttonOpacity(), 0.7);
    clock->advance(120);
    EXPECT_DOUBLE_EQ(strip->buttonOpacity(), 1.0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(strip, &leave);
    EXPECT_FALSE(strip->hovered());
    clock->advance(220);
    EXPECT_DOUBLE_EQ(strip->buttonOpacity(), 0.0);

    // The chevron points right while the sidebar is collapsed; the name says what a tap does.
    EXPECT_EQ(strip->button()->text(), QStringLiteral("‹"));
    EXPECT_EQ(strip->button()->accessibleName(), QStringLiteral("Hide Sidebar"));
    strip->setSidebarCollapsed(true);
    EXPECT_EQ(strip->button()->text(), QStringLiteral("›"));
    EXPECT_EQ(strip->button()->accessibleName(), QStringLiteral("Show Sidebar"));
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        strip->retranslate();
        EXPECT_EQ(strip->button()->accessibleName(), QStringLiteral("显示侧边栏"));
    }
    // The strip follows its parent's height.
    editor.resize(600, 500);
    EXPECT_EQ(strip->height(), 500);
    EXPECT_EQ(strip->button()->y(), (500 - 44) / 2);
}
