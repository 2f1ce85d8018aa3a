#include "core/canvas/canvas_presentation.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

CanvasNode node(const QString& id, double y = 0, const QString& type = QStringLiteral("text")) {
    CanvasNode n;
    n.id = id;
    n.type = type;
    n.y = y;
    n.width = 100;
    n.height = 50;
    return n;
}

CanvasNode frame(const QString& id, qint64 z, double y, QStringList children, bool isFrame = true) {
    CanvasNode n = node(id, y, QStringLiteral("group"));
    n.zIndex = z;
    n.children = std::move(children);
    n.isFrame = isFrame;
    return n;
}

CanvasEdge edge(const QString& id, const QString& from, const QString& to) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    return e;
}

QStringList ids(const QList<CanvasNode>& nodes) {
    QStringList out;
    for (const CanvasNode& n : nodes) out << n.id;
    return out;
}

}  // namespace

TEST(CanvasPresentation, FramesGoByZIndexThenTopEdgeAndPlainGroupsNever) {
    CanvasData d;
    d.nodes = {frame("low-late", 0, 500, {}), node("card"), frame("plain", -5, 0, {}, false), frame("high", 3, -900, {}),
               frame("low-early", 0, 10, {}), frame("first", -1, 9000, {})};
    EXPECT_EQ(ids(presentationFrames(d)), (QStringList{"first", "low-early", "low-late", "high"}));
    // Same zIndex and y: board order.
    d.nodes = {frame("b", 0, 0, {}), frame("a", 0, 0, {})};
    EXPECT_EQ(ids(presentationFrames(d)), (QStringList{"b", "a"}));
    EXPECT_TRUE(presentationFrames(CanvasData()).isEmpty());
}

TEST(CanvasPresentation, ASlideHoldsTheFrameItsMembersAndTheEdgesBetweenThem) {
    CanvasData d;
    d.version = 7;
    d.viewport.x = 120;
    d.viewport.zoom = 2.5;
    d.viewport.snapToGrid = true;
    d.decorations = {Decoration()};
    // Members listed out of board order, one gone from the board, the frame naming itself.
    const CanvasNode f = frame("f", 0, 0, {"c", "gone", "a", "f"});
    d.nodes = {node("a"), node("outside"), f, node("c")};
    d.edges = {edge("e1", "a", "c"), edge("e2", "a", "outside"), edge("e3", "f", "a"), edge("e4", "outside", "c")};
    const CanvasData slide = slideDataForFrame(d, f);
    EXPECT_EQ(ids(slide.nodes), (QStringList{"f", "a", "c"}));
    QStringList edges;
    for (const CanvasEdge& e : slide.edges) edges << e.id;
    EXPECT_EQ(edges, (QStringList{"e1", "e3"}));
    EXPECT_EQ(slide.version, 7);
    EXPECT_EQ(slide.viewport.x, 0);
    EXPECT_EQ(slide.viewport.y, 0);
    EXPECT_EQ(slide.viewport.zoom, 1);
    EXPECT_FALSE(slide.viewport.snapToGrid);
    EXPECT_TRUE(slide.decorations.isEmpty());
}

TEST(CanvasPresentation, AFrameWithoutMembersIsAloneOnItsSlide) {
    CanvasData d;
    CanvasNode f = frame("f", 0, 0, {});
    f.children.reset();
    d.nodes = {node("a"), f};
    d.edges = {edge("e", "a", "f")};
    const CanvasData slide = slideDataForFrame(d, f);
    EXPECT_EQ(ids(slide.nodes), QStringList{"f"});
    EXPECT_TRUE(slide.edges.isEmpty());
}

TEST(CanvasPresentation, KeysOfTheShow) {
    using S = PresentationStep;
    const std::pair<int, S> table[] = {
        {Qt::Key_Escape, S::exit},     {Qt::Key_Right, S::next},    {Qt::Key_Down, S::next},
        {Qt::Key_Space, S::next},      {Qt::Key_PageDown, S::next}, {Qt::Key_Left, S::previous},
        {Qt::Key_Up, S::previous},     {Qt::Key_PageUp, S::previous}, {Qt::Key_Return, S::none},
        {Qt::Key_Home, S::none},       {Qt::Key_A, S::none},
    };
    for (const auto& [key, step] : table) EXPECT_EQ(presentationStepForKey(key), step) << key;
}

TEST(CanvasPresentation, MarkingTouchesGroupsOnlyAndReportsRealChanges) {
    CanvasData d;
    d.nodes = {node("card"), frame("g", 0, 0, {}, false)};
    EXPECT_FALSE(setGroupFrame(d, "card", true));
    EXPECT_FALSE(d.nodes[0].isFrame);
    EXPECT_FALSE(setGroupFrame(d, "missing", true));
    EXPECT_FALSE(setGroupFrame(d, "g", false));
    EXPECT_TRUE(setGroupFrame(d, "g", true));
    EXPECT_TRUE(d.nodes[1].isFrame);
    EXPECT_FALSE(setGroupFrame(d, "g", true));
    // The flag is stored with the board.
    const CanvasData back = CanvasData::tryFromJson(d.toJson());
    EXPECT_TRUE(back.nodes[1].isFrame);
    EXPECT_TRUE(setGroupFrame(d, "g", false));
    EXPECT_FALSE(d.nodes[1].isFrame);
}

TEST(CanvasPresentation, WheelNotchesAndSwipesTurnPages) {
    using S = PresentationStep;
    // Each row a run of scrolls from an empty sum: the steps they give, then what is left.
    struct Case {
        const char* what;
        QList<QPoint> deltas;  // (x, y)
        QList<S> steps;
        int left;
    };
    const Case cases[] = {
        {"a notch down", {{0, -120}}, {S::next}, 0},
        {"a notch up", {{0, 120}}, {S::previous}, 0},
        {"touchpad bits add up", {{0, -50}, {0, -50}, {0, -50}}, {S::none, S::none, S::next}, 0},
        {"a turn back starts afresh", {{0, -100}, {0, 60}, {0, -100}}, {S::none, S::none, S::none}, -100},
        {"sideways, right is forward", {{-130, 10}}, {S::next}, 0},
        {"the larger axis speaks", {{-40, 120}}, {S::previous}, 0},
        {"nothing", {{0, 0}}, {S::none}, 0},
    };
    for (const Case& c : cases) {
        int sum = 0;
        QList<S> got;
        for (QPoint d : c.deltas) got << presentationStepForWheel(sum, d.x(), d.y());
        EXPECT_EQ(got, c.steps) << c.what;
        EXPECT_EQ(sum, c.left) << c.what;
    }
    // A slide 900 wide needs 150 sideways; a narrow one 48; mostly downwards never.
    EXPECT_EQ(presentationStepForSwipe(-160, 20, 900), S::next);
    EXPECT_EQ(presentationStepForSwipe(160, -20, 900), S::previous);
    EXPECT_EQ(presentationStepForSwipe(-140, 0, 900), S::none);
    EXPECT_EQ(presentationStepForSwipe(-50, 0, 200), S::next);
    EXPECT_EQ(presentationStepForSwipe(-200, 120, 900), S::none);
    EXPECT_EQ(presentationStepForSwipe(0, 0, 900), S::none);
}
