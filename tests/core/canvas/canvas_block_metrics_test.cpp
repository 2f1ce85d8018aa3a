#include "core/canvas/canvas_block_metrics.h"

#include <gtest/gtest.h>

#include <limits>

using namespace skerrow;

namespace {
CanvasNode node(double x, double y, double w, double h) {
    CanvasNode n;
    n.id = QStringLiteral("n%1_%2").arg(x).arg(y);
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}
CanvasData boardOf(QList<CanvasNode> nodes) {
    CanvasData d;
    d.nodes = nodes;
    return d;
}
}  // namespace

TEST(CanvasBlockMetricsTest, FigureWidth) {
    const std::pair<double, double> cases[] = {{200, 200},  {280, 280}, {350, 280}, {400, 280},
                                               {1000, 700}, {0, 0},     {-5, -5}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(cleanFigureWidth(in), out) << in;
    EXPECT_TRUE(std::isinf(cleanFigureWidth(std::numeric_limits<double>::infinity())));
}

TEST(CanvasBlockMetricsTest, HeightLimitsAndStoredHeight) {
    const double screen = 1000;  // at most 800
    const struct {
        std::optional<double> stored;
        double shown;
    } cases[] = {{std::nullopt, 400}, {120, 200}, {5000, 800}, {450, 450}, {std::nan(""), 400}};
    for (const auto& c : cases) {
        CanvasViewport vp;
        vp.embedHeight = c.stored;
        EXPECT_DOUBLE_EQ(canvasBlockStartHeight(vp, screen), c.shown) << c.stored.value_or(-1);
    }
    // A screen so short that its limit is under the minimum still gives the minimum.
    EXPECT_DOUBLE_EQ(clampCanvasBlockHeight(500, 100), 200);
}

TEST(CanvasBlockMetricsTest, FitHeight) {
    const QSizeF screen(1600, 1000);
    EXPECT_DOUBLE_EQ(canvasFitHeight(CanvasData{}, 333, 800, screen), 200);
    EXPECT_DOUBLE_EQ(canvasFitHeight(boardOf({node(0, 0, 100, 0), node(50, 0, 10, 0)}), 333, 800, screen), 333);
    // 1000 x 500 nodes in a board laid out 800 wide: figure width 560, 0.5 x 560 + 80.
    const CanvasData wide = boardOf({node(0, 0, 100, 100), node(900, 400, 100, 100)});
    EXPECT_DOUBLE_EQ(canvasFitHeight(wide, 333, 800, screen), 360);
    // Unknown board width: 0.7 of the screen, then the figure width of that.
    EXPECT_DOUBLE_EQ(canvasFitHeight(wide, 333, 0, screen), 0.5 * cleanFigureWidth(1120) + 80);
    // A tall board stops at 0.8 of the screen height.
    EXPECT_DOUBLE_EQ(canvasFitHeight(boardOf({node(0, 0, 10, 5000)}), 333, 800, screen), 800);
}

TEST(CanvasBlockMetricsTest, AutoExpandGrowsInStepsAndNeverShrinks) {
    const CanvasData d = boardOf({node(0, 0, 100, 100), node(0, 300, 100, 100)});  // bottoms 100 and 400
    const CanvasView view{QPointF(0, 0), 1.0};
    EXPECT_EQ(canvasAutoExpandHeight(d, view, 440, 2000), std::nullopt);  // 400 is not beyond 400
    EXPECT_EQ(canvasAutoExpandHeight(d, view, 439, 2000), 539);
    EXPECT_EQ(canvasAutoExpandHeight(d, CanvasView{QPointF(0, -100), 1.0}, 439, 2000), std::nullopt);
    EXPECT_EQ(canvasAutoExpandHeight(d, CanvasView{QPointF(0, 0), 2.0}, 700, 2000), 800);
    EXPECT_EQ(canvasAutoExpandHeight(d, view, 400, 500), std::nullopt);  // already at the screen limit
    EXPECT_EQ(canvasAutoExpandHeight(CanvasData{}, view, 200, 2000), std::nullopt);
}

TEST(CanvasBlockMetricsTest, FitAllForAReturnedBoard) {
    const QSizeF screen(1600, 1000);
    EXPECT_FALSE(canvasFitAllFor(CanvasData{}, 800, screen));
    EXPECT_FALSE(canvasFitAllFor(boardOf({node(0, 0, 0, 50)}), 800, screen));
    CanvasData d = boardOf({node(0, 0, 100, 100), node(900, 400, 100, 100)});  // 1000 x 500, centre (500, 250)
    d.viewport.snapToGrid = true;
    const auto r = canvasFitAllFor(d, 800, screen);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->height, 480);          // 0.5 x 800 + 80, not narrowed to the figure width
    EXPECT_DOUBLE_EQ(r->viewport.zoom, 0.72);  // min(720 / 1000, 400 / 500)
    EXPECT_DOUBLE_EQ(r->viewport.x, 400 - 500 * 0.72);
    EXPECT_DOUBLE_EQ(r->viewport.y, 240 - 250 * 0.72);
    EXPECT_EQ(r->viewport.embedHeight, 480);
    EXPECT_TRUE(r->viewport.snapToGrid);
    // A small board is never zoomed in beyond 1.
    const auto small = canvasFitAllFor(boardOf({node(0, 0, 100, 50)}), 0, screen);
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->viewport.zoom, 1.0);
    EXPECT_DOUBLE_EQ(small->height, 800);  // 0.5 x 1600 + 80, held to 0.8 of the screen
}
