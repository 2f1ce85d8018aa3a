// The owner of the canvas-mode handle: the mode bar shows in the page's slot while a board is
// in canvas mode and the slot is given to it, follows the board's revision, drives the board
// and the handle, and goes on Done.

#include "ui/home/canvas_bar_host.h"

#include "canvas_board_rig.h"

#include "widgets/canvas/canvas_mode_bar.h"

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
    EXPECT_EQ(CanvasBarHost::of(p.pane), p.host);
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
    // More opens the board's own menu, with its file commands.
    QTest::mouseClick(bar->button("more"), Qt::LeftButton);
    test::drainBoardEvents();
    ASSERT_TRUE(board.widget->contextMenu());
    EXPECT_TRUE(board.widget->contextMenu()->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(board.widget->contextMenu(), &esc);
    test::drainBoardEvents();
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
    // Over a taller bottom bar of the page: it covers all of it, its buttons in the top row.
    p.host->setSlotHeight(CanvasModeBar::kRowHeight + 20);
    p.host->setShown(true, Qt::white);
    EXPECT_EQ(bar->geometry(), QRect(0, 700 - CanvasModeBar::kRowHeight - 20, 420, CanvasModeBar::kRowHeight + 20));
    EXPECT_LE(bar->button("done")->mapTo(bar, QPoint(0, bar->button("done")->height())).y(), CanvasModeBar::kRowHeight);
    p.host->setSlotHeight(0);
    p.host->setShown(true, Qt::white);
    QTest::mouseClick(p.host->bar()->button("done"), Qt::LeftButton);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(p.host->inCanvasMode());
    EXPECT_FALSE(p.host->bar()->isVisible());
    EXPECT_EQ(modeChanges, 2);
}

}  // namespace
}  // namespace skerrow
