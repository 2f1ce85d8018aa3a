// The interactive board driven by mouse and key events: pans, selection, drags,
// resizes, edges, double taps on an injected clock and keys.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "config/s.h"
#include "core/canvas/canvas_colors.h"
#include "core/canvas/canvas_node_renderer.h"
#include "widgets/canvas/canvas_text_node_editor.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace skerrow {
namespace {

CanvasNode node(const QString& id, double x, double y, double w, double h, const QString& type = "text") {
    CanvasNode n;
    n.id = id;
    n.type = type;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.shape = QStringLiteral("rect");
    return n;
}

struct Board {
    ScopedLocalization locale{"en"};
    CanvasData data;
    int changes = 0;
    int viewports = 0;
    int exits = 0;
    qint64 now = 1000;
    std::unique_ptr<InfiniteCanvasWidget> widget;

    explicit Board(QList<CanvasNode> nodes, bool readOnly = false) {
        data.nodes = nodes;
        InfiniteCanvasConfig c;
        c.readOnly = readOnly;
        c.onChanged = [this](CanvasData&) { ++changes; };
        c.onViewportChanged = [this](const CanvasViewport&) { ++viewports; };
        c.onExit = [this] { ++exits; };
        widget = std::make_unique<InfiniteCanvasWidget>(&data, c);
        widget->setClock([this] { return now; });
        widget->resize(800, 600);
    }

    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, p, widget->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(widget.get(), &e);
    }
    // A press, moves in steps and a release; time moves on so it is no double tap.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}, Qt::KeyboardModifiers releaseMods = {},
              int steps = 4) {
        now += 1000;
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, releaseMods);
    }
    void click(QPointF p, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void hover(QPointF p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, {}); }
    void key(int k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(widget.get(), &e);
    }
};

TEST(InfiniteCanvasWidget, DragOnEmptyCanvasPansAndShiftDragSelectsByMarquee) {
    Board b({node("a", 100, 100, 100, 50), node("c", 400, 400, 50, 50)});
    b.drag({600, 100}, {650, 130});
    EXPECT_EQ(b.widget->panOffset(), QPointF(50, 30));
    EXPECT_GT(b.viewports, 0);
    EXPECT_EQ(b.changes, 0);

    // The marquee only touches a's corner: a is selected, c is not; the pan stays.
    b.drag({140, 200}, {160, 230}, Qt::ShiftModifier);  // canvas (90,170)..(110,200): a spans y 100..150
    EXPECT_TRUE(b.widget->selectedNodeIds().isEmpty());
    b.drag({60, 60}, {200, 200}, Qt::ShiftModifier);  // canvas (10,30)..(150,170)
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"a"});
    EXPECT_EQ(b.widget->panOffset(), QPointF(50, 30));
    // A Shift-click on empty canvas changes no selection.
    b.drag({700, 500}, {702, 502}, Qt::ShiftModifier);
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"a"});
}

TEST(InfiniteCanvasWidget, NestedGroupDragMovesEachNodeOnce) {
    CanvasNode outer = node("G1", 0, 0, 400, 400, "group");
    outer.children = QStringList{"G2"};
    CanvasNode inner = node("G2", 50, 50, 200, 200, "group");
    inner.children = QStringList{"b"};
    Board b({outer, inner, node("b", 100, 100, 50, 50), node("free", 600, 0, 50, 50)});
    b.click({10, 10});
    b.click({125, 125}, Qt::ShiftModifier);
    ASSERT_EQ(b.widget->selectedNodeIds(), (QStringList{"G1", "b"}));
    b.drag({10, 10}, {40, 50});
    EXPECT_EQ(b.data.nodeById("G1")->bounds().topLeft(), QPointF(30, 40));
    EXPECT_EQ(b.data.nodeById("G2")->bounds().topLeft(), QPointF(80, 90));
    EXPECT_EQ(b.data.nodeById("b")->bounds().topLeft(), QPointF(130, 140));
    EXPECT_EQ(b.data.nodeById("free")->bounds().topLeft(), QPointF(600, 0));
    EXPECT_EQ(b.data.nodeById("G2")->children, QStringList{"b"});  // membership kept
    EXPECT_EQ(b.changes, 1);
}

TEST(InfiniteCanvasWidget, SnapOnReleaseFollowsAlt) {
    struct Case {
        bool snapToGrid;
        Qt::KeyboardModifiers release;
        QPointF expected;
    };
    for (const Case& c : {Case{true, {}, {96, 120}}, Case{true, Qt::AltModifier, {103, 113}},
                          Case{false, Qt::AltModifier, {96, 120}}, Case{false, {}, {103, 113}}}) {
        Board b({node("a", 100, 100, 100, 50)});
        b.data.viewport.snapToGrid = c.snapToGrid;
        b.drag({150, 120}, {153, 133}, {}, c.release);
        EXPECT_EQ(b.data.nodeById("a")->bounds().topLeft(), c.expected) << c.snapToGrid;
    }
}

TEST(InfiniteCanvasWidget, ResizeStopsAtTheMinimumWithTheOppositeCornerFixed) {
    Board b({node("a", 100, 100, 200, 100)});
    b.click({150, 150});
    b.hover({100, 100});
    b.drag({100, 100}, {700, 500});  // the top-left handle, far past the bottom-right corner
    const QSizeF min = CanvasNodeRendererRegistry::instance().get("text").minSize();
    EXPECT_EQ(b.data.nodeById("a")->bounds(), QRectF(300 - min.width(), 200 - min.height(), min.width(), min.height()));
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"a"});
    EXPECT_EQ(b.changes, 1);
    // Shift keeps it square.
    b.hover(b.widget->view().toScreen(QPointF(300, 200)));
    b.drag({300, 200}, {420, 260}, Qt::ShiftModifier, Qt::ShiftModifier);
    const QRectF r = b.data.nodeById("a")->bounds();
    EXPECT_EQ(r.width(), r.height());
    EXPECT_EQ(r.topLeft(), QPointF(300 - min.width(), 200 - min.height()));
}

TEST(InfiniteCanvasWidget, WheelZoomClampsAndDisplayOnlyIgnoresIt) {
    Board b({});
    for (int i = 0; i < 60; ++i) {
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.widget.get(), &e);
    }
    EXPECT_DOUBLE_EQ(b.widget->zoom(), kCanvasMinZoom);
    Board ro({}, true);
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(ro.widget.get(), &e);
    EXPECT_DOUBLE_EQ(ro.widget->zoom(), 1.0);
}

TEST(InfiniteCanvasWidget, DoubleTapsOnTheClock) {
    Board b({});
    b.click({300, 300});
    b.now += 349;
    b.click({319, 300});
    ASSERT_EQ(b.data.nodes.size(), 1);  // a card at the second press
    EXPECT_EQ(b.widget->editingNodeId(), b.data.nodes[0].id);
    b.now += 10;
    b.click({319, 300});  // a third press starts afresh
    EXPECT_EQ(b.data.nodes.size(), 1);
    b.now += 350;
    b.click({319, 300});
    EXPECT_EQ(b.data.nodes.size(), 1);
}

TEST(InfiniteCanvasWidget, EdgeDrawnToANodeAndToEmptyCanvas) {
    Board b({node("a", 100, 100, 100, 100), node("c", 400, 100, 100, 100)});
    b.click({150, 150});
    // From a's right point (200, 150) to 20 units left of c: the preview snaps, the drop joins c.
    b.now += 1000;
    b.mouse(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton, {});
    b.mouse(QEvent::MouseMove, {300, 150}, Qt::NoButton, Qt::LeftButton, {});
    b.mouse(QEvent::MouseMove, {386, 150}, Qt::NoButton, Qt::LeftButton, {});
    ASSERT_TRUE(b.widget->edgeDragPreview());
    EXPECT_EQ(b.widget->edgeDragPreview()->targetNodeId, "c");
    b.mouse(QEvent::MouseButtonRelease, {386, 150}, Qt::LeftButton, Qt::NoButton, {});
    ASSERT_EQ(b.data.edges.size(), 1);
    EXPECT_EQ(b.data.edges[0].toNode, "c");
    EXPECT_EQ(b.data.edges[0].toSide, "left");
    // From a's bottom point into empty canvas: a new card, selected and in edit.
    b.click({150, 150});
    b.drag({150, 200}, {150, 400});
    ASSERT_EQ(b.data.nodes.size(), 3);
    const CanvasNode& card = b.data.nodes.last();
    EXPECT_EQ(card.bounds().topLeft(), QPointF(150 - card.width / 2, 412));
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{card.id});
    EXPECT_EQ(b.widget->editingNodeId(), card.id);
    EXPECT_EQ(b.data.edges.last().toNode, card.id);
}

TEST(InfiniteCanvasWidget, KeysDeleteEscapeAndSpace) {
    Board b({node("a", 100, 100, 100, 100), node("c", 400, 100, 100, 100)});
    CanvasEdge e;
    e.id = "e1";
    e.fromNode = "a";
    e.toNode = "c";
    b.data.edges = {e};
    b.click({150, 150});
    b.key(Qt::Key_Delete);
    EXPECT_EQ(b.data.nodes.size(), 1);
    EXPECT_TRUE(b.data.edges.isEmpty());  // the edge went with its node
    EXPECT_EQ(b.changes, 1);
    b.click({450, 150});
    b.key(Qt::Key_Escape);
    EXPECT_TRUE(b.widget->selectedNodeIds().isEmpty());
    EXPECT_EQ(b.exits, 0);
    b.key(Qt::Key_Escape);
    EXPECT_EQ(b.exits, 1);

    // Space held: a drag on the node pans instead of moving it; focus loss ends the panning.
    b.key(Qt::Key_Space);
    EXPECT_TRUE(b.widget->spacePanning());
    EXPECT_EQ(b.widget->currentCursor(), Qt::OpenHandCursor);
    b.drag({450, 150}, {470, 150});
    EXPECT_EQ(b.data.nodeById("c")->x, 400);
    EXPECT_EQ(b.widget->panOffset(), QPointF(20, 0));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(b.widget.get(), &out);
    EXPECT_FALSE(b.widget->spacePanning());
    b.drag({470, 150}, {490, 150});
    EXPECT_EQ(b.data.nodeById("c")->x, 420);
}

TEST(InfiniteCanvasWidget, RevisionRisesByOneAtEachRebuildAndPaintsWithoutData) {
    Board b({node("a", 100, 100, 100, 100)});
    int seen = 0;
    QObject::connect(b.widget.get(), &InfiniteCanvasWidget::revisionChanged, [&](int r) { seen = r; });
    const int before = b.widget->revision();
    b.widget->clearSelection();
    EXPECT_EQ(b.widget->revision(), before + 1);
    EXPECT_EQ(seen, before + 1);
    // Hover that changes nothing requests nothing.
    b.hover({700, 500});
    const int afterHover = b.widget->revision();
    b.hover({710, 510});
    EXPECT_EQ(b.widget->revision(), afterHover);
    EXPECT_EQ(b.widget->accessibleName(), "Whiteboard");
    QImage img(800, 600, QImage::Format_ARGB32);
    b.widget->render(&img);
    b.widget->setData(nullptr);
    b.widget->render(&img);
}

// A card's editor writes in the ink the card is drawn with: dark on a pale card of a dark
// board, light on a card left at the board's own (dark) card colour.
TEST(InfiniteCanvasWidget, TheCardEditorTakesTheInkOfTheCardsFill) {
    ScopedLocalization locale{"en"};
    CanvasData data;
    CanvasNode pale = node("pale", 0, 0, 200, 100);
    pale.color = QStringLiteral("#FFF59D");
    data.nodes = {pale, node("plain", 300, 0, 200, 100)};
    InfiniteCanvasConfig c;
    c.paperColorHex = QStringLiteral("#1E1E1E");
    InfiniteCanvasWidget board(&data, c);
    board.resize(800, 600);
    board.show();
    const auto inkOf = [&board](const QString& id) {
        board.editCard(id);
        QApplication::processEvents();
        CanvasTextNodeEditor* editor = board.textEditor();
        return editor ? editor->palette().color(QPalette::Text) : QColor();
    };
    const QColor onPale = inkOf(QStringLiteral("pale"));
    EXPECT_GE(contrastRatio(onPale, QColor(0xFF, 0xF5, 0x9D)), 4.5) << qPrintable(onPale.name());
    board.commitTextEdit();
    const QColor onPlain = inkOf(QStringLiteral("plain"));
    EXPECT_GE(contrastRatio(onPlain, paperCardBackground(QColor(0x1E, 0x1E, 0x1E))), 4.5) << qPrintable(onPlain.name());
}

}  // namespace
}  // namespace skerrow
