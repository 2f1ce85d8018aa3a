// The slide show on a real board in a window: started from the board, its slides and counter,
// the keys that move it, Escape, and the frame flag from a group's menu.

#include "widgets/canvas/canvas_presentation_view.h"

#include "canvas_board_rig.h"
#include "core/canvas/canvas_presentation.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>

namespace skerrow {
namespace {

using test::boardCard;
using test::boardEdge;
using test::drainBoardEvents;

CanvasNode frameOf(const QString& id, qint64 z, double y, QStringList members, bool isFrame = true) {
    CanvasNode n = boardCard(id, 0, y, 400, 300, QStringLiteral("group"));
    n.zIndex = z;
    n.children = std::move(members);
    n.isFrame = isFrame;
    return n;
}

void sendKey(QWidget* w, int key, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w, &e);
}

// Runs the slide animation to its end.
void settle(CanvasPresentationView* v) {
    for (int i = 0; i < 40 && v->sliding(); ++i) QTest::qWait(20);
    drainBoardEvents();
}

struct Show {
    QWidget window;
    std::unique_ptr<test::BoardRig> board;
    explicit Show(QList<CanvasNode> nodes, QList<CanvasEdge> edges = {}) {
        window.resize(1000, 700);
        board = std::make_unique<test::BoardRig>(std::move(nodes), std::move(edges), QSize(800, 600), &window);
        window.show();
        drainBoardEvents();
    }
};

}  // namespace

TEST(CanvasPresentationView, WithoutFramesTheUserIsToldHowToMakeOne) {
    Show s({boardCard("a", 0, 0), frameOf("g", 0, 0, {"a"}, false)});
    EXPECT_EQ(s.board->widget->startPresentation(), nullptr);
    EXPECT_EQ(s.board->messages, QStringList{"No frames to present (mark a group as a frame first)"});
    EXPECT_FALSE(s.window.findChild<CanvasPresentationView*>());
}

TEST(CanvasPresentationView, StepsThroughTheFramesInOrderAndEndsOnEscape) {
    Show s({boardCard("a", 20, 20), boardCard("b", 20, 420), boardCard("loose", 900, 900),
            frameOf("second", 0, 400, {"b"}), frameOf("first", 0, 0, {"a"})},
           {boardEdge("e", "a", "b")});
    const QByteArray before = json::write(json::Value(s.board->data.toJson())).toUtf8();
    CanvasPresentationView* v = s.board->widget->startPresentation();
    ASSERT_TRUE(v);
    drainBoardEvents();
    EXPECT_TRUE(ModalOverlay::of(v));
    EXPECT_EQ(v->geometry().size(), s.window.size()) << "the page fills the window";
    EXPECT_EQ(v->title(), QString::fromUtf8("Start Presentation  ·  1 / 2"));
    EXPECT_EQ(v->counterText(), "1 / 2");
    EXPECT_FALSE(v->previousButton()->isEnabled());
    EXPECT_TRUE(v->nextButton()->isEnabled());
    // The first slide is the top frame alone with its member; the second is not made yet.
    ASSERT_TRUE(v->slideBuilt(0));
    EXPECT_FALSE(v->slideBuilt(1));
    InfiniteCanvasWidget* first = v->slideBoard(0);
    EXPECT_TRUE(first->isReadOnly());
    ASSERT_EQ(first->data()->nodes.size(), 2);
    EXPECT_EQ(first->data()->nodes[0].id, "first");
    EXPECT_EQ(first->data()->nodes[1].id, "a");
    EXPECT_TRUE(first->data()->edges.isEmpty()) << "the edge leaves the frame";

    sendKey(v, Qt::Key_Left);
    EXPECT_EQ(v->currentIndex(), 0);
    sendKey(v, Qt::Key_Right);
    EXPECT_EQ(v->currentIndex(), 1);
    EXPECT_TRUE(v->sliding());
    settle(v);
    ASSERT_TRUE(v->slideBuilt(1));
    EXPECT_EQ(v->slideBoard(1)->data()->nodes[1].id, "b");
    EXPECT_TRUE(v->slideBoard(1)->isVisible());
    EXPECT_FALSE(v->nextButton()->isEnabled());
    EXPECT_TRUE(v->previousButton()->isEnabled());
    sendKey(v, Qt::Key_Space);
    EXPECT_EQ(v->currentIndex(), 1) << "Space on the last slide does nothing";
    sendKey(v, Qt::Key_PageUp);
    EXPECT_EQ(v->currentIndex(), 0);
    settle(v);
    EXPECT_EQ(v->counterText(), "1 / 2");

    const QPointer<CanvasPresentationView> page(v);
    sendKey(v, Qt::Key_Escape);
    drainBoardEvents();
    EXPECT_FALSE(page);
    // The board underneath is as it was.
    EXPECT_EQ(s.board->changes, 0);
    EXPECT_EQ(json::write(json::Value(s.board->data.toJson())).toUtf8(), before);
}

TEST(CanvasPresentationView, AHeldKeyAdvancesSlideAfterSlide) {
    QList<CanvasNode> nodes;
    for (int i = 0; i < 4; ++i) nodes << frameOf(QStringLiteral("f%1").arg(i), 0, i * 400, {});
    Show s(nodes);
    CanvasPresentationView* v = s.board->widget->startPresentation();
    ASSERT_TRUE(v);
    drainBoardEvents();
    // Repeats come faster than a slide: each lands the last one and starts the next.
    sendKey(v, Qt::Key_Right);
    sendKey(v, Qt::Key_Right, true);
    sendKey(v, Qt::Key_Right, true);
    EXPECT_EQ(v->currentIndex(), 3);
    settle(v);
    EXPECT_TRUE(v->slideBoard(3)->isVisible());
    EXPECT_FALSE(v->slideBoard(1)->isVisible());
    // Space on a focused button moves the show too.
    v->previousButton()->setFocus();
    sendKey(v->previousButton(), Qt::Key_Space);
    EXPECT_EQ(v->currentIndex(), 3);
    sendKey(v->previousButton(), Qt::Key_Up);
    EXPECT_EQ(v->currentIndex(), 2);
    settle(v);
    v->closeButton()->click();
    drainBoardEvents();
    EXPECT_FALSE(s.window.findChild<CanvasPresentationView*>());
}

void wheel(QWidget* w, QPoint angle) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A wheel notch or a sideways swipe on a slide turns the page; a small drag or a scroll during
// a slide does not; the slide's text grows with its zoom, the board's own does not.
TEST(CanvasPresentationView, WheelsAndSwipesPageTheShowAndTextFollowsTheZoom) {
    QList<CanvasNode> nodes;
    for (int i = 0; i < 3; ++i) nodes << frameOf(QStringLiteral("f%1").arg(i), 0, i * 400, {QStringLiteral("c%1").arg(i)});
    for (int i = 0; i < 3; ++i) nodes << boardCard(QStringLiteral("c%1").arg(i), 20, i * 400 + 20, 80, 40);
    Show s(nodes);
    CanvasPresentationView* v = s.board->widget->startPresentation();
    ASSERT_TRUE(v);
    drainBoardEvents();
    InfiniteCanvasWidget* slide = v->slideBoard(0);
    ASSERT_TRUE(slide);
    // Fitted to at most four times: the words grow with the cards.
    EXPECT_GT(slide->zoom(), 1.0);
    EXPECT_DOUBLE_EQ(slide->cardFontSize(), 13 * slide->zoom());
    EXPECT_DOUBLE_EQ(s.board->widget->cardFontSize(), 13);

    wheel(slide, QPoint(0, -60));
    EXPECT_EQ(v->currentIndex(), 0);
    wheel(slide, QPoint(0, -60));
    EXPECT_EQ(v->currentIndex(), 1);
    // Turns while it slides are let go.
    wheel(v->slideBoard(1), QPoint(0, -120));
    EXPECT_EQ(v->currentIndex(), 1);
    settle(v);
    wheel(v->slideBoard(1), QPoint(0, 120));
    EXPECT_EQ(v->currentIndex(), 0);
    settle(v);

    slide = v->slideBoard(0);
    const QPoint mid(slide->width() / 2, slide->height() / 2);
    // A short drag is no swipe.
    QTest::mousePress(slide, Qt::LeftButton, {}, mid);
    QTest::mouseRelease(slide, Qt::LeftButton, {}, mid - QPoint(20, 0));
    EXPECT_EQ(v->currentIndex(), 0);
    QTest::mousePress(slide, Qt::LeftButton, {}, mid + QPoint(150, 0));
    QTest::mouseMove(slide, mid);
    QTest::mouseRelease(slide, Qt::LeftButton, {}, mid - QPoint(150, 0));
    EXPECT_EQ(v->currentIndex(), 1);
    settle(v);
    QTest::mousePress(v->slideBoard(1), Qt::LeftButton, {}, mid - QPoint(150, 0));
    QTest::mouseRelease(v->slideBoard(1), Qt::LeftButton, {}, mid + QPoint(150, 0));
    EXPECT_EQ(v->currentIndex(), 0);
    settle(v);
    // The board underneath never moved.
    EXPECT_EQ(s.board->changes, 0);
}

TEST(CanvasPresentationView, ABoardWithoutPaperShowsWhiteSlidesOnABlackPage) {
    CanvasData data;
    data.nodes = {frameOf("f", 0, 0, {})};
    CanvasPresentationView v(data, presentationFrames(data), CanvasPresentationLook{}, [] {});
    v.resize(800, 600);
    v.show();
    drainBoardEvents();
    const QImage shot = v.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 300)), QColor(Qt::black)) << "the page";
    const QPoint inside = v.slideBoard(0)->mapTo(&v, QPoint(5, 5));
    EXPECT_EQ(QColor(shot.pixel(inside * shot.devicePixelRatio())), QColor(Qt::white)) << "the slide's board";
}

TEST(CanvasPresentationView, AGroupsMenuMarksAndUnmarksItAsAFrame) {
    test::BoardRig b({frameOf("g", 0, 0, {}, false), boardCard("card", 600, 400)});
    CanvasContextMenu* menu = b.rightClick(QPointF(300, 250));  // inside the group only
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->entryWidget("Mark as Frame"));
    b.pick(menu, "Mark as Frame");
    EXPECT_TRUE(b.data.nodes[0].isFrame);
    EXPECT_EQ(b.changes, 1);
    menu = b.rightClick(QPointF(300, 250));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->entryWidget("Mark as Frame"));
    b.pick(menu, "Unmark Frame");
    EXPECT_FALSE(b.data.nodes[0].isFrame);
    EXPECT_EQ(b.changes, 2);
    // A card's menu offers neither; the empty board's offers the show.
    menu = b.rightClick(b.widget->view().toScreen(QPointF(650, 425)));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->entryWidget("Mark as Frame"));
    menu->closeAll(std::nullopt);
    drainBoardEvents();
    menu = b.rightClick(QPointF(790, 20));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->entryWidget("Start Presentation"));
    b.pick(menu, "Start Presentation");
    QTest::qWait(20);
    EXPECT_EQ(b.messages, QStringList{"No frames to present (mark a group as a frame first)"});
}

}  // namespace skerrow
