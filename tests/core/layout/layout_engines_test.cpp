#include "core/layout/force_simulation.h"
#include "core/layout/layered_layout_engine.h"
#include "core/layout/layout_factory.h"
#include "utils/seeded_random.h"
#include "core/layout/tree_layout_engine.h"
#include "seeded_cards.h"

#include <algorithm>
#include <cmath>
#include <QLineF>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::seededCards;

namespace {

LayoutInput graph(const QStringList& ids, const QList<std::pair<QString, QString>>& edges, double w = 100,
                  double h = 40) {
    LayoutInput in;
    for (const auto& id : ids) in.nodes.push_back({id, id, w, h, {}});
    for (const auto& [f, t] : edges) in.edges.push_back({f, t, EdgeKind::manual});
    return in;
}

TreeLayoutEngine treeEngine(TreeDirection d = TreeDirection::vertical) {
    TreeLayoutOptions o;
    o.direction = d;
    return TreeLayoutEngine(o);
}

}  // namespace

TEST(TreeLayoutEngineTest, DocumentedPlacements) {
    EXPECT_TRUE(treeEngine().compute({}).positions.isEmpty());

    const LayoutResult single = treeEngine().compute(graph({"a"}, {}, 30, 20));
    EXPECT_EQ(single.positions.value("a"), QPointF(15, 10));
    EXPECT_EQ(single.bounds, QRectF(0, 0, 30, 20));

    const LayoutResult fork = treeEngine().compute(graph({"r", "a", "b"}, {{"r", "a"}, {"r", "b"}}));
    EXPECT_EQ(fork.positions.value("b").x() - fork.positions.value("a").x(), 148);
    EXPECT_EQ(fork.positions.value("r").x(), (fork.positions.value("a").x() + fork.positions.value("b").x()) / 2);
    EXPECT_EQ(fork.positions.value("a").y(), 140);
    EXPECT_EQ(fork.positions.value("r").y(), 20);
    EXPECT_EQ(fork.bounds.left(), 0);
    EXPECT_TRUE(fork.routedEdges.isEmpty());

    // Two trees side by side, the second 72 to the right of the first.
    const LayoutResult forest = treeEngine().compute(graph({"a", "b", "c"}, {{"a", "b"}}));
    EXPECT_EQ(forest.positions.value("c").x() - 50, 100 + 72);
    EXPECT_EQ(forest.positions.value("c").y(), 20);

    // Left to right: a chain on one row, centres 180 apart.
    const LayoutResult lr = treeEngine(TreeDirection::horizontal).compute(graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}));
    EXPECT_EQ(lr.positions.value("b").x() - lr.positions.value("a").x(), 180);
    EXPECT_EQ(lr.positions.value("c").x() - lr.positions.value("b").x(), 180);
    EXPECT_EQ(lr.positions.value("a").y(), lr.positions.value("c").y());
}

TEST(TreeLayoutEngineTest, SubtreesDoNotOverlap) {
    // Wide grandchildren under the first child push the second child's subtree right.
    const LayoutInput in = graph({"r", "a", "b", "a1", "a2", "b1", "b2"},
                                 {{"r", "a"}, {"r", "b"}, {"a", "a1"}, {"a", "a2"}, {"b", "b1"}, {"b", "b2"}});
    const LayoutResult r = treeEngine().compute(in);
    // On the grandchild row, the gap between the two subtrees is 72.
    EXPECT_EQ(r.positions.value("b1").x() - r.positions.value("a2").x(), 100 + 72);
    EXPECT_EQ(r.positions.value("a2").x() - r.positions.value("a1").x(), 148);
}

TEST(TreeLayoutEngineTest, CyclesAndBadEdges) {
    // Every node has a parent: the first node is the root and each node is placed once.
    const LayoutResult r = treeEngine().compute(graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "a"}, {"a", "zz"}}));
    EXPECT_EQ(r.positions.size(), 3);
    EXPECT_LT(r.positions.value("a").y(), r.positions.value("b").y());
    // A closed chain not reachable from the root gets no position.
    const LayoutResult lone = treeEngine().compute(graph({"a", "x", "y"}, {{"x", "y"}, {"y", "x"}}));
    EXPECT_TRUE(lone.positions.contains("a"));
    EXPECT_FALSE(lone.positions.contains("x"));
}

TEST(TreeLayoutEngineTest, BarycenterMovesBranchTowardsSecondParent) {
    // c's first parent is a; its second parent b sits to the right, so a's children reorder.
    const LayoutInput in = graph({"r", "a", "b", "c", "d"}, {{"r", "a"}, {"r", "b"}, {"a", "c"}, {"a", "d"}, {"b", "c"}});
    const LayoutResult r = treeEngine().compute(in);
    EXPECT_GT(r.positions.value("c").x(), r.positions.value("d").x());
}

TEST(LayeredLayoutEngineTest, DocumentedPlacements) {
    EXPECT_TRUE(LayeredLayoutEngine().compute({}).positions.isEmpty());

    const LayoutResult loose = LayeredLayoutEngine().compute(graph({"a", "b", "c"}, {}, 100, 30));
    EXPECT_EQ(loose.positions.value("a"), QPointF(50, 15));
    EXPECT_EQ(loose.positions.value("b"), QPointF(222, 15));
    EXPECT_EQ(loose.positions.value("c"), QPointF(394, 15));

    const LayoutResult chain = LayeredLayoutEngine().compute(graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}));
    EXPECT_EQ(chain.positions.value("a").y(), 20);
    EXPECT_EQ(chain.positions.value("b").y(), 160);
    EXPECT_EQ(chain.positions.value("c").y(), 300);
    EXPECT_EQ(chain.positions.value("a").x(), chain.positions.value("c").x());
    ASSERT_EQ(chain.routedEdges.size(), 2);
    EXPECT_TRUE(chain.routedEdges[0].points.isEmpty());

    const LayoutResult skip = LayeredLayoutEngine().compute(graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"a", "c"}}));
    ASSERT_EQ(skip.routedEdges.size(), 3);
    ASSERT_EQ(skip.routedEdges[2].points.size(), 1);
    EXPECT_EQ(skip.routedEdges[2].points[0].y(), skip.positions.value("b").y());
    // The dummy takes no box in the bounds.
    EXPECT_EQ(skip.bounds.height(), 320);

    const LayoutResult cycle = LayeredLayoutEngine().compute(graph({"a", "b"}, {{"a", "b"}, {"b", "a"}, {"b", "b"}}));
    ASSERT_EQ(cycle.routedEdges.size(), 2);  // the self-edge is not returned
    EXPECT_TRUE(cycle.routedEdges[1].points.isEmpty());
    EXPECT_LT(cycle.positions.value("a").y(), cycle.positions.value("b").y());

    const LayoutResult flat = LayeredLayoutEngine().compute(graph({"a"}, {}, 10, 0.5));
    EXPECT_EQ(flat.positions.value("a").y(), 4);

    const LayoutInput dense = graph({"a", "b", "c", "d", "e"}, {{"a", "c"}, {"b", "d"}, {"a", "e"}, {"b", "c"}, {"c", "e"}});
    const LayoutResult one = LayeredLayoutEngine().compute(dense);
    const LayoutResult two = LayeredLayoutEngine().compute(dense);
    EXPECT_EQ(one.positions, two.positions);
}

TEST(LayeredLayoutEngineTest, DummiesHaveABudget) {
    // Every pair of 200 nodes linked forward: split in full, the long edges would need 1.3
    // million dummies (tens of seconds). The budget of 20,000 is spent on the first long edges;
    // the rest keep no points, and every node is still placed on its own layer.
    QStringList ids;
    QList<std::pair<QString, QString>> edges;
    for (int i = 0; i < 200; ++i) ids.push_back(QStringLiteral("n%1").arg(i));
    for (int i = 0; i < 200; ++i)
        for (int j = i + 1; j < 200; ++j) edges.push_back({ids[i], ids[j]});
    const LayoutResult r = LayeredLayoutEngine().compute(graph(ids, edges));
    ASSERT_EQ(r.positions.size(), 200);
    for (int i = 1; i < 200; ++i) EXPECT_GT(r.positions.value(ids[i]).y(), r.positions.value(ids[i - 1]).y());
    qsizetype points = 0;
    for (const LayoutRoutedEdge& e : r.routedEdges) points += e.points.size();
    EXPECT_LE(points, 20000);
    EXPECT_GT(points, 19000);
    // The first node's edges came first: its edge to the last node runs through a full chain.
    const auto last = std::find_if(r.routedEdges.begin(), r.routedEdges.end(),
                                   [](const LayoutRoutedEdge& e) { return e.from == "n0" && e.to == "n199"; });
    ASSERT_NE(last, r.routedEdges.end());
    EXPECT_EQ(last->points.size(), 198);
}

TEST(ForceSimulationTest, RepeatableAndSeeded) {
    LayoutInput in = graph({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}});
    ForceSimulation s1(in, false), s2(in, false);
    for (int i = 0; i < 120; ++i) {
        s1.tick();
        s2.tick();
    }
    EXPECT_EQ(s1.currentResult().positions, s2.currentResult().positions);
    EXPECT_EQ(s1.currentResult().routedEdges.size(), 3);

    // Nodes that all have initial positions draw nothing: two coincident nodes
    // are then separated by the generator's first draws, the same every time.
    LayoutResult initial;
    initial.positions = {{"a", {0, 0}}, {"b", {0, 0}}};
    const LayoutInput pair = graph({"a", "b"}, {});
    ForceSimulation p1(pair, false, initial), p2(pair, false, initial);
    p1.tick();
    p2.tick();
    const auto r1 = p1.currentResult().positions;
    EXPECT_EQ(r1, p2.currentResult().positions);
    EXPECT_NE(r1.value("a"), r1.value("b"));
}

TEST(ForceSimulationTest, EmptyPinsDragsAndRestart) {
    ForceSimulation empty(LayoutInput{}, false);
    empty.tick();
    EXPECT_TRUE(empty.converged());
    EXPECT_TRUE(empty.currentResult().positions.isEmpty());

    ForceSimulation sim(graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}), false);
    sim.pinNode("a", {500, 500});
    sim.pinNode("zz", {1, 1});
    for (int i = 0; i < 30; ++i) sim.tick();
    EXPECT_EQ(sim.currentResult().positions.value("a"), QPointF(500, 500));
    EXPECT_EQ(sim.pinnedNodeIds(), QStringList{"a"});
    sim.startDrag("b");
    EXPECT_TRUE(sim.isDragging());
    sim.updateDrag("b", {10, 10});
    sim.endDrag();
    EXPECT_FALSE(sim.isDragging());
    EXPECT_EQ(sim.pinnedNodeIds(), QStringList({"a", "b"}));
    sim.unpinNode("a");
    EXPECT_EQ(sim.pinnedNodeIds(), QStringList{"b"});
    sim.restart();
    EXPECT_EQ(sim.tickCount(), 0);
    EXPECT_EQ(sim.stableCount(), 0);
}

TEST(ForceSimulationTest, CollisionsAndHierarchy) {
    // Two free boxes side by side, overlapping more vertically than horizontally: pushed apart along x, half each.
    LayoutResult initial;
    initial.positions = {{"a", {0, 0}}, {"b", {90, 0}}};
    ForceSimulation sim(graph({"a", "b"}, {}), false, initial);
    sim.settings.repulsionStrength = 0;
    sim.settings.gravityStrength = 0;
    sim.tick();
    const auto p = sim.currentResult().positions;
    // Overlap with gap 8: (50+4)+(50+4)-90 = 18 along x, 9 each.
    EXPECT_DOUBLE_EQ(p.value("a").x(), -9);
    EXPECT_DOUBLE_EQ(p.value("b").x(), 99);
    EXPECT_DOUBLE_EQ(p.value("a").y(), 0);

    // Hierarchy: a target above its source is moved by half the shortfall, split between both.
    LayoutResult up;
    up.positions = {{"s", {0, 0}}, {"t", {1000, -100}}};
    ForceSimulation h(graph({"s", "t"}, {{"s", "t"}}), true, up);
    h.settings = {};
    h.settings.repulsionStrength = 0;
    h.settings.springStrength = 0;
    h.settings.gravityStrength = 0;
    h.tick();
    const auto q = h.currentResult().positions;
    // Gap 64, shortfall 164, c = 82: t down 41, s up 41.
    EXPECT_DOUBLE_EQ(q.value("t").y(), -59);
    EXPECT_DOUBLE_EQ(q.value("s").y(), -41);
}

TEST(ForceSimulationTest, EdgePushMatchesFullScan) {
    // A node sitting on an edge is pushed off it along the edge's normal.
    LayoutResult initial;
    initial.positions = {{"a", {0, 0}}, {"b", {1000, 0}}, {"m", {500, 0.2}}};
    ForceSimulation sim(graph({"a", "b", "m"}, {{"a", "b"}}, 20, 20), false, initial);
    sim.settings.repulsionStrength = 0;
    sim.settings.springStrength = 0;
    sim.settings.gravityStrength = 0;
    sim.tick();
    const QPointF m = sim.currentResult().positions.value("m");
    // radius = 10*sqrt(2) + 20; push = (1 - 0.2/radius) * 4 along +y (normal (0, 1)), damped 0.85.
    const double radius = std::hypot(20.0, 20.0) / 2 + 20;
    EXPECT_NEAR(m.y(), 0.2 + (1 - 0.2 / radius) * 4 * 0.85, 1e-9);
    EXPECT_NEAR(m.x(), 500, 1e-9);
}

TEST(ForceSimulationTest, HugeBoxesAreMetWithoutFillingTheGrid) {
    // A box of the board's largest size touches 10^10 grid cells; found by fuzzing, entering it
    // into each of them took all memory. It is met by every block it touches instead.
    LayoutResult initial;
    initial.positions = {{"big", {0, 0}}, {"small", {150, 0}}};
    LayoutInput pair = graph({"big", "small"}, {{"big", "small"}});
    pair.nodes[0].width = pair.nodes[0].height = 2e7;
    ForceSimulation sim(pair, false, initial);
    sim.settings.repulsionStrength = 0;
    sim.settings.springStrength = 0;
    sim.settings.gravityStrength = 0;
    sim.tick();
    const auto p = sim.currentResult().positions;
    // The small box inside the big one is pushed out along x, half each, as boxes of any size are.
    EXPECT_GT(p.value("small").x(), 150);
    EXPECT_DOUBLE_EQ(p.value("small").x() - 150, -p.value("big").x());
    EXPECT_EQ(p.value("small").y(), 0);

    // Far boxes of every size, a box of negative size (its span once ran high to low and was
    // read past its table) and a starting point that is not a number: each graph is laid out,
    // every node at a finite place.
    LayoutInput far = graph({"big", "small", "far"}, {{"big", "small"}, {"small", "far"}});
    far.nodes[0].width = far.nodes[0].height = 2e7;
    far.nodes[2].width = far.nodes[2].height = 5e4;
    LayoutInput odd = graph({"a", "inverted", "broken"}, {{"a", "inverted"}});
    odd.nodes[1].width = -300;
    odd.nodes[2].height = std::nan("");
    initial.positions = {{"big", {0, 0}}, {"small", {150, 0}}, {"far", {5e6, 5e6}}, {"a", {0, 0}},
                         {"inverted", {120, 0}}, {"broken", {std::nan(""), 0}}};
    for (const LayoutInput& in : {far, odd}) {
        const LayoutResult laid = ForceLayoutEngine(ForceLayoutOptions{}, initial).compute(in);
        EXPECT_EQ(laid.positions.size(), in.nodes.size());
        for (const QPointF& at : laid.positions) EXPECT_TRUE(std::isfinite(at.x()) && std::isfinite(at.y()));
    }
    // Finite numbers near the largest double sum to infinity and then NaN inside the simulation
    // (found by fuzzing: the row of a NaN centre was converted to an int). No number is promised
    // for such a graph, only that every node is laid out.
    LayoutInput extreme = graph({"p", "q", "r"}, {{"p", "q"}, {"q", "r"}});
    for (LayoutNode& n : extreme.nodes) n.width = n.height = 1.7e308;
    LayoutResult corners;
    corners.positions = {{"p", {1e308, 1e308}}, {"q", {-1e308, -1e308}}, {"r", {0, 0}}};
    EXPECT_EQ(ForceLayoutEngine(ForceLayoutOptions{}, corners).compute(extreme).positions.size(), 3);
}

TEST(ForceLayoutEngineTest, DenseGraphsLeaveOutThePushOffEdges) {
    // A complete graph of 200 cards spent tens of seconds pushing nodes off its 19,900 edges.
    ForceLayoutOptions noPush;
    noPush.edgeRepulsionStrength = 0;
    noPush.maxTicks = 60;
    ForceLayoutOptions withPush = noPush;
    withPush.edgeRepulsionStrength = ForceLayoutOptions{}.edgeRepulsionStrength;
    LayoutResult initial;
    initial.positions = {{"a", {0, 0}}, {"b", {1000, 0}}, {"m", {500, 0.2}}};
    // Sparse: the node lying on the edge is pushed off it.
    const LayoutInput sparse = graph({"a", "b", "m"}, {{"a", "b"}}, 20, 20);
    EXPECT_NE(ForceLayoutEngine(withPush, initial).compute(sparse).positions,
              ForceLayoutEngine(noPush, initial).compute(sparse).positions);
    // More than eight edges per node: no push, the same layout as without it.
    QStringList ids;
    QList<std::pair<QString, QString>> all;
    for (int i = 0; i < 24; ++i) ids.push_back(QStringLiteral("n%1").arg(i));
    for (int i = 0; i < 24; ++i)
        for (int j = i + 1; j < 24; ++j) all.push_back({ids[i], ids[j]});
    ASSERT_GT(all.size(), ForceLayoutEngine::kDenseEdgesPerNode * 24);
    const LayoutInput dense = graph(ids, all, 20, 20);
    EXPECT_EQ(ForceLayoutEngine(withPush).compute(dense).positions, ForceLayoutEngine(noPush).compute(dense).positions);
}

TEST(ForceLayoutEngineTest, StopsAndRepeats) {
    EXPECT_TRUE(ForceLayoutEngine().compute({}).positions.isEmpty());
    const LayoutInput in = graph({"a", "b", "c", "d", "e"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "zz"}});
    const LayoutResult r1 = ForceLayoutEngine().compute(in);
    const LayoutResult r2 = ForceLayoutEngine().compute(in);
    EXPECT_EQ(r1.positions, r2.positions);
    EXPECT_EQ(r1.routedEdges.size(), 4);
    for (const auto& e : r1.routedEdges) EXPECT_TRUE(e.points.isEmpty());
}

TEST(ForceLayoutEngineTest, CrowdedGraphsSettleWithoutOverlaps) {
    // Springs pulled these crowds into each other and the collision passes pushed them back: the
    // boxes kept their speed without moving, every run used the whole budget of 1,500 ticks and
    // ended with boxes still on top of each other.
    struct Case {
        int nodes, edges;
        std::uint64_t seed;
    };
    for (const Case& c : {Case{300, 450, 3}, Case{60, 59, 5}, Case{120, 360, 11}}) {
        SCOPED_TRACE(c.nodes);
        const LayoutInput in = seededCards(c.nodes, c.edges, c.seed);
        LayoutControl control;
        const LayoutResult r = ForceLayoutEngine().compute(in, control);
        EXPECT_LT(control.steps(), ForceLayoutOptions{}.maxTicks);
        EXPECT_DOUBLE_EQ(control.fraction(), 1.0);
        QList<QRectF> boxes;
        QHash<QString, double> heights;
        for (const LayoutNode& n : in.nodes) {
            boxes.push_back(boxAround(r.positions.value(n.id), n.width, n.height));
            heights.insert(n.id, n.height);
        }
        for (int i = 0; i < boxes.size(); ++i)
            for (int j = i + 1; j < boxes.size(); ++j) ASSERT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
        // Edges stay within a few rest lengths on average, and no edge is longer than the layout.
        double length = 0, rest = 0;
        const double diagonal = std::hypot(r.bounds.width(), r.bounds.height());
        for (const LayoutRawEdge& e : in.edges) {
            const double l = QLineF(r.positions.value(e.from), r.positions.value(e.to)).length();
            EXPECT_LE(l, diagonal);
            length += l;
            rest += (heights.value(e.from) + heights.value(e.to)) / 2 + ForceLayoutOptions{}.nodeGap + 24;
        }
        EXPECT_LT(length / rest, 8.0);
        EXPECT_EQ(ForceLayoutEngine().compute(in).positions, r.positions);
    }
}

TEST(ForceLayoutEngineTest, ReportsProgressAndCancels) {
    const LayoutInput in = seededCards(40, 50, 7);
    LayoutControl cancelled;
    cancelled.cancel();
    EXPECT_THROW(ForceLayoutEngine().compute(in, cancelled), LayoutCancelled);
    EXPECT_THROW(TreeLayoutEngine().compute(in, cancelled), LayoutCancelled);
    LayoutControl tree;
    EXPECT_EQ(TreeLayoutEngine().compute(in, tree).positions, TreeLayoutEngine().compute(in).positions);
    EXPECT_DOUBLE_EQ(tree.fraction(), 1.0);
}

TEST(ForceSimulationTest, StillnessIsMeasuredAfterCollisions) {
    // Two boxes pinned in place hold a third between them; a spring pulls it into one of them,
    // the collision passes push it straight back. It keeps a speed but does not move.
    LayoutInput in = graph({"a", "b", "m"}, {{"m", "a"}}, 100, 40);
    LayoutResult start;
    start.positions = {{"a", {0, 0}}, {"b", {280, 0}}, {"m", {140, 0}}};
    ForceSimulation sim(in, false, start);
    sim.settings.repulsionStrength = 0;
    sim.settings.gravityStrength = 0;
    sim.settings.edgeRepulsionStrength = 0;
    sim.settings.nodeGap = 40;
    sim.pinNode("a", {0, 0});
    sim.pinNode("b", {280, 0});
    for (int i = 0; i < 30; ++i) sim.tick();
    EXPECT_LT(sim.lastDisplacement(), 1e-9);
    EXPECT_LT(sim.meanDisplacement(), 1e-9);
    EXPECT_GE(sim.stableCount(), 20);
    EXPECT_TRUE(sim.converged());
}

TEST(LayoutFactoryTest, Choice) {
    auto spread = [](double w, double h) {
        LayoutResult r;
        r.positions = {{"a", {0, 0}}, {"b", {w, h}}};
        return r;
    };
    const LayoutInput tree = graph({"a", "b"}, {{"a", "b"}});
    const LayoutInput dag = graph({"a", "b", "c"}, {{"a", "c"}, {"b", "c"}});
    const LayoutInput cyclic = graph({"a", "b"}, {{"a", "b"}, {"b", "a"}});
    struct Case {
        const char* name;
        LayoutAlgorithm requested;
        LayoutInput input;
        std::optional<LayoutResult> initial;
        TopologyKind topology;
        LayoutAlgorithm algorithm;
    };
    const std::vector<Case> cases = {
        {"empty", LayoutAlgorithm::autoSelect, {}, {}, TopologyKind::empty, LayoutAlgorithm::forceDirected},
        {"wide tree", LayoutAlgorithm::autoSelect, tree, spread(300, 200), TopologyKind::tree, LayoutAlgorithm::treeHorizontal},
        {"not wide enough", LayoutAlgorithm::autoSelect, tree, spread(250, 200), TopologyKind::tree, LayoutAlgorithm::tree},
        {"no positions", LayoutAlgorithm::autoSelect, tree, {}, TopologyKind::tree, LayoutAlgorithm::tree},
        {"dag", LayoutAlgorithm::autoSelect, dag, {}, TopologyKind::dag, LayoutAlgorithm::layered},
        {"cyclic", LayoutAlgorithm::autoSelect, cyclic, {}, TopologyKind::cyclic, LayoutAlgorithm::layered},
        {"explicit tree on cycle", LayoutAlgorithm::tree, cyclic, {}, TopologyKind::cyclic, LayoutAlgorithm::tree},
        {"explicit force", LayoutAlgorithm::forceDirected, tree, {}, TopologyKind::tree, LayoutAlgorithm::forceDirected},
        {"explicit lr", LayoutAlgorithm::treeHorizontal, dag, {}, TopologyKind::dag, LayoutAlgorithm::treeHorizontal},
        {"explicit layered", LayoutAlgorithm::layered, tree, {}, TopologyKind::tree, LayoutAlgorithm::layered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutEngineResolution r = LayoutFactory::resolve(c.requested, c.input, c.initial);
        EXPECT_EQ(r.topology, c.topology);
        EXPECT_EQ(r.algorithm, c.algorithm);
        ASSERT_TRUE(r.engine);
        EXPECT_EQ(r.engine->compute(c.input).positions.size(), c.input.nodes.size());
    }
    LayoutResult one;
    one.positions = {{"a", {0, 0}}};
    EXPECT_EQ(LayoutFactory::detectTreeDirection(one), TreeDirection::vertical);
}

TEST(ForceSimulationTest, EdgePushThroughGridEqualsFullScan) {
    // Only the push off edges acts: no other forces, no collisions. Fixtures: tiny nodes strewn
    // at random; boxes of many sizes on a few shared rows and columns, so that edges run exactly
    // level or upright; nodes thrown far apart; and a graph large enough that bands of rows are
    // pushed by several threads.
    struct Fixture {
        const char* name;
        double spread;
        bool aligned;
        bool sized;
        int nodes = 300, edges = 400;
    };
    for (const Fixture& f : {Fixture{"random", 1000, false, false}, Fixture{"aligned", 1000, true, true},
                             Fixture{"far apart", 1e6, false, true}, Fixture{"shared out", 3000, false, true, 1200, 1500}}) {
        SeededRandom rng(7);
        LayoutInput in;
        LayoutResult initial;
        for (int i = 0; i < f.nodes; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            const double w = f.sized ? rng.uniform(2, 200) : 2, h = f.sized ? rng.uniform(2, 90) : 2;
            in.nodes.push_back({id, id, w, h, {}});
            const QPointF at = f.aligned ? QPointF(100.0 * int(rng.nextDouble() * 10), 100.0 * int(rng.nextDouble() * 10)) +
                                               QPointF(rng.uniform(-3, 3) * (i % 3 == 0), 0)
                                         : QPointF(rng.uniform(0, f.spread), rng.uniform(0, f.spread));
            initial.positions.insert(id, at);
        }
        for (int k = 0; k < f.edges; ++k) {
            const int a = int(rng.nextDouble() * f.nodes), b = int(rng.nextDouble() * f.nodes);
            in.edges.push_back({in.nodes[a].id, in.nodes[b].id, EdgeKind::manual});
        }
        ForceSimulation sim(in, false, initial);
        sim.settings.repulsionStrength = 0;
        sim.settings.springStrength = 0;
        sim.settings.gravityStrength = 0;
        sim.settings.nodeGap = -1000;  // boxes never overlap
        sim.tick();
        const auto moved = sim.currentResult().positions;

        // The full scan: every edge against every node.
        QHash<QString, QPointF> velocity;
        for (const LayoutRawEdge& e : in.edges) {
            const QPointF a = initial.positions.value(e.from), b = initial.positions.value(e.to);
            const QPointF ab = b - a;
            const double len2 = QPointF::dotProduct(ab, ab);
            if (len2 < 1) continue;
            for (const LayoutNode& m : in.nodes) {
                if (m.id == e.from || m.id == e.to) continue;
                const QPointF p = initial.positions.value(m.id);
                const double t = std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
                const QPointF r = p - (a + ab * t);
                const double d = std::sqrt(QPointF::dotProduct(r, r));
                const double radius = std::sqrt(m.width * m.width + m.height * m.height) / 2 + 20;
                if (d >= radius) continue;
                const double push = (1 - d / radius) * 4;
                velocity[m.id] += d >= 0.5 ? r / d * push : QPointF(-ab.y(), ab.x()) / std::sqrt(len2) * push;
            }
        }
        int pushed = 0;
        for (const LayoutNode& m : in.nodes) {
            QPointF v = velocity.value(m.id) * 0.85;
            v = QPointF(std::clamp(v.x(), -50.0, 50.0), std::clamp(v.y(), -50.0, 50.0));
            const QPointF want = initial.positions.value(m.id) + v;
            EXPECT_NEAR(moved.value(m.id).x(), want.x(), 1e-9) << f.name << " " << m.id.toStdString();
            EXPECT_NEAR(moved.value(m.id).y(), want.y(), 1e-9) << f.name << " " << m.id.toStdString();
            if (velocity.contains(m.id)) ++pushed;
        }
        EXPECT_GT(pushed, f.spread > 1e5 ? 0 : 50) << f.name;  // the fixture really exercises the push
    }
}

// A graph large enough to share the push off edges among threads moves the same way on every run.
TEST(ForceSimulationTest, ALargeGraphRepeatsExactly) {
    SeededRandom rng(3);
    LayoutInput in;
    for (int i = 0; i < 1500; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        in.nodes.push_back({id, id, 12, 12, {}});
    }
    for (int k = 0; k < 1500; ++k)
        in.edges.push_back({in.nodes[int(rng.nextBelow(1500))].id, in.nodes[int(rng.nextBelow(40))].id, EdgeKind::manual});
    ForceSimulation s1(in, false), s2(in, false);
    for (int i = 0; i < 25; ++i) {
        s1.tick();
        s2.tick();
    }
    EXPECT_EQ(s1.currentResult().positions, s2.currentResult().positions);
}

// Every overlapping pair is met, whatever the sizes: boxes far larger than the grid's cells
// (which follow the smaller boxes) against small ones, at their very corners and edges. The
// pairs lie apart from each other, so one pass separates each by the rule and the next finds
// nothing: along the smaller overlap, half each, or all of it for the free one of a pinned pair.
TEST(ForceSimulationTest, CollisionPassesMeetEveryOverlapAcrossSizes) {
    struct Pair {
        QSizeF a, b;
        QPointF offset;  // of b from a
        bool pinA = false;
    };
    std::vector<Pair> pairs;
    for (int k = 0; k < 24; ++k) pairs.push_back({{10, 10}, {10, 10}, {17.5 - k % 3, (k % 5) * 1.5}});
    pairs.push_back({{300, 200}, {10, 10}, {150 + 5 + 8 - 0.5, 100 + 5 + 8 - 0.25}});  // past a big box's corner
    pairs.push_back({{10, 10}, {300, 200}, {-(150 + 13 - 1), 0}});                     // beside its edge, met from either side
    pairs.push_back({{240, 60}, {180, 90}, {200, 70}});                                 // two large boxes
    pairs.push_back({{10, 10}, {300, 200}, {0, 100 + 13 - 2}, true});                   // a pinned small box
    LayoutInput in;
    LayoutResult initial;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const QString a = QStringLiteral("a%1").arg(k), b = QStringLiteral("b%1").arg(k);
        in.nodes.push_back({a, a, pairs[k].a.width(), pairs[k].a.height(), {}});
        in.nodes.push_back({b, b, pairs[k].b.width(), pairs[k].b.height(), {}});
        const QPointF at(double(k) * 1000, double(k % 4) * 700);
        initial.positions.insert(a, at);
        initial.positions.insert(b, at + pairs[k].offset);
    }
    ForceSimulation sim(in, false, initial);
    sim.settings.repulsionStrength = 0;
    sim.settings.gravityStrength = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (pairs[k].pinA) sim.pinNode(QStringLiteral("a%1").arg(k), initial.positions.value(QStringLiteral("a%1").arg(k)));
    sim.tick();
    const auto moved = sim.currentResult().positions;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Pair& p = pairs[k];
        const QString a = QStringLiteral("a%1").arg(k), b = QStringLiteral("b%1").arg(k);
        const double ox = (p.a.width() + p.b.width()) / 2 + 8 - std::fabs(p.offset.x());
        const double oy = (p.a.height() + p.b.height()) / 2 + 8 - std::fabs(p.offset.y());
        ASSERT_TRUE(ox > 0 && oy > 0) << k;
        const bool alongY = ox >= oy;
        const double amount = alongY ? oy : ox;
        const double away = (alongY ? p.offset.y() : p.offset.x()) > 0 ? 1 : -1;  // b's side of a
        const double shareA = p.pinA ? 0 : amount / 2, shareB = p.pinA ? amount : amount / 2;
        const QPointF axis = alongY ? QPointF(0, 1) : QPointF(1, 0);
        const QPointF wantA = initial.positions.value(a) - axis * away * shareA;
        const QPointF wantB = initial.positions.value(b) + axis * away * shareB;
        EXPECT_NEAR(moved.value(a).x(), wantA.x(), 1e-9) << k;
        EXPECT_NEAR(moved.value(a).y(), wantA.y(), 1e-9) << k;
        EXPECT_NEAR(moved.value(b).x(), wantB.x(), 1e-9) << k;
        EXPECT_NEAR(moved.value(b).y(), wantB.y(), 1e-9) << k;
    }
}
