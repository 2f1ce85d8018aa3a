#include "core/graph/graph_layout.h"

#include "core/graph/graph_building.h"
#include "core/graph/graph_painter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace skerrow;

namespace {

std::vector<GraphNoteInput> notes(int n) {
    std::vector<GraphNoteInput> out;
    for (int i = 0; i < n; ++i) out.push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), 0, {}});
    return out;
}

GraphLinkTable chain(int n) {
    GraphLinkTable t;
    for (int i = 0; i + 1 < n; ++i) t.links[QStringLiteral("n%1").arg(i)] = {QStringLiteral("n%1").arg(i + 1)};
    return t;
}

}  // namespace

TEST(GraphLayoutTest, RequestSizesNodesByShape) {
    const GraphLinkTable links = chain(3);
    const auto g = buildGraphData(notes(3), &links, std::nullopt, false);
    const LayoutInput dots = graphLayoutRequest(*g, GraphNodeShape::dot);
    ASSERT_EQ(dots.nodes.size(), 3);
    EXPECT_DOUBLE_EQ(dots.nodes[1].width, 2 * g->nodes()[1].radius);
    EXPECT_EQ(dots.edges.size(), 2);
    EXPECT_EQ(dots.edges[0].kind, EdgeKind::manual);
    const LayoutInput pills = graphLayoutRequest(*g, GraphNodeShape::pill);
    EXPECT_DOUBLE_EQ(pills.nodes[0].width, measurePillWidth("Note 0") + 10);
    EXPECT_DOUBLE_EQ(pills.nodes[0].height, 34);
}

TEST(GraphLayoutTest, PreLayoutIsDeterministicAndGroupsSitOnTheirCircles) {
    QList<LayoutNode> nodes;
    for (int i = 0; i < 6; ++i) {
        LayoutNode n;
        n.id = QStringLiteral("n%1").arg(i);
        if (i < 4) n.group = i < 2 ? QStringLiteral("g1") : QStringLiteral("g2");
        nodes << n;
    }
    const QSizeF box(800, 600);
    const LayoutResult a = computePreLayout(nodes, box), b = computePreLayout(nodes, box);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.bounds, QRectF(0, 0, 800, 600));
    // g1 takes the first half turn: centre angle pi/2, centre (400, 300 + 0.55 * 300), radius 30.
    const QPointF c1(400 + 0.55 * 300 * std::cos(M_PI / 2), 300 + 0.55 * 300 * std::sin(M_PI / 2));
    EXPECT_NEAR(a.positions["n0"].x(), c1.x() + 30, 1e-9);
    EXPECT_NEAR(a.positions["n0"].y(), c1.y(), 1e-9);
    EXPECT_NEAR(a.positions["n1"].x(), c1.x() - 30, 1e-9);
    // Ungrouped nodes land within 100 of the centre.
    for (const char* id : {"n4", "n5"}) {
        EXPECT_LE(std::abs(a.positions[id].x() - 400), 100);
        EXPECT_LE(std::abs(a.positions[id].y() - 300), 100);
    }
    EXPECT_NE(computePreLayout(nodes, QSizeF(400, 400)).positions["n4"], a.positions["n4"]);
}

TEST(GraphLayoutTest, TuningIsApplied) {
    const GraphLinkTable links = chain(2);
    const auto g = buildGraphData(notes(2), &links, std::nullopt, false);
    const auto sim = makeGraphSimulation(*g, GraphNodeShape::dot, QSizeF(600, 400), nullptr);
    EXPECT_EQ(sim->settings.repulsionStrength, 480);
    EXPECT_EQ(sim->settings.springStrength, 0.05);
    EXPECT_EQ(sim->settings.gravityStrength, 0.012);
    EXPECT_EQ(sim->settings.degreeLengthFactor, 26);
    EXPECT_EQ(sim->settings.degreeLengthCap, 140);
}

TEST(GraphLayoutTest, ASecondStructureKeepsPlacedNodesAndPins) {
    const GraphLinkTable links = chain(4);
    const auto g1 = buildGraphData(notes(3), &links, std::nullopt, false);
    auto sim1 = makeGraphSimulation(*g1, GraphNodeShape::dot, QSizeF(600, 400), nullptr);
    for (int i = 0; i < 30; ++i) sim1->tick();
    sim1->pinNode("n1", QPointF(123, 45));
    const LayoutResult before = sim1->currentResult();

    const auto g2 = buildGraphData(notes(4), &links, std::nullopt, false);  // n3 is new
    const auto sim2 = makeGraphSimulation(*g2, GraphNodeShape::dot, QSizeF(600, 400), sim1.get());
    const LayoutResult after = sim2->currentResult();
    EXPECT_EQ(after.positions["n0"], before.positions["n0"]);
    EXPECT_EQ(after.positions["n2"], before.positions["n2"]);
    EXPECT_EQ(after.positions["n1"], QPointF(123, 45));
    EXPECT_EQ(sim2->pinnedNodeIds(), QStringList{"n1"});
    QList<LayoutNode> req = graphLayoutRequest(*g2, GraphNodeShape::dot).nodes;
    EXPECT_EQ(after.positions["n3"], computePreLayout(req, QSizeF(600, 400)).positions["n3"]);

    // A pinned node whose note left the graph is not pinned again.
    const auto g3 = buildGraphData(notes(1), &links, std::nullopt, false);
    EXPECT_TRUE(makeGraphSimulation(*g3, GraphNodeShape::dot, QSizeF(600, 400), sim2.get())->pinnedNodeIds().isEmpty());
}

TEST(GraphLayoutTest, FitLimitsAndCentres) {
    auto g = buildGraphData(notes(1), nullptr, std::nullopt, false);
    g->nodes()[0].x = 50;
    g->nodes()[0].y = 20;
    const auto one = fitCamera(*g, QSizeF(800, 600));
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->scale, 3.0);  // 10 by 10 at the upper limit
    EXPECT_EQ(one->offset, QPointF(400 - 50 * 3.0, 300 - 20 * 3.0));

    auto wide = buildGraphData(notes(2), nullptr, std::nullopt, false);
    wide->nodes()[0].x = -5000;
    wide->nodes()[1].x = 5000;
    EXPECT_DOUBLE_EQ(fitCamera(*wide, QSizeF(800, 600))->scale, 0.15);
    wide->nodes()[0].x = -95;
    wide->nodes()[1].x = 95;
    EXPECT_DOUBLE_EQ(fitCamera(*wide, QSizeF(480, 600))->scale, 2.0);  // (480 - 80) / 200

    EXPECT_FALSE(fitCamera(*g, QSizeF(0, 0)));
    EXPECT_FALSE(fitCamera(*buildGraphData({}, nullptr, std::nullopt, false), QSizeF(800, 600)));
}

TEST(GraphLayoutTest, SettleRuleCountsCalmTicks) {
    GraphSettleRule rule;
    for (int i = 0; i < 19; ++i) rule.observe(4.9);
    EXPECT_FALSE(rule.settled());
    rule.observe(5.0);  // not below 5: starts over
    EXPECT_EQ(rule.calmTicks(), 0);
    for (int i = 0; i < 20; ++i) rule.observe(0.1);
    EXPECT_TRUE(rule.settled());
}

TEST(GraphLayoutTest, DoneLineNamesTheOutcome) {
    EXPECT_EQ(layoutDoneLine(true, 1840, 4.87), "Layout done (converged) in 1840ms, lastDisp=4.87");
    EXPECT_EQ(layoutDoneLine(false, 5008, 12.3456), "Layout done (timeout) in 5008ms, lastDisp=12.35");
}
