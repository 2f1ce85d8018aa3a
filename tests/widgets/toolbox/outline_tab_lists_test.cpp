// The outline tab's two lists as list views over models: a long outline makes no widget per
// row, the keyboard folds and jumps, and a task's text takes at most two lines.

#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/toolbox/tabs/outline_tab.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace skerrow;
using markdown::OutlineItem;
using markdown::OutlineTaskItem;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(OutlineTabLists, AThousandHeadingsAreRowsOfAModelNotWidgets) {
    ScopedLocalization lang(QStringLiteral("en"));
    OutlineTab::Inputs in;
    for (int i = 0; i < 1000; ++i) in.headings.push_back({1 + i % 3, QStringLiteral("Heading %1").arg(i), i * 20});
    OutlineTab tab(in);
    tab.resize(320, 400);
    tab.show();
    settle();
    EXPECT_EQ(tab.headingRows().size(), 1000u);
    // The toolbar's few buttons, whatever the number of headings.
    EXPECT_LT(tab.findChildren<QAbstractButton*>().size(), 10);
    // The list shows the first rows; the last one lies far below.
    OutlineRowsView* list = tab.headingList();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(0, 0))));
    EXPECT_FALSE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(999, 0))));
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Heading 2: Heading 1");
}

TEST(OutlineTabLists, TheKeyboardFoldsAndJumpsAndOpensTasks) {
    ScopedLocalization lang(QStringLiteral("en"));
    QList<int> heads;
    QStringList tasks;
    OutlineTab::Inputs in;
    in.headings = {{1, "a", 0}, {2, "b", 4}, {1, "c", 9}};
    in.tasks = {{"first", false, 0}, {"second", true, 1}};
    in.onHeadingTap = [&](int o) { heads << o; };
    in.onTaskTap = [&](const QString& t) { tasks << t; };
    OutlineTab tab(in);
    tab.resize(320, 400);
    tab.show();
    settle();
    OutlineRowsView* list = tab.headingList();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(tab.collapsed(), QSet<int>{0});
    EXPECT_EQ(tab.headingRows().size(), 2u);
    EXPECT_EQ(list->currentIndex().row(), 0);  // the keyboard stays on the row it folded
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(tab.collapsed().isEmpty());
    EXPECT_EQ(tab.headingRows().size(), 3u);
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(heads, QList<int>{9});
    tab.setShowTasks(true);
    EXPECT_TRUE(tab.headingRows().empty());
    ASSERT_EQ(tab.taskRows().size(), 2u);
    OutlineTaskRowsView* taskList = tab.taskList();
    EXPECT_TRUE(taskList->isVisible());
    EXPECT_FALSE(list->isVisible());
    taskList->setCurrentIndex(taskList->model()->index(1, 0));
    QTest::keyClick(taskList, Qt::Key_Space);
    EXPECT_EQ(tasks, QStringList{"second"});
    EXPECT_EQ(tab.taskRows()[1].done, true);  // a tap never ticks
}

TEST(OutlineTabLists, ATaskTakesAtMostTwoLinesAndStartsAtItsIndent) {
    ScopedLocalization lang(QStringLiteral("en"));
    const QFont font = OutlineTaskDelegate::textFont(QApplication::font());
    const qreal width = 160;
    const QString longText = QStringLiteral("Write the long plan for the quarter with every team and all of the budget lines in it");
    const QStringList two = OutlineTaskDelegate::taskLines(longText, font, width);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(longText.startsWith(two[0])) << two[0].toStdString();
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();
    for (const QString& line : two) EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width + 1) << line.toStdString();
    // A text of two lines' length is not cut.
    const QString twoLines = QStringLiteral("Write the plan and send it to the team");
    const QStringList fits = OutlineTaskDelegate::taskLines(twoLines, font, QFontMetricsF(font).horizontalAdvance(twoLines) * 0.7);
    ASSERT_EQ(fits.size(), 2);
    EXPECT_EQ(fits.join(' ').simplified(), twoLines);
    EXPECT_EQ(OutlineTaskDelegate::taskLines(QStringLiteral("short"), font, width), QStringList{"short"});
    EXPECT_EQ(OutlineTaskDelegate::taskLines(QString(), font, width), QStringList{QString()});
    EXPECT_EQ(OutlineTaskDelegate::indentPx(2), 44);
    EXPECT_EQ(OutlineTaskDelegate::indentPx(0), 12);

    // In the tab, the long task's row is taller than a short one's.
    OutlineTab::Inputs in;
    in.tasks = {{"short", false, 0}, {longText, false, 2}};
    OutlineTab tab(in);
    tab.resize(220, 400);
    tab.setShowTasks(true);
    tab.show();
    settle();
    OutlineTaskRowsView* list = tab.taskList();
    EXPECT_GT(list->visualRect(list->model()->index(1, 0)).height(), list->visualRect(list->model()->index(0, 0)).height());
}

TEST(OutlineTabLists, ANarrowTabScrollsItsToolbarSidewaysAndKeepsCollapseAtTheEnd) {
    ScopedLocalization lang(QStringLiteral("zh"));
    OutlineTab::Inputs in;
    in.headings = {{1, "a", 0}, {2, "b", 4}};
    OutlineTab tab(in);
    tab.resize(140, 300);
    tab.show();
    settle();
    auto* strip = tab.findChild<QScrollArea*>(QStringLiteral("toolboxOutlineStrip"));
    ASSERT_TRUE(strip);
    QScrollBar* bar = strip->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The collapse button lies outside the scrolling part, whole, at the tab's right end.
    QToolButton* collapse = tab.collapseButton();
    ASSERT_TRUE(collapse);
    EXPECT_FALSE(strip->isAncestorOf(collapse));
    const QRect c(collapse->mapTo(&tab, QPoint(0, 0)), collapse->size());
    EXPECT_TRUE(tab.rect().contains(c));
    // The wheel (vertical or sideways) moves the row; Tab to the level filter brings it in view.
    QWheelEvent down(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &down);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);
    tab.levelButton()->setFocus(Qt::TabFocusReason);
    settle();
    const QRect level(tab.levelButton()->mapTo(strip->viewport(), QPoint(0, 0)), tab.levelButton()->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(level)) << level.x() << " " << strip->viewport()->width();

    tab.resize(600, 300);
    settle();
    EXPECT_EQ(bar->maximum(), 0);  // wide: nothing to scroll
}
