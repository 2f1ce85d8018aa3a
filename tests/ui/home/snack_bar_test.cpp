#include "ui/home/snack_bar.h"

#include "utils/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace skerrow;

// Messages wait their turn, each for its own time, and the one shown is what is announced.
TEST(SnackBarTest, MessagesShowInTurnEachForItsTime) {
    ScopedManualClock clock;
    QWidget page;
    page.resize(800, 600);
    page.show();
    SnackBar bar(&page);
    EXPECT_FALSE(bar.isVisible());

    bar.post(QStringLiteral("Tab closed"), 800);
    bar.post(QStringLiteral("Copied to clipboard"), 2000);
    bar.post(QString());  // nothing to say: not queued
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.text(), QStringLiteral("Tab closed"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Tab closed"));
    EXPECT_EQ(bar.queued(), 1);
    // It lies inside the page, over its bottom edge.
    EXPECT_TRUE(page.rect().contains(bar.geometry()));
    EXPECT_GT(bar.geometry().top(), page.height() / 2);

    clock->advance(799);
    EXPECT_EQ(bar.text(), QStringLiteral("Tab closed"));
    clock->advance(1);
    EXPECT_EQ(bar.text(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(bar.queued(), 0);
    clock->advance(1999);
    EXPECT_TRUE(bar.isVisible());
    clock->advance(1);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(bar.text().isEmpty());
    EXPECT_TRUE(bar.accessibleName().isEmpty());

    // Without a time the default holds.
    bar.post(QStringLiteral("Saved"));
    clock->advance(SnackBar::kDefaultMs - 1);
    EXPECT_TRUE(bar.isVisible());
    clock->advance(1);
    EXPECT_FALSE(bar.isVisible());
}
