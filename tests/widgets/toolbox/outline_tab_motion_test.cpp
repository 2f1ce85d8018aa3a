// The outline tab's motions on the manual clock: the active heading's tint (150 ms) and marker
// (200 ms), a fold's chevron (150 ms) and the segments (150 ms) step with the clock and end.

#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "widgets/toolbox/tabs/outline_tab.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace skerrow;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(RowMotion, EasesLinearlyAndRetargetsFromWhereItIs) {
    RowMotion m;
    EXPECT_EQ(m.value(7, 0, 0.25), 0.25);  // never moved: settled
    m.moveTo(7, 1, 200, 1000);
    struct Case {
        qint64 at;
        double want;
    } cases[] = {{900, 0}, {1000, 0}, {1050, 0.25}, {1100, 0.5}, {1200, 1}, {5000, 1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(m.value(7, c.at, 0), c.want) << c.at;
    EXPECT_TRUE(m.running(1199));
    EXPECT_FALSE(m.running(1200));
    m.moveTo(7, 1, 200, 1000);
    m.moveTo(7, 0, 100, 1100);  // turned back half-way: from 0.5 down to 0 in 100 ms
    EXPECT_DOUBLE_EQ(m.value(7, 1150, 1), 0.25);
    m.forgetEnded(1150);
    EXPECT_TRUE(m.running(1150));
    m.forgetEnded(1200);
    EXPECT_EQ(m.value(7, 1300, 0.75), 0.75);
}

TEST(OutlineTabMotion, TheActiveHeadingAndAFoldStepWithTheClock) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock(10'000);
    OutlineTab::Inputs in;
    in.headings = {{1, "a", 0}, {2, "b", 4}, {1, "c", 9}};
    in.currentOffset = 0;
    OutlineTab tab(in);
    tab.resize(320, 400);
    tab.show();
    settle();
    OutlineRowsView* list = tab.headingList();
    const OutlineMotion& m = list->motion();
    EXPECT_FALSE(list->animating());  // the first rows show as they are

    tab.setCurrentOffset(9);
    EXPECT_TRUE(list->animating());
    clock->advance(75);
    EXPECT_NEAR(m.tint.value(9, clock->nowMs(), -1), 0.5, 1e-9);
    EXPECT_NEAR(m.tint.value(0, clock->nowMs(), -1), 0.5, 1e-9);
    EXPECT_NEAR(m.marker.value(9, clock->nowMs(), -1), 0.375, 1e-9);
    clock->advance(125);
    EXPECT_NEAR(m.marker.value(9, clock->nowMs(), -1), 1, 1e-9);
    clock->advance(16);
    EXPECT_FALSE(list->animating());
    EXPECT_EQ(m.marker.value(9, clock->nowMs(), -1), -1);  // ended and forgotten

    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Left);  // fold "a"
    EXPECT_TRUE(list->animating());
    clock->advance(75);
    EXPECT_NEAR(m.fold.value(0, clock->nowMs(), -1), 0.5, 1e-9);
    clock->advance(100);
    EXPECT_FALSE(list->animating());
}

TEST(OutlineTabMotion, TheSegmentsTradeTheirLookOver150Ms) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock(10'000);
    OutlineTab::Inputs in;
    in.headings = {{1, "a", 0}};
    in.tasks = {{"t", false, 0}};
    OutlineTab tab(in);
    tab.show();
    settle();
    EXPECT_EQ(tab.segmentAmount(false), 1);
    EXPECT_EQ(tab.segmentAmount(true), 0);
    tab.setShowTasks(true);
    clock->advance(75);
    EXPECT_NEAR(tab.segmentAmount(true), 0.5, 1e-9);
    EXPECT_NEAR(tab.segmentAmount(false), 0.5, 1e-9);
    const QString midway = tab.segment(true)->styleSheet();
    clock->advance(90);
    EXPECT_EQ(tab.segmentAmount(true), 1);
    EXPECT_EQ(tab.segmentAmount(false), 0);
    EXPECT_NE(tab.segment(true)->styleSheet(), midway);
    EXPECT_TRUE(tab.segment(true)->styleSheet().contains("font-weight:600"));
    EXPECT_TRUE(tab.segment(false)->styleSheet().contains("font-weight:400"));
}
