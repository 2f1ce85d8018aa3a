#include "core/canvas/canvas_view_math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace skerrow;

namespace {
CanvasNode node(const QString& id, double x, double y, double w, double h, qint64 z = 0) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.zIndex = z;
    n.shape = QStringLiteral("rect");
    return n;
}

void expectNear(const QPointF& a, const QPointF& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}
}  // namespace

TEST(CanvasViewMathTest, TransformsRoundTripAtEveryZoom) {
    for (double zoom : {0.1, 0.5, 1.0, 2.5, 5.0}) {
        SCOPED_TRACE(zoom);
        const CanvasView view{QPointF(37, -12), zoom};
        const QPointF canvas(123.5, -40.25);
        expectNear(view.toScreen(canvas), QPointF(123.5 * zoom + 37, -40.25 * zoom - 12));
        expectNear(view.toCanvas(view.toScreen(canvas)), canvas);
    }
}

TEST(CanvasViewMathTest, StartingViewportZoomIsClamped) {
    const struct {
        double zoom;
        double expected;
    } cases[] = {{20, 5}, {0, 0.1}, {-3, 0.1}, {1.5, 1.5}, {std::nan(""), 1.0}};
    for (const auto& c : cases) {
        CanvasViewport vp;
        vp.x = 10;
        vp.y = 20;
        vp.zoom = c.zoom;
        const CanvasView view = canvasViewFrom(vp);
        EXPECT_DOUBLE_EQ(view.zoom, c.expected) << c.zoom;
        EXPECT_EQ(view.pan, QPointF(10, 20));
    }
}

TEST(CanvasViewMathTest, FitToView) {
    const QSizeF view(800, 600);
    EXPECT_FALSE(fitCanvasView({}, view));
    EXPECT_FALSE(fitCanvasView({node("a", 0, 0, 0, 100)}, view));
    EXPECT_FALSE(fitCanvasView({node("a", 0, 0, 100, 0)}, view));

    // One small node: zoom stays at 1 and the node is centred.
    const auto one = fitCanvasView({node("a", 500, 500, 100, 100)}, view);
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->zoom, 1.0);
    expectNear(one->toScreen(QPointF(550, 550)), QPointF(400, 300));

    // A wide board: zoomed out so 60 pixels stay free on the tighter axis.
    const QList<CanvasNode> wide{node("a", 0, 0, 100, 100), node("b", 1900, 200, 100, 100)};
    const auto fit = fitCanvasView(wide, view);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->zoom, (800 - 120) / 2000.0);
    EXPECT_NEAR(fit->toScreen(QPointF(0, 0)).x(), 60, 1e-9);
    EXPECT_NEAR(fit->toScreen(QPointF(2000, 0)).x(), 740, 1e-9);

    // The export's form may zoom in up to its own limit; a huge board stops at 0.1.
    const auto zoomedIn = fitCanvasView({node("a", 0, 0, 10, 10)}, view, 40, 5);
    ASSERT_TRUE(zoomedIn);
    EXPECT_DOUBLE_EQ(zoomedIn->zoom, 5.0);
    // A point-sized node still counts towards the box.
    const auto withDot = fitCanvasView({node("a", 0, 0, 100, 100), node("dot", 1000, 0, 0, 0)}, view);
    ASSERT_TRUE(withDot);
    EXPECT_DOUBLE_EQ(withDot->zoom, 0.68);
    const auto huge = fitCanvasView({node("a", 0, 0, 1e6, 1e6)}, view);
    ASSERT_TRUE(huge);
    EXPECT_DOUBLE_EQ(huge->zoom, 0.1);
}

TEST(CanvasViewMathTest, FitKeepsClearOfTheLeftChrome) {
    const QSizeF view(800, 600);
    const QList<CanvasNode> wide{node("a", 0, 0, 100, 100), node("b", 1900, 200, 100, 100)};
    struct Case {
        double inset;
        double left;   // screen x of the box's left edge
        double right;  // and of its right edge
    };
    // The box spans the width right of the inset, less the padding on both sides.
    for (const Case& c : {Case{0, 60, 740}, Case{48, 108, 740}, Case{200, 260, 740}}) {
        SCOPED_TRACE(c.inset);
        const auto fit = fitCanvasView(wide, view, 60, 1, c.inset);
        ASSERT_TRUE(fit);
        EXPECT_DOUBLE_EQ(fit->zoom, (800 - c.inset - 120) / 2000.0);
        EXPECT_NEAR(fit->toScreen(QPointF(0, 0)).x(), c.left, 1e-9);
        EXPECT_NEAR(fit->toScreen(QPointF(2000, 0)).x(), c.right, 1e-9);
    }
    // A small card is centred in the room right of the inset, not in the whole view.
    const auto one = fitCanvasView({node("a", 500, 500, 100, 100)}, view, 40, 1, 48);
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->zoom, 1.0);
    expectNear(one->toScreen(QPointF(550, 550)), QPointF(48 + (800 - 48) / 2.0, 300));
    // An inset wider than the view, or not a number, cannot push the nodes off it or break the view.
    const auto over = fitCanvasView(wide, view, 60, 1, 5000);
    ASSERT_TRUE(over);
    EXPECT_DOUBLE_EQ(over->zoom, 0.1);
    const auto nan = fitCanvasView(wide, view, 60, 1, std::nan(""));
    ASSERT_TRUE(nan);
    EXPECT_EQ(*nan, *fitCanvasView(wide, view, 60, 1));
}

TEST(CanvasViewMathTest, CullingKeepsAFiftyUnitMargin) {
    for (double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        const CanvasView view{QPointF(0, 0), zoom};
        const QRectF visible = visibleCanvasRect(view, QSizeF(800, 600));
        // Right edges 49 and 51 units left of the visible area (which starts at canvas x 0).
        EXPECT_TRUE(nodeOverlaps(visible, node("near", -149, 10, 100, 10)));
        EXPECT_FALSE(nodeOverlaps(visible, node("far", -151, 10, 100, 10)));
        const double bottom = 600 / zoom;
        EXPECT_TRUE(nodeOverlaps(visible, node("below", 10, bottom + 49, 10, 10)));
        EXPECT_FALSE(nodeOverlaps(visible, node("below", 10, bottom + 51, 10, 10)));
    }
}

TEST(CanvasViewMathTest, PaintOrderAndHitOrderFollowZIndexThenList) {
    QList<CanvasNode> nodes{node("a", 0, 0, 100, 100), node("b", 50, 50, 100, 100), node("c", 200, 0, 10, 10)};
    EXPECT_EQ(canvasPaintOrder(nodes), (QList<int>{0, 1, 2}));
    EXPECT_EQ(hitTestCanvasNode(nodes, QPointF(75, 75)), 1);  // equal z: the later is on top
    nodes[0].zIndex = 1;
    EXPECT_EQ(canvasPaintOrder(nodes), (QList<int>{1, 2, 0}));
    EXPECT_EQ(hitTestCanvasNode(nodes, QPointF(75, 75)), 0);
    EXPECT_EQ(hitTestCanvasNode(nodes, QPointF(10, 10)), 0);
    EXPECT_EQ(hitTestCanvasNode(nodes, QPointF(180, 180)), -1);
    EXPECT_EQ(hitTestCanvasNode(nodes, QPointF(150, 150)), -1);  // right and bottom edges are outside
}

TEST(CanvasViewMathTest, WheelZoomKeepsThePointUnderThePointer) {
    const struct {
        double zoom;
        double deltaY;
        double expected;
    } cases[] = {
        {1.0, 120, 0.92}, {1.0, -120, 1.08}, {1.0, 0, 1.08},  // horizontal-only scroll zooms in
        {0.1, 120, 0.1},  {5.0, -120, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const CanvasView view{QPointF(30, 40), c.zoom};
        const QPointF pointer(300, 200);
        const QPointF under = view.toCanvas(pointer);
        const CanvasView out = wheelZoomedView(view, pointer, c.deltaY);
        EXPECT_DOUBLE_EQ(out.zoom, c.expected);
        expectNear(out.toCanvas(pointer), under);
    }
    const CanvasView pinched = scaledView(CanvasView{QPointF(0, 0), 1.0}, QPointF(100, 100), 2.0, 4.0);
    EXPECT_DOUBLE_EQ(pinched.zoom, 5.0);
    expectNear(pinched.toCanvas(QPointF(100, 100)), QPointF(100, 100));
}

TEST(CanvasViewMathTest, ResizeTable) {
    const QRectF start(100, 100, 200, 100);  // right 300, bottom 200
    const QSizeF min(60, 40);
    const struct {
        ResizeCorner corner;
        QPointF p;
        bool square;
        QRectF expected;
    } cases[] = {
        {ResizeCorner::bottomRight, {350, 260}, false, {100, 100, 250, 160}},
        {ResizeCorner::topLeft, {50, 80}, false, {50, 80, 250, 120}},
        {ResizeCorner::topRight, {400, 150}, false, {100, 150, 300, 50}},
        {ResizeCorner::bottomLeft, {0, 300}, false, {0, 100, 300, 200}},
        // Past the opposite corner: stops at the minimum with that corner fixed.
        {ResizeCorner::topLeft, {900, 900}, false, {240, 160, 60, 40}},
        {ResizeCorner::bottomRight, {-500, -500}, false, {100, 100, 60, 40}},
        // Square: the larger side, the opposite corner still fixed.
        {ResizeCorner::bottomRight, {350, 220}, true, {100, 100, 250, 250}},
        {ResizeCorner::topLeft, {900, 900}, true, {240, 140, 60, 60}},
        // Never above 2000.
        {ResizeCorner::bottomRight, {5000, 150}, false, {100, 100, 2000, 50}},
        {ResizeCorner::topLeft, {-5000, 190}, true, {-1700, -1800, 2000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.corner));
        EXPECT_EQ(resizedBounds(start, c.corner, c.p, min, c.square), c.expected);
    }
}

TEST(CanvasViewMathTest, ResizeHandlesAndCursors) {
    const QRectF b(0, 0, 100, 50);
    EXPECT_EQ(hitResizeCorner(b, QPointF(8, 0)), ResizeCorner::topLeft);  // at the radius
    EXPECT_FALSE(hitResizeCorner(b, QPointF(8.1, 0)));
    EXPECT_EQ(hitResizeCorner(b, QPointF(104, 53)), ResizeCorner::bottomRight);
    EXPECT_EQ(hitResizeCorner(QRectF(0, 0, 10, 10), QPointF(5, 5)), ResizeCorner::topLeft);  // tiny node: first wins
    EXPECT_EQ(resizeCursorFor(ResizeCorner::topLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(resizeCursorFor(ResizeCorner::bottomRight), Qt::SizeFDiagCursor);
    EXPECT_EQ(resizeCursorFor(ResizeCorner::topRight), Qt::SizeBDiagCursor);
    EXPECT_EQ(resizeCursorFor(ResizeCorner::bottomLeft), Qt::SizeBDiagCursor);
}

TEST(CanvasViewMathTest, Snapping) {
    EXPECT_TRUE(canvasSnapActive(true, false));
    EXPECT_FALSE(canvasSnapActive(true, true));
    EXPECT_TRUE(canvasSnapActive(false, true));
    EXPECT_FALSE(canvasSnapActive(false, false));
    const std::pair<double, double> values[] = {{0, 0}, {11.9, 0}, {12, 24}, {-12, -24}, {-11, 0}, {37, 48}, {60, 72}};
    for (const auto& [in, out] : values) EXPECT_DOUBLE_EQ(snapToCanvasGrid(in), out) << in;
    EXPECT_EQ(snappedResizeBounds(QRectF(13, 5, 100, 50)), QRectF(24, 0, 96, 48));
}

TEST(CanvasViewMathTest, DoubleTapTiming) {
    const QPointF a(100, 100);
    EXPECT_TRUE(isCanvasDoubleTap(349, a, a + QPointF(19, 0)));
    EXPECT_FALSE(isCanvasDoubleTap(350, a, a));
    EXPECT_FALSE(isCanvasDoubleTap(10, a, a + QPointF(20, 0)));
    EXPECT_FALSE(isCanvasDoubleTap(10, a, a + QPointF(15, 15)));  // 21.2 pixels away
    EXPECT_FALSE(isCanvasDoubleTap(-5, a, a));                    // the clock went back
}
