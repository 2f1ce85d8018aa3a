#include "core/layout/edge_bundling.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(EdgeBundlingTest, TrivialCases) {
    EXPECT_TRUE(bundleEdges({}).isEmpty());

    QList<BundledEdgeInput> many;
    for (int i = 0; i < 801; ++i) many.push_back({QString::number(i), QPointF(i, 0), QPointF(i, 100)});
    const auto straight = bundleEdges(many);
    EXPECT_EQ(straight.size(), 801);
    for (const auto& line : straight) EXPECT_EQ(line.size(), 2);

    const auto point = bundleEdges({{"p", {5, 5}, {5.0005, 5}}});
    EXPECT_EQ(point.value("p").size(), 2);

    const auto single = bundleEdges({{"s", {0, 0}, {330, 0}}});
    const QList<QPointF> line = single.value("s");
    ASSERT_EQ(line.size(), 34);
    EXPECT_EQ(line.first(), QPointF(0, 0));
    EXPECT_EQ(line.last(), QPointF(330, 0));
    for (int i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].x(), i * 10, 1e-9);
        EXPECT_NEAR(line[i].y(), 0, 1e-9);
    }
}

TEST(EdgeBundlingTest, ParallelEdgesAttractPerpendicularStayStraight) {
    const auto parallel = bundleEdges({{"a", {0, 0}, {100, 0}}, {"b", {0, 10}, {100, 10}}});
    const QPointF midA = parallel.value("a")[17], midB = parallel.value("b")[17];
    EXPECT_GT(midA.y(), 0.5);
    EXPECT_LT(midB.y(), 9.5);
    EXPECT_NEAR(midA.y() + midB.y(), 10, 1e-9);  // symmetric

    const auto cross = bundleEdges({{"a", {0, 50}, {100, 50}}, {"b", {50, 0}, {50, 100}}});
    for (const QPointF& p : cross.value("a")) EXPECT_NEAR(p.y(), 50, 1e-9);
}

TEST(EdgeBundlingTest, EffortAt800Edges) {
    QList<BundledEdgeInput> edges;
    for (int i = 0; i < 800; ++i) edges.push_back({QString::number(i), QPointF(i * 50.0, 0), QPointF(i * 50.0 + 10, 300)});
    const auto out = bundleEdges(edges);
    EXPECT_EQ(out.value("0").size(), 6);  // 3 cycles: 1, 2, 4 interior points
}

TEST(EdgeBundlingTest, ResampleAndVisibility) {
    const QList<QPointF> r = bundling::resample({{0, 0}, {10, 0}, {10, 10}}, 3);
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[1], QPointF(5, 0));
    EXPECT_EQ(r[2], QPointF(10, 0));
    EXPECT_EQ(r[3], QPointF(10, 5));
    EXPECT_EQ(bundling::resample({{1, 1}, {1, 1}}, 2), QList<QPointF>({{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
    EXPECT_DOUBLE_EQ(bundling::visibility({0, 0}, {100, 0}, {0, 10}, {100, 10}), 0.8);
    EXPECT_DOUBLE_EQ(bundling::visibility({0, 0}, {100, 0}, {200, 10}, {300, 10}), 0);
}
