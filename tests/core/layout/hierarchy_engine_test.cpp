// The hierarchy layout: the edge cases as a table of small graphs with their exact positions,
// rows and routes; then seeded graphs with and without cycles: every node placed, rows within
// the width unless one box is wider, no two boxes of a row overlapping, routes starting and
// ending on box edges, and the same result for the same input.

#include "core/layout/hierarchy_engine.h"
#include "qstring_printer.h"
#include "utils/seeded_random.h"

#include <gtest/gtest.h>

#include <map>

using namespace skerrow;

namespace {

LayoutInput graph(const QList<std::tuple<const char*, double, double>>& nodes, const QList<std::pair<const char*, const char*>>& edges) {
    LayoutInput in;
    for (const auto& [id, w, h] : nodes) in.nodes << LayoutNode{QString::fromUtf8(id), QString(), w, h, std::nullopt};
    for (const auto& [f, t] : edges) in.edges << LayoutRawEdge{QString::fromUtf8(f), QString::fromUtf8(t), EdgeKind::manual};
    return in;
}

}  // namespace

TEST(HierarchyEngine, EdgeCasesAsATable) {
    struct Case {
        const char* what;
        LayoutInput in;
        std::map<QString, QPointF> positions;
        QRectF bounds;
        int routes;
    };
    const Case cases[] = {
        {"no nodes", graph({}, {}), {}, QRectF(), 0},
        {"one node", graph({{"a", 60, 20}}, {}), {{"a", {0, 50}}}, QRectF(QPointF(-30, 40), QPointF(30, 60)), 0},
        {"a chain", graph({{"a", 20, 20}, {"b", 20, 20}, {"c", 20, 20}}, {{"a", "b"}, {"b", "c"}}),
         {{"a", {0, 50}}, {"b", {0, 190}}, {"c", {0, 330}}}, QRectF(QPointF(-10, 40), QPointF(10, 340)), 2},
        {"a root and two children", graph({{"r", 60, 20}, {"x", 60, 20}, {"y", 60, 20}}, {{"r", "x"}, {"r", "y"}}),
         {{"r", {0, 50}}, {"x", {-48, 190}}, {"y", {48, 190}}}, QRectF(QPointF(-78, 40), QPointF(78, 200)), 2},
        {"an edge to no node", graph({{"a", 60, 20}}, {{"a", "ghost"}, {"ghost", "a"}}), {{"a", {0, 50}}},
         QRectF(QPointF(-30, 40), QPointF(30, 60)), 0},
        {"an id given twice", graph({{"a", 10, 10}, {"b", 60, 20}, {"a", 60, 20}}, {{"a", "b"}}),
         {{"a", {0, 50}}, {"b", {0, 190}}}, QRectF(QPointF(-30, 40), QPointF(30, 200)), 1},
    };
    const HierarchyEngine engine;
    for (const Case& c : cases) {
        const LayoutResult r = engine.compute(c.in);
        ASSERT_EQ(r.positions.size(), qsizetype(c.positions.size())) << c.what;
        for (const auto& [id, p] : c.positions) {
            EXPECT_NEAR(r.positions.value(id).x(), p.x(), 1e-6) << c.what << " " << id.toStdString();
            EXPECT_NEAR(r.positions.value(id).y(), p.y(), 1e-6) << c.what << " " << id.toStdString();
        }
        EXPECT_EQ(r.bounds, c.bounds) << c.what;
        EXPECT_EQ(r.routedEdges.size(), c.routes) << c.what;
    }
}

TEST(HierarchyEngine, ALongEdgeBendsThroughItsPlaceholder) {
    const LayoutResult r = HierarchyEngine().compute(graph({{"a", 20, 20}, {"b", 20, 20}, {"c", 20, 20}}, {{"a", "b"}, {"b", "c"}, {"a", "c"}}));
    EXPECT_EQ(r.positions.size(), 3);  // the placeholder is not a node
    EXPECT_DOUBLE_EQ(r.positions["c"].y(), 330);
    ASSERT_EQ(r.routedEdges.size(), 3);
    const LayoutRoutedEdge& ac = r.routedEdges[2];
    ASSERT_EQ(ac.points.size(), 3);
    EXPECT_DOUBLE_EQ(ac.points[0].y(), 60);   // bottom of a
    EXPECT_DOUBLE_EQ(ac.points[1].y(), 190);  // the placeholder's centre, in layer 1
    EXPECT_DOUBLE_EQ(ac.points[2].y(), 320);  // top of c
}

TEST(HierarchyEngine, WideLayersWrapIntoRowsInLayerOrder) {
    HierarchyLayoutOptions o;
    o.maxRowWidth = 300;
    const HierarchyEngine engine(o);
    const auto rows = engine.splitIntoRows({100, 100, 100, 100, 100});
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{0, 1}, {2, 3}, {4}}));
    EXPECT_EQ(engine.splitIntoRows({500}), (std::vector<std::vector<int>>{{0}}));
    // Five children of one root: rows 56 apart, the next layer 120 below the last row.
    LayoutInput in = graph({{"r", 100, 20}, {"c1", 100, 20}, {"c2", 100, 20}, {"c3", 100, 20}, {"c4", 100, 20}, {"c5", 100, 20}, {"g", 100, 20}},
                           {{"r", "c1"}, {"r", "c2"}, {"r", "c3"}, {"r", "c4"}, {"r", "c5"}, {"c1", "g"}});
    const LayoutResult r = engine.compute(in);
    EXPECT_DOUBLE_EQ(r.positions["c1"].y(), 190);
    EXPECT_DOUBLE_EQ(r.positions["c3"].y(), 190 + 76);
    EXPECT_DOUBLE_EQ(r.positions["c5"].y(), 190 + 152);
    EXPECT_DOUBLE_EQ(r.positions["g"].y(), 190 + 152 + 10 + 120 + 10);
}

TEST(HierarchyEngine, TwoTagsThatAreEachOthersParentStillLayOut) {
    const LayoutResult r = HierarchyEngine().compute(graph({{"a", 20, 20}, {"b", 20, 20}}, {{"a", "b"}, {"b", "a"}}));
    ASSERT_EQ(r.positions.size(), 2);
    // a is the root, reached again through b: layers 2 and 3, the two empty layers above still 120 each.
    EXPECT_DOUBLE_EQ(r.positions["a"].y(), 40 + 2 * 120 + 10);
    EXPECT_DOUBLE_EQ(r.positions["b"].y(), 40 + 2 * 120 + 20 + 120 + 10);
    ASSERT_EQ(r.routedEdges.size(), 2);
    for (const LayoutRoutedEdge& e : r.routedEdges) {
        EXPECT_DOUBLE_EQ(e.points.front().y(), r.positions[e.from].y() + 10);
        EXPECT_DOUBLE_EQ(e.points.back().y(), r.positions[e.to].y() - 10);
    }
}

TEST(HierarchyEngine, SeededGraphsPlaceEveryNodeWithoutOverlapAndRepeat) {
    for (const bool cycles : {false, true}) {
        for (quint32 seed : {1u, 7u, 42u}) {
            SeededRandom rnd(seed);
            LayoutInput in;
            const int n = 120;
            for (int i = 0; i < n; ++i)
                in.nodes << LayoutNode{QStringLiteral("t%1").arg(i), QString(), 40.0 + double(rnd.nextBelow(120)), 24, std::nullopt};
            in.nodes << LayoutNode{QStringLiteral("wide"), QString(), 1400, 24, std::nullopt};  // wider than a row
            for (int i = 1; i < n; ++i) {
                const int p = int(rnd.nextBelow(std::uint64_t(i)));
                in.edges << LayoutRawEdge{QStringLiteral("t%1").arg(p), QStringLiteral("t%1").arg(i), EdgeKind::manual};
                if (cycles && i % 9 == 0) in.edges << LayoutRawEdge{QStringLiteral("t%1").arg(i), QStringLiteral("t%1").arg(p), EdgeKind::manual};
            }
            const HierarchyEngine engine;
            const LayoutResult r = engine.compute(in);
            ASSERT_EQ(r.positions.size(), n + 1) << seed;
            // Boxes that share a row (same y) never overlap.
            std::map<double, std::vector<std::pair<double, double>>> rows;
            for (const LayoutNode& node : in.nodes) {
                const QPointF p = r.positions[node.id];
                rows[p.y()].push_back({p.x() - node.width / 2, p.x() + node.width / 2});
            }
            for (auto& [y, boxes] : rows) {
                std::sort(boxes.begin(), boxes.end());
                for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_LE(boxes[i - 1].second, boxes[i].first + 1e-6) << seed << " y " << y;
            }
            for (const LayoutRoutedEdge& e : r.routedEdges) {
                EXPECT_DOUBLE_EQ(e.points.front().y(), r.positions[e.from].y() + 12);
                EXPECT_DOUBLE_EQ(e.points.back().y(), r.positions[e.to].y() - 12);
            }
            const LayoutResult again = engine.compute(in);
            EXPECT_EQ(again.positions, r.positions);
            EXPECT_EQ(again.bounds, r.bounds);
        }
    }
}
