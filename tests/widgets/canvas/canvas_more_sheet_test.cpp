// The More sheet's rows and when each may be chosen, the line style sheet's rows, and the
// sheet itself: a dimmed row ignores taps, Tab and the arrows stay among the live rows.

#include "widgets/canvas/canvas_more_sheet.h"

#include "config/s.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

QString enabledRows(const QList<CanvasSheetRow>& rows) {
    QStringList on;
    for (const CanvasSheetRow& r : rows)
        if (r.enabled) on << r.name;
    return on.join(',');
}

TEST(CanvasMoreSheetTest, RowsEnableByWhatTheBoardHolds) {
    ScopedLocalization en("en");
    struct Case {
        const char* what;
        CanvasMoreSheetFlags flags;
        const char* enabled;
    };
    const Case cases[] = {
        {"no board", {}, "addWebEmbed,defaultLineStyle,importJsonCanvas"},
        {"empty board", {true, false, false, false, false, false}, "addWebEmbed,defaultLineStyle,importJsonCanvas"},
        {"empty board, AI", {true, false, false, true, false, false}, "addWebEmbed,defaultLineStyle,importJsonCanvas,aiGenerate"},
        {"AI but no board", {false, false, false, true, false, false}, "addWebEmbed,defaultLineStyle,importJsonCanvas"},
        {"cards, one selected", {true, true, false, false, true, false},
         "addWebEmbed,cut,duplicate,autoLayout,defaultLineStyle,importJsonCanvas,exportJsonCanvas,exportImage"},
        {"two selected, clipboard", {true, true, true, false, true, true},
         "addWebEmbed,paste,cut,duplicate,createGroup,autoLayout,defaultLineStyle,importJsonCanvas,exportJsonCanvas,exportImage"},
    };
    for (const Case& c : cases) EXPECT_EQ(enabledRows(canvasMoreSheetRows(c.flags, {})), c.enabled) << c.what;

    const auto rows = canvasMoreSheetRows({true, false, false, true, false, false}, {});
    QStringList names, dividers;
    for (const CanvasSheetRow& r : rows) {
        names << r.name;
        if (r.dividerBefore) dividers << r.name;
    }
    EXPECT_EQ(names.join(','), "addWebEmbed,paste,cut,duplicate,createGroup,autoLayout,defaultLineStyle,importJsonCanvas,"
                               "exportJsonCanvas,exportImage,aiGenerate");
    EXPECT_EQ(dividers.join(','), "paste,autoLayout,importJsonCanvas,aiGenerate");
    EXPECT_EQ(rows.first().label, "Add Web Embed");
    ScopedLocalization zh("zh_CN");
    EXPECT_EQ(canvasMoreSheetRows({}, {}).at(6).label, QString::fromUtf8("默认线型"));
    const auto styles = canvasEdgeStyleSheetRows("bracket", {});
    EXPECT_EQ(styles.last().label, QString::fromUtf8("应用默认线型到所有连线"));
    EXPECT_TRUE(styles.at(3).checked);
    EXPECT_FALSE(styles.at(0).checked);
}

TEST(CanvasMoreSheetTest, SheetRunsOnlyLiveRowsAfterClosing) {
    ScopedLocalization en("en");
    QWidget page;
    page.resize(400, 700);
    page.show();
    QStringList ran;
    int closed = 0;
    auto run = [&](const QString& n) { ran << n; };
    auto* sheet = new CanvasSheet(&page, Qt::white, "More", canvasMoreSheetRows({true, true, false, false, true, false}, run));
    sheet->onClosed = [&] { ++closed; };
    const QPointer<CanvasSheet> alive(sheet);
    // The panel sits at the bottom of the page.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), page.rect().bottom());
    // Just tall enough for its rows, its dividers and the handle.
    EXPECT_LE(sheet->panel()->height(), 11 * 48 + 4 * 9 + 22 + 16);
    EXPECT_GE(sheet->panel()->height(), 11 * 48);
    QTest::mouseClick(sheet->row("paste"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(alive);
    // Down and Tab skip the dimmed rows (Paste, Create Group, and so on).
    sheet->row("addWebEmbed")->setFocus();
    QTest::keyClick(sheet->row("addWebEmbed"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), sheet->row("cut"));
    QTest::keyClick(sheet->row("cut"), Qt::Key_Up);
    QTest::keyClick(sheet->row("addWebEmbed"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), sheet->row("exportImage"));
    QTest::mouseClick(sheet->row("cut"), Qt::LeftButton);
    // Closed first, the command after.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(ran.isEmpty());
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ran, QStringList{"cut"});
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(alive);

    // A tap on the dimmed page closes and runs nothing.
    auto* again = new CanvasSheet(&page, Qt::white, "More", canvasMoreSheetRows({}, run));
    again->onClosed = [&] { ++closed; };
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(200, 10));
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ran, QStringList{"cut"});
    EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace skerrow
