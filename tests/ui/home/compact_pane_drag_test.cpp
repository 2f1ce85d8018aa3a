#include "ui/home/compact_pane_drag.h"

#include <gtest/gtest.h>

using namespace skerrow;
using R = CompactPaneDrag::Release;

TEST(CompactPaneDragTest, EdgeZonesThresholdsAndFlicks) {
    struct Case {
        const char* what;
        double startX;
        double moves[3];
        double velocity;
        R release;
        double value;  // at release
    };
    const double w = 400;
    const Case cases[] = {
        {"from x 39 past 0.4", 39, {170, 0, 0}, 0, R::openList, 0.425},
        {"from x 40: nothing moves", 40, {170, 0, 0}, 0, R::none, 0},
        {"slow release at 0.4 slides back", 10, {160, 0, 0}, 0, R::closeList, 0.4},
        {"slow release at 0.41 opens", 10, {164, 0, 0}, 0, R::openList, 0.41},
        {"a quick flick after a few pixels opens", 5, {8, 0, 0}, 301, R::openList, 0.02},
        {"right then back left keeps the furthest point", 5, {100, -80, 20}, 0, R::closeList, 0.3},
        {"leftward flick from the right edge toggles the toolbox", 350, {-60, 0, 0}, -201, R::toggleToolbox, 0},
        {"the same flick from the middle does nothing", 200, {-60, 0, 0}, -201, R::none, 0},
        {"a slow leftward drag from the right edge does nothing", 350, {-60, 0, 0}, -200, R::none, 0},
    };
    for (const Case& c : cases) {
        CompactPaneDrag d;
        d.start(c.startX, w, 0);
        for (double dx : c.moves) d.update(dx);
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(d.value(), c.value, 1e-9);
        EXPECT_EQ(d.end(c.velocity), c.release);
        EXPECT_FALSE(d.edgeSwipe());
        EXPECT_FALSE(d.rightEdgeSwipe());
    }
}

TEST(CompactPaneDragTest, TheValueStaysWithinTheRange) {
    CompactPaneDrag d;
    d.start(0, 100, 0.9);
    EXPECT_DOUBLE_EQ(d.update(500), 1.0);
}

TEST(CompactPaneDragTest, CurveAndScrim) {
    EXPECT_DOUBLE_EQ(compactSlideCurve(0), 0);
    EXPECT_DOUBLE_EQ(compactSlideCurve(1), 1);
    EXPECT_NEAR(compactSlideCurve(0.5), 0.875, 1e-12);
    EXPECT_DOUBLE_EQ(compactScrimOpacity(1), 0.35);
    EXPECT_DOUBLE_EQ(compactScrimOpacity(0.002), 0);  // 0.0007: no scrim
    EXPECT_NEAR(compactScrimOpacity(0.01), 0.0035, 1e-12);
}
