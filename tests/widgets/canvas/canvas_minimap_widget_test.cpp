// The minimap on the real board: shown only where it belongs, following the board's revision,
// and moving the view when pressed.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"

#include <gtest/gtest.h>
#include <QMouseEvent>

namespace skerrow {
namespace {

using test::boardCard;
using test::drainBoardEvents;
using Board = test::BoardRig;

void pressAt(QWidget* w, QPointF p) {
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &r);
}

}  // namespace

TEST(CanvasMinimapWidget, ShownOnEditingBoardsWithNodesInTheCorner) {
    Board empty({});
    EXPECT_FALSE(empty.widget->minimap());
    Board b({boardCard("a", 0, 0, 200, 120)});
    b.widget->repaint();
    drainBoardEvents();
    CanvasMinimap* map = b.widget->minimap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->geometry(), QRect(800 - 160 - 8, 600 - 100 - 8, 160, 100));
    // The last node gone: the map goes.
    b.widget->selectAll();
    b.widget->deleteSelected();
    b.widget->repaint();
    drainBoardEvents();
    EXPECT_FALSE(b.widget->minimap());
}

TEST(CanvasMinimapWidget, ReadOnlyBoardsShowNone) {
    CanvasData data;
    data.nodes = {boardCard("a", 0, 0)};
    InfiniteCanvasConfig c;
    c.readOnly = true;
    InfiniteCanvasWidget w(&data, c);
    w.resize(400, 300);
    w.show();
    w.repaint();
    drainBoardEvents();
    EXPECT_FALSE(w.minimap());
}

TEST(CanvasMinimapWidget, FollowsTheBoardsRevisionNotItsCounts) {
    Board b({boardCard("a", 0, 0), boardCard("c", 400, 300)});
    b.widget->repaint();
    drainBoardEvents();
    CanvasMinimap* map = b.widget->minimap();
    ASSERT_TRUE(map);
    // Same counts, another place and colour: the board's rebuild hands the map the change.
    const QImage before = map->grab().toImage();
    b.data.nodes[0].x = 900;
    b.data.nodes[0].color = QStringLiteral("#C62828");
    b.widget->setSelectedNodes({"a"});
    b.widget->repaint();
    drainBoardEvents();
    EXPECT_NE(map->grab().toImage(), before);
}

TEST(CanvasMinimapWidget, APressCentresTheViewThereKeepingTheZoom) {
    int viewports = 0;
    CanvasData data;
    data.nodes = {boardCard("a", 0, 0, 200, 120)};
    InfiniteCanvasConfig c;
    c.onViewportChanged = [&viewports](const CanvasViewport&) { ++viewports; };
    InfiniteCanvasWidget w(&data, c);
    w.resize(800, 600);
    w.show();
    w.repaint();
    drainBoardEvents();
    CanvasMinimap* map = w.minimap();
    ASSERT_TRUE(map);
    const double zoom = w.zoom();
    pressAt(map, QPointF(80, 50));
    drainBoardEvents();
    // The node's centre (100, 60) is now in the middle of the view.
    const QPointF centre = w.view().toScreen(QPointF(100, 60));
    EXPECT_NEAR(centre.x(), 400, 1e-6);
    EXPECT_NEAR(centre.y(), 300, 1e-6);
    EXPECT_EQ(w.zoom(), zoom);
    EXPECT_EQ(viewports, 1);
}


TEST(CanvasMinimapWidget, RepaintsForANewRevisionOrViewOnly) {
    CanvasData data;
    data.nodes = {test::boardCard("a", 0, 0)};
    CanvasMinimap map(nullptr);
    CanvasMinimap::State s{&data, 1, CanvasView{}, QSizeF(800, 600), Qt::white, Qt::black};
    EXPECT_TRUE(map.setState(s));
    EXPECT_FALSE(map.setState(s));
    // A node moved in place keeps the counts; the revision still tells.
    data.nodes[0].x = 500;
    s.revision = 2;
    EXPECT_TRUE(map.setState(s));
    s.view.pan = QPointF(10, 0);
    EXPECT_TRUE(map.setState(s));
    s.ink = Qt::white;
    EXPECT_TRUE(map.setState(s));
}

}  // namespace skerrow
