#include "core/layout/edge_router.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(EdgeRouterTest, NoDetourCases) {
    const EdgeRouter router;
    const QRectF src(-50, -20, 40, 40), dst(310, -20, 40, 40);
    // Ends closer than one unit.
    EXPECT_TRUE(router.route({0, 0}, {0.5, 0}, {QRectF(-10, -10, 20, 20)}, src, dst).isEmpty());
    // The straight segment passes beside every grown obstacle.
    EXPECT_TRUE(router.route({0, 0}, {300, 0}, {QRectF(100, 100, 50, 50)}, src, dst).isEmpty());
    // An obstacle equal to the source rectangle is ignored even when the line runs through it.
    const QRectF through(-10, -10, 100, 20);
    EXPECT_TRUE(router.route({0, 0}, {300, 0}, {through}, through, dst).isEmpty());
}

TEST(EdgeRouterTest, DetourAroundOneObstacle) {
    const EdgeRouter router;
    const QRectF obstacle(100, -50, 100, 100);
    const QList<QPointF> bends = router.route({0, 0}, {300, 0}, {obstacle}, QRectF(-40, -20, 40, 40), QRectF(300, -20, 40, 40));
    ASSERT_FALSE(bends.isEmpty());
    const QRectF grownObstacle = obstacle.adjusted(-32, -32, 32, 32);
    bool above = bends.first().y() < 0;
    for (const QPointF& p : bends) {
        EXPECT_FALSE(grownObstacle.contains(p)) << p.x() << "," << p.y();
        EXPECT_EQ(p.y() < 0, above);  // all on one side
    }
    QList<QPointF> full{{0, 0}};
    full.append(bends);
    full.push_back({300, 0});
    EXPECT_FALSE(polylineHitsAnyRect(full, {grownObstacle}));
}

TEST(EdgeRouterTest, EnclosedGoalGivesNothing) {
    const EdgeRouter router;
    const QRectF target(480, -20, 40, 40);
    // A ring of obstacles round the target.
    const QList<QRectF> ring = {QRectF(380, -200, 240, 60), QRectF(380, 140, 240, 60), QRectF(380, -200, 60, 400),
                                QRectF(560, -200, 60, 400)};
    EXPECT_TRUE(router.route({0, 0}, {500, 0}, ring, QRectF(-20, -20, 40, 40), target).isEmpty());
}

TEST(EdgeRouterTest, GridSize) {
    const EdgeRouter router;
    const auto small = router.gridFor(3200, 1000);
    EXPECT_EQ(small.cellSize, 16);
    EXPECT_EQ(small.columns, 200);
    EXPECT_EQ(small.rows, 63);
    const auto big = router.gridFor(10000, 4000);
    EXPECT_EQ(big.cellSize, 50);
    EXPECT_EQ(big.columns, 200);
    EXPECT_EQ(big.rows, 80);
}

TEST(EdgeRouterTest, FarAndBrokenNumbersStayDefined) {
    // Numbers no grid cell can hold (found by fuzzing: the cell of a far box was converted to
    // an int before it was held to the grid). A route, if any, has finite bends; ends that are
    // not numbers give a straight edge.
    const EdgeRouter router;
    const double huge = 1e308, nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* name;
        QPointF start, end;
        QList<QRectF> obstacles;
        bool straight;
    };
    const QRectF between(100, -50, 100, 100);
    const Case cases[] = {
        {"obstacle reaching across the doubles", {0, 0}, {300, 0}, {QRectF(-huge, -huge, huge, huge), between}, false},
        {"infinite obstacle", {0, 0}, {300, 0}, {QRectF(100, -50, inf, 100)}, true},
        {"start not a number", {nan, 0}, {300, 0}, {between}, true},
        {"end not a number", {0, 0}, {300, nan}, {between}, true},
        // A box of negative size once gave the grid fill a range running backwards.
        {"obstacle of negative size", {0, 0}, {300, 0}, {between, QRectF(360, -50, -200, 100)}, false},
        {"far corners of the board", {0, 0}, {300, 0}, {between, QRectF(-1e7, -1e7, 10, 10), QRectF(1e7, 1e7, 10, 10)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> bends = router.route(c.start, c.end, c.obstacles, QRectF(-40, -20, 40, 40), QRectF(300, -20, 40, 40));
        if (c.straight) {
            EXPECT_TRUE(bends.isEmpty());
        }
        for (const QPointF& p : bends) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    for (const auto& [w, h] : {std::pair{nan, 100.0}, std::pair{inf, inf}, std::pair{-5.0, huge}}) {
        const auto grid = router.gridFor(w, h);
        EXPECT_GE(grid.columns, 2);
        EXPECT_LE(grid.columns, 200);
        EXPECT_GE(grid.rows, 2);
        EXPECT_LE(grid.rows, 200);
    }
}

TEST(EdgeRouterTest, SegmentTests) {
    const QRectF r(0, 0, 10, 10);
    struct Case {
        QPointF a, b;
        bool hits;
    };
    const std::vector<Case> cases = {
        {{-5, 5}, {0, 5}, true},     // ends on the left edge: contained
        {{5, -5}, {5, 0}, true},     // ends on the top edge
        {{15, 5}, {10, 5}, false},   // ends on the right edge from outside
        {{5, 15}, {5, 10}, false},   // ends on the bottom edge from outside
        {{10, -5}, {10, 15}, false},  // lies on the line of the right edge
        {{-5, 5}, {15, 5}, true},    // crosses through
        {{-5, -5}, {-1, -1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(segmentIntersectsRect(c.a, c.b, r), c.hits) << c.a.x() << "," << c.a.y();
    EXPECT_FALSE(segmentsIntersect({0, 0}, {10, 0}, {5, 0}, {15, 0}));  // collinear overlap
    EXPECT_FALSE(segmentsIntersect({0, 0}, {10, 0}, {10, 0}, {10, 10}));  // touching
    EXPECT_TRUE(segmentsIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_FALSE(polylineHitsAnyRect({{5, 5}}, {r}));
    EXPECT_FALSE(polylineHitsAnyRect({{-5, 5}, {15, 5}}, {}));
}
