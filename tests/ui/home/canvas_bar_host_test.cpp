// The owner of the canvas-mode handle: the mode bar shows in the page's slot while a board is
// in canvas mode and the slot is given to it, follows the board's revision, drives the board
// and the handle, and goes on Done.

#include "ui/home/canvas_bar_host.h"

#include "canvas_board_rig.h"

#include "widgets/canvas/canvas_mode_bar.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_sheet.h"

#include <gtest/gtest.h>
#include <QTest>

namespace skerrow {
namespace {

using test::boardCard;

struct Page {
    QWidget page;
    CanvasBarHost* host = new CanvasBarHost(&page);
    QWidget* pane = new QWidget(&page);
    Page() {
        page.resize(420, 700);
        page.show();
    }
};

TEST(CanvasBarHostTest, BarFollowsTheHandleAndTheBoard) {
    test::BoardRig board({boardCard("a", 0, 0), boardCard("b", 200, 0)});
    Page p;
    EXPECT_EQ(CanvasModeSink::of(p.pane), p.host);
    int modeChanges = 0, exits = 0, undos = 0;
    p.host->onModeChanged = [&] { ++modeChanges; };
    bool mounted = true;
    rich::CanvasModeHandle handle;
    handle.canvasState = [&]() -> QWidget* { return mounted ? board.widget.get() : nullptr; };
    handle.exit = [&] {
        ++exits;
        p.host->leave(p.pane);
    };
    handle.undo = [&] { ++undos; };
    p.host->enter(p.pane, handle);
    EXPECT_EQ(modeChanges, 1);
    EXPECT_TRUE(p.host->inCanvasMode());
    // Not given the slot (a wide window): no bar.
    EXPECT_FALSE(p.host->bar() && p.host->bar()->isVisible());
    p.host->setShown(true, Qt::white);
    CanvasModeBar* bar = p.host->bar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 700 - CanvasModeBar::kRowHeight, 420, CanvasModeBar::kRowHeight));
    EXPECT_EQ(bar->shownNames().join(','), "selectAll,copy,delete,separator,undo,redo,separator,fitToView,separator,more");
    EXPECT_TRUE(bar->property("skerrowCanvasChrome").toBool());

    QTest::mouseClick(bar->button("selectAll"), Qt::LeftButton);
    EXPECT_EQ(board.widget->selectedNodeIds().size(), 2);
    // The board's revision rebuilt the bar: the toggle deselects now, copy and delete work.
    EXPECT_EQ(bar->button("selectAll")->accessibleName(), "Deselect all");
    EXPECT_TRUE(bar->button("delete")->isEnabled());
    // More opens the sheet of further commands over the page; Escape closes it, running nothing.
    QTest::mouseClick(bar->button("more"), Qt::LeftButton);
    ASSERT_TRUE(p.host->sheet());
    EXPECT_TRUE(p.host->sheet()->isVisible());
    EXPECT_EQ(p.host->sheet()->geometry(), p.page.rect());
    QTest::keyClick(p.host->sheet(), Qt::Key_Escape);
    test::drainBoardEvents();
    EXPECT_FALSE(p.host->sheet());
    EXPECT_EQ(board.data.nodes.size(), 2);
    QTest::mouseClick(bar->button("undo"), Qt::LeftButton);
    EXPECT_EQ(undos, 1);
    QTest::mouseClick(bar->button("delete"), Qt::LeftButton);
    EXPECT_TRUE(board.data.nodes.isEmpty());
    EXPECT_FALSE(bar->button("selectAll")->isEnabled());

    // Another pane's exit does not clear this handle.
    QWidget other;
    p.host->leave(&other);
    EXPECT_TRUE(p.host->inCanvasMode());
    // The board unmounted: an empty, disabled strip of the same height.
    mounted = false;
    p.host->setShown(true, Qt::white);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->height(), CanvasModeBar::kRowHeight);
    mounted = true;
    // Over a taller bottom bar of the page, with a status strip of 26 below it: the mode bar
    // covers just that bar, where it lies, its buttons in the top row; it follows the bar.
    auto* slot = new QWidget(&p.page);
    const int slotHeight = CanvasModeBar::kRowHeight + 20;
    slot->setGeometry(0, 700 - 26 - slotHeight, 420, slotHeight);
    slot->show();
    p.host->setSlot(slot);
    p.host->setShown(true, Qt::white);
    EXPECT_EQ(bar->geometry(), slot->geometry());
    EXPECT_LE(bar->button("done")->mapTo(bar, QPoint(0, bar->button("done")->height())).y(), CanvasModeBar::kRowHeight);
    slot->move(0, 700 - 40 - slotHeight);
    EXPECT_EQ(bar->geometry(), slot->geometry());
    slot->hide();
    p.host->setShown(true, Qt::white);
    EXPECT_EQ(bar->geometry(), QRect(0, 700 - CanvasModeBar::kRowHeight, 420, CanvasModeBar::kRowHeight));
    QTest::mouseClick(p.host->bar()->button("done"), Qt::LeftButton);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(p.host->inCanvasMode());
    EXPECT_FALSE(p.host->bar()->isVisible());
    EXPECT_EQ(modeChanges, 2);
}

// The sheets' commands reach the board held now; a disabled row does nothing; the line style
// sheet marks the board's default and stores a new one ("bezier" stores nothing).
TEST(CanvasBarHostTest, MoreSheetAndLineStyleSheetDriveTheBoard) {
    test::BoardRig board({boardCard("a", 0, 0), boardCard("b", 200, 0)}, {test::boardEdge("e", "a", "b")});
    Page p;
    rich::CanvasModeHandle handle;
    handle.canvasState = [&]() -> QWidget* { return board.widget.get(); };
    handle.exit = [&] { p.host->leave(p.pane); };
    p.host->enter(p.pane, handle);
    p.host->setShown(true, Qt::white);

    CanvasSheet* sheet = p.host->showMoreSheet();
    ASSERT_TRUE(sheet);
    // Nothing selected: Cut is dimmed and a tap on it runs nothing and keeps the sheet.
    ASSERT_TRUE(sheet->row("cut"));
    EXPECT_FALSE(sheet->row("cut")->isEnabled());
    QTest::mouseClick(sheet->row("cut"), Qt::LeftButton);
    test::drainBoardEvents();
    EXPECT_TRUE(p.host->sheet());
    sheet->dismiss();
    test::drainBoardEvents();

    board.widget->setSelectedNodes({"a"});
    sheet = p.host->showMoreSheet();
    EXPECT_TRUE(sheet->row("duplicate")->isEnabled());
    EXPECT_FALSE(sheet->row("createGroup")->isEnabled());
    // Enter on a focused row chooses it: the sheet closes, then the board duplicates.
    sheet->row("duplicate")->setFocus();
    QTest::keyClick(sheet->row("duplicate"), Qt::Key_Return);
    test::drainBoardEvents();
    EXPECT_FALSE(p.host->sheet());
    EXPECT_EQ(board.data.nodes.size(), 3);

    // Default Line Style opens the second sheet, "bezier" marked while nothing is stored.
    sheet = p.host->showMoreSheet();
    QTest::mouseClick(sheet->row("defaultLineStyle"), Qt::LeftButton);
    test::drainBoardEvents();
    CanvasSheet* styles = p.host->sheet();
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->rowNames().join(','), "bezier,straight,orthogonal,bracket,applyToAll");
    EXPECT_TRUE(styles->row("bezier")->checkedMark());
    const int changes = board.changes;
    QTest::mouseClick(styles->row("orthogonal"), Qt::LeftButton);
    test::drainBoardEvents();
    EXPECT_EQ(board.data.viewport.defaultEdgeStyle, QString("orthogonal"));
    EXPECT_EQ(json::optString(board.data.viewport.toJson(), "default_edge_style"), QString("orthogonal"));
    EXPECT_GT(board.changes, changes);
    styles = p.host->showEdgeStyleSheet();
    EXPECT_TRUE(styles->row("orthogonal")->checkedMark());
    EXPECT_FALSE(styles->row("bezier")->checkedMark());
    // No edge has a style of its own: the board says so.
    QTest::mouseClick(styles->row("applyToAll"), Qt::LeftButton);
    test::drainBoardEvents();
    EXPECT_TRUE(board.messages.contains("No customized edges to reset."));
    styles = p.host->showEdgeStyleSheet();
    QTest::mouseClick(styles->row("bezier"), Qt::LeftButton);
    test::drainBoardEvents();
    EXPECT_EQ(board.data.viewport.defaultEdgeStyle.value_or("bezier"), "bezier");
    EXPECT_FALSE(board.data.viewport.toJson().contains("default_edge_style"));

    // Done while a sheet is open closes it with the bar.
    p.host->showMoreSheet();
    QTest::mouseClick(p.host->bar()->button("done"), Qt::LeftButton);
    test::drainBoardEvents();
    EXPECT_FALSE(p.host->sheet());
}

}  // namespace
}  // namespace skerrow
