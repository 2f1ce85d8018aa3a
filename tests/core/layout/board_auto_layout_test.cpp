#include "core/layout/board_auto_layout.h"

#include "config/s.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

CanvasNode node(const QString& id, double x, double y, double w = 100, double h = 40) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

CanvasNode group(const QString& id, const QStringList& members) {
    CanvasNode g = node(id, -500, -500, 50, 50);
    g.type = QStringLiteral("group");
    g.children = members;
    return g;
}

CanvasEdge edge(const QString& id, const QString& from, const QString& to, std::optional<QString> style = {}) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    e.style = style;
    return e;
}

QString snapshot(const CanvasData& d) { return json::write(d.toJson()); }

}  // namespace

TEST(BoardAutoLayoutTest, Modes) {
    const std::vector<std::pair<QString, LayoutAlgorithm>> cases = {
        {"auto", LayoutAlgorithm::autoSelect},     {"tree", LayoutAlgorithm::tree},
        {"tree-tb", LayoutAlgorithm::tree},        {"tree-lr", LayoutAlgorithm::treeHorizontal},
        {"layered", LayoutAlgorithm::layered},     {"force", LayoutAlgorithm::forceDirected},
        {"spiral", LayoutAlgorithm::autoSelect},
    };
    for (const auto& [mode, algorithm] : cases) EXPECT_EQ(BoardAutoLayout::algorithmForMode(mode), algorithm);
    ScopedLocalization zh("zh_CN");
    EXPECT_EQ(BoardAutoLayout::appliedMessage(LayoutAlgorithm::layered),
              QString::fromUtf8("已应用分层布局（按 Ctrl+Z 可撤销）"));
}

TEST(BoardAutoLayoutTest, NothingToLayOut) {
    CanvasData one;
    one.nodes = {node("a", 0, 0)};
    EXPECT_FALSE(BoardAutoLayout::run(one, LayoutAlgorithm::autoSelect).changed);

    CanvasData grouped;
    grouped.nodes = {group("g", {"a", "b"}), node("a", 0, 0), node("b", 300, 0)};
    grouped.edges = {edge("e", "a", "b")};
    grouped.edges[0].waypoints = QList<QPointF>{{1, 1}};
    const QString before = snapshot(grouped);
    EXPECT_FALSE(BoardAutoLayout::run(grouped, LayoutAlgorithm::autoSelect).changed);
    EXPECT_EQ(snapshot(grouped), before);
}

TEST(BoardAutoLayoutTest, GroupsMoveWithMembersAndEmptyGroupsStay) {
    CanvasData d;
    d.nodes = {group("g", {"a", "b", "inner"}), group("empty", {}), group("inner", {"zz"}), node("a", 10, 10),
               node("b", 200, 80), node("c", 900, 900)};
    d.edges = {edge("e1", "a", "c"), edge("e2", "b", "c"), edge("e3", "a", "b")};
    const CanvasNode emptyBefore = d.nodes[1];
    const CanvasNode innerBefore = d.nodes[2];
    const auto outcome = BoardAutoLayout::run(d, LayoutAlgorithm::tree);
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.layoutNodeCount, 2);  // the group g and the free node c
    const CanvasNode& g = *d.nodeById("g");
    const CanvasNode& a = *d.nodeById("a");
    const CanvasNode& b = *d.nodeById("b");
    EXPECT_EQ(g.x, a.x - 20);
    EXPECT_EQ(g.y, a.y - 20);
    EXPECT_EQ(g.width, 290 + 40);
    EXPECT_EQ(g.height, 110 + 40);
    EXPECT_EQ(b.x - a.x, 190);
    EXPECT_EQ(b.y - a.y, 70);
    EXPECT_EQ(*d.nodeById("empty"), emptyBefore);
    // A member that is itself a group is not refitted by its own (memberless) box.
    EXPECT_EQ(d.nodeById("inner")->width, innerBefore.width);
    // Tree: g on top, c below; both lifted edges leave g's members at the bottom.
    EXPECT_LT(g.y, d.nodeById("c")->y);
    EXPECT_EQ(d.edges[0].fromSide, "bottom");
    EXPECT_EQ(d.edges[0].toSide, "top");
    // The edge inside the group still gets sides.
    EXPECT_TRUE(d.edges[2].fromSide.has_value());
}

TEST(BoardAutoLayoutTest, WaypointsResetAndLongEdgesRouted) {
    CanvasData d;
    d.nodes = {node("a", 0, 0), node("b", 0, 0), node("c", 0, 0)};
    d.edges = {edge("ab", "a", "b", "straight"), edge("bc", "b", "c", "straight"), edge("ac", "a", "c", "straight"),
               edge("ac2", "a", "c", "straight")};
    for (auto& e : d.edges) e.waypoints = QList<QPointF>{{-999, -999}};
    BoardAutoLayout::run(d, LayoutAlgorithm::layered);
    EXPECT_FALSE(d.edges[0].waypoints);
    EXPECT_FALSE(d.edges[1].waypoints);
    // The long edge a -> c is split once; both parallel board edges share its point
    // (or a detour that replaced it, the same for both).
    ASSERT_TRUE(d.edges[2].waypoints);
    EXPECT_EQ(d.edges[2].waypoints, d.edges[3].waypoints);
    for (const QPointF& p : *d.edges[2].waypoints) EXPECT_NE(p, QPointF(-999, -999));
}

TEST(BoardAutoLayoutTest, SidesForTreeAndForce) {
    CanvasData d;
    d.nodes = {node("up", 0, 0), node("down", 0, 300), node("left", -400, 0), node("right", 400, 0)};
    d.edges = {edge("e1", "down", "up"), edge("e2", "left", "right"), edge("e3", "up", "down")};
    BoardAutoLayout::assignEdgeSides(d.edges, BoardAutoLayout::nodesById(d), LayoutAlgorithm::tree);
    EXPECT_EQ(d.edges[0].fromSide, "top");
    EXPECT_EQ(d.edges[0].toSide, "bottom");
    EXPECT_EQ(d.edges[1].fromSide, "right");  // same row: facing sides
    EXPECT_EQ(d.edges[1].toSide, "left");
    EXPECT_EQ(d.edges[2].fromSide, "bottom");

    // Side by side with different heights (as group members keep them): facing sides too; a
    // node entirely below the other, even by one unit, keeps the vertical sides.
    CanvasData g;
    g.nodes = {node("a", 0, 0, 140, 60), node("b", 200, 0, 140, 70), node("c", 200, 61, 140, 40)};
    g.edges = {edge("ab", "a", "b"), edge("ac", "a", "c")};
    BoardAutoLayout::assignEdgeSides(g.edges, BoardAutoLayout::nodesById(g), LayoutAlgorithm::layered);
    EXPECT_EQ(g.edges[0].fromSide, "right");
    EXPECT_EQ(g.edges[0].toSide, "left");
    EXPECT_EQ(g.edges[1].fromSide, "bottom");
    EXPECT_EQ(g.edges[1].toSide, "top");

    // Force: three edges leave the hub's right side; the two highest stay, the third moves.
    CanvasData f;
    f.nodes = {node("hub", 0, 0), node("r1", 400, -60), node("r2", 400, 0), node("r3", 400, 60)};
    f.edges = {edge("e3", "hub", "r3"), edge("e1", "hub", "r1"), edge("e2", "hub", "r2")};
    BoardAutoLayout::assignEdgeSides(f.edges, BoardAutoLayout::nodesById(f), LayoutAlgorithm::forceDirected);
    EXPECT_EQ(f.edges[1].fromSide, "right");
    EXPECT_EQ(f.edges[2].fromSide, "right");
    EXPECT_EQ(f.edges[0].fromSide, "bottom");  // second best towards r3
    EXPECT_EQ(f.edges[0].toSide, "left");

    // Facing side is measured in half-sizes: a wide node attaches on top and bottom.
    const CanvasNode wide = node("w", 0, 0, 400, 40);
    EXPECT_EQ(BoardAutoLayout::facingSide(wide, node("o", 200, 100)), "bottom");
    EXPECT_EQ(BoardAutoLayout::secondBestSide(wide, node("o", 200, 100), "bottom"), "right");
}

TEST(BoardAutoLayoutTest, ParallelBezierEdgesSpread) {
    CanvasData d;
    d.nodes = {node("a", 0, 0), node("b", 400, 0)};
    d.edges = {edge("e1", "a", "b"), edge("e2", "b", "a"), edge("e3", "a", "b")};
    BoardAutoLayout::separateParallelBezierEdges(d.edges, BoardAutoLayout::nodesById(d), std::nullopt);
    // Sorted by from id then to id: e1 (a->b), e3 (a->b), e2 (b->a); normal of a->b is (0, 1).
    EXPECT_EQ(d.edges[0].waypoints, QList<QPointF>{QPointF(250, 2)});
    EXPECT_EQ(d.edges[2].waypoints, QList<QPointF>{QPointF(250, 20)});
    EXPECT_EQ(d.edges[1].waypoints, QList<QPointF>{QPointF(250, 38)});

    CanvasData same;
    same.nodes = {node("a", 0, 0), node("b", 0, 0)};
    same.edges = {edge("e1", "a", "b"), edge("e2", "a", "b")};
    BoardAutoLayout::separateParallelBezierEdges(same.edges, BoardAutoLayout::nodesById(same), std::nullopt);
    EXPECT_FALSE(same.edges[0].waypoints);
}

TEST(BoardAutoLayoutTest, RoutingAroundNodes) {
    CanvasData d;
    d.nodes = {node("a", 0, 0), node("b", 600, 0), node("block", 250, -30, 100, 100)};
    d.edges = {edge("s", "a", "b", "straight"), edge("c", "a", "b", "bezier")};
    d.edges[0].fromSide = "right";
    d.edges[0].toSide = "left";
    d.edges[1].fromSide = "right";
    d.edges[1].toSide = "left";
    BoardAutoLayout::routeOrRefineEdges(d.edges, BoardAutoLayout::nodesById(d), std::nullopt);
    ASSERT_TRUE(d.edges[0].waypoints);
    EXPECT_GE(d.edges[0].waypoints->size(), 1);
    ASSERT_TRUE(d.edges[1].waypoints);
    EXPECT_EQ(d.edges[1].waypoints->size(), 1);  // one bend point for a curve

    // No detour possible (the target is walled in): the old waypoints go.
    CanvasData walled;
    walled.nodes = {node("a", 0, 0), node("b", 600, 0), node("top", 500, -150, 300, 60), node("bottom", 500, 130, 300, 60),
                    node("left", 500, -150, 60, 340), node("right", 740, -150, 60, 340)};
    walled.edges = {edge("s", "a", "b", "straight")};
    walled.edges[0].waypoints = QList<QPointF>{{300, 20}};
    BoardAutoLayout::routeOrRefineEdges(walled.edges, BoardAutoLayout::nodesById(walled), std::nullopt);
    EXPECT_FALSE(walled.edges[0].waypoints);

    // A curve passing an unrelated node at less than 8 units counts as crossing it.
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(200, 0);
    EXPECT_TRUE(BoardAutoLayout::pathCrossesAnyRect(line, {QRectF(90, 5, 20, 20).adjusted(-8, -8, 8, 8)}));
    EXPECT_FALSE(BoardAutoLayout::pathCrossesAnyRect(line, {QRectF(90, 9, 20, 20).adjusted(-8, -8, 8, 8)}));
    EXPECT_EQ(BoardAutoLayout::polylineArcMidpoint({{0, 0}, {10, 0}, {10, 10}}), QPointF(10, 0));
    EXPECT_EQ(BoardAutoLayout::polylineArcMidpoint({}), QPointF(0, 0));
}

TEST(BoardAutoLayoutTest, LargeBoardsSkipRefinementAndShowNotice) {
    auto board = [](int count) {
        CanvasData d;
        for (int i = 0; i < count; ++i) d.nodes.push_back(node(QString("n%1").arg(i), i * 10, 0));
        for (int i = 1; i < count; ++i) d.edges.push_back(edge(QString("e%1").arg(i), "n0", QString("n%1").arg(i), "straight"));
        return d;
    };
    CanvasData big = board(201);
    big.edges[5].waypoints = QList<QPointF>{{1, 2}};
    const auto outcome = BoardAutoLayout::run(big, LayoutAlgorithm::tree);
    EXPECT_FALSE(outcome.manyNodesNotice);
    EXPECT_EQ(outcome.applied, LayoutAlgorithm::tree);
    for (const auto& e : big.edges) {
        EXPECT_FALSE(e.waypoints);  // no routing ran to add any
        EXPECT_TRUE(e.fromSide.has_value());
    }
    CanvasData huge = board(501);
    EXPECT_TRUE(BoardAutoLayout::run(huge, LayoutAlgorithm::tree).manyNodesNotice);

    // Few nodes but more than 1,000 edges: no detours are sought either.
    CanvasData dense = board(40);
    for (int k = 0; dense.edges.size() <= 1000; ++k)
        dense.edges.push_back(edge(QString("d%1").arg(k), QString("n%1").arg(k % 40), QString("n%1").arg((k * 7 + 3) % 40), "straight"));
    BoardAutoLayout::run(dense, LayoutAlgorithm::forceDirected);
    for (const auto& e : dense.edges) EXPECT_FALSE(e.waypoints);
    // One edge fewer than the limit, and the same board gets its detours.
    dense.edges.removeLast();
    dense.edges.removeLast();
    BoardAutoLayout::run(dense, LayoutAlgorithm::forceDirected);
    EXPECT_TRUE(std::any_of(dense.edges.begin(), dense.edges.end(), [](const CanvasEdge& e) { return e.waypoints.has_value(); }));
}

TEST(BoardAutoLayoutTest, BoardsAtTheBoundsStayOnTheBoard) {
    // A stored board at the edge of what reading allows: boxes as large as the plane, far
    // corners, empty boxes on one spot, a group round the largest members. Every engine leaves
    // finite positions within the bounds, and the board reads back as it was laid out.
    const char* text =
        R"({"nodes":[{"id":"big","x":-1e300,"y":-1e300,"width":1e300,"height":1e300},)"
        R"({"id":"corner","x":1e300,"y":1e300,"width":1e300,"height":1e300},)"
        R"({"id":"a","width":0,"height":0},{"id":"b","width":0,"height":0},)"
        R"({"id":"m1","x":-1e7,"y":0,"width":2e7,"height":10},{"id":"m2","x":1e7,"y":5,"width":2e7,"height":2e7},)"
        R"({"id":"g","type":"group","children":["m1","m2"]}],)"
        R"("edges":[{"id":"e1","from":"big","to":"corner","style":"orthogonal"},{"id":"e2","from":"a","to":"b"},)"
        R"({"id":"e3","from":"b","to":"m1","style":"straight"},{"id":"e4","from":"corner","to":"g"},)"
        R"({"id":"e5","from":"a","to":"big","waypoints":[[1e300,1e300]]},{"id":"e6","from":"a","to":"big"}]})";
    for (LayoutAlgorithm algorithm : {LayoutAlgorithm::autoSelect, LayoutAlgorithm::tree, LayoutAlgorithm::treeHorizontal,
                                      LayoutAlgorithm::layered, LayoutAlgorithm::forceDirected}) {
        SCOPED_TRACE(layoutAlgorithmName(algorithm).toStdString());
        CanvasData board = CanvasData::fromJson(json::parseObject(QString::fromUtf8(text)));
        ASSERT_TRUE(BoardAutoLayout::run(board, algorithm).changed);
        for (const CanvasNode& n : board.nodes) {
            EXPECT_LE(std::fabs(n.x), kCanvasMaxCoordinate) << n.id.toStdString();
            EXPECT_LE(std::fabs(n.y), kCanvasMaxCoordinate) << n.id.toStdString();
            EXPECT_TRUE(n.width >= 0 && n.width <= kCanvasMaxSize && n.height >= 0 && n.height <= kCanvasMaxSize);
        }
        for (const CanvasEdge& e : board.edges)
            for (const QPointF& p : e.waypoints.value_or(QList<QPointF>{}))
                EXPECT_TRUE(std::fabs(p.x()) <= kCanvasMaxCoordinate && std::fabs(p.y()) <= kCanvasMaxCoordinate);
        // Read back, every number is the same (to the last bit the JSON reader may round off).
        const CanvasData again = CanvasData::fromJson(json::parseObject(snapshot(board)));
        ASSERT_EQ(again.nodes.size(), board.nodes.size());
        for (qsizetype i = 0; i < board.nodes.size(); ++i) {
            EXPECT_DOUBLE_EQ(again.nodes[i].x, board.nodes[i].x);
            EXPECT_DOUBLE_EQ(again.nodes[i].y, board.nodes[i].y);
            EXPECT_DOUBLE_EQ(again.nodes[i].width, board.nodes[i].width);
            EXPECT_DOUBLE_EQ(again.nodes[i].height, board.nodes[i].height);
        }
        for (qsizetype i = 0; i < board.edges.size(); ++i) {
            const QList<QPointF> before = board.edges[i].waypoints.value_or(QList<QPointF>{});
            const QList<QPointF> after = again.edges[i].waypoints.value_or(QList<QPointF>{});
            ASSERT_EQ(after.size(), before.size());
            for (qsizetype k = 0; k < before.size(); ++k) {
                EXPECT_DOUBLE_EQ(after[k].x(), before[k].x());
                EXPECT_DOUBLE_EQ(after[k].y(), before[k].y());
            }
        }
    }
}

TEST(BoardAutoLayoutTest, ConnectDisconnectedComponents) {
    CanvasData d;
    d.nodes = {node("a", 0, 0), node("b", 0, 0), node("c", 0, 0), node("d", 0, 0), node("e", 0, 0)};
    d.edges = {edge("x", "a", "b"), edge("y", "d", "c")};
    EXPECT_EQ(BoardAutoLayout::connectDisconnectedComponents(d, {"a", "b", "c", "d", "e"}, 5000), 2);
    ASSERT_EQ(d.edges.size(), 4);
    EXPECT_EQ(d.edges[2].id, "e_5000");
    EXPECT_EQ(d.edges[2].fromNode, "a");
    EXPECT_EQ(d.edges[2].toNode, "c");
    EXPECT_EQ(d.edges[3].id, "e_5001");
    EXPECT_EQ(d.edges[3].toNode, "e");
    EXPECT_FALSE(d.edges[3].style);
    EXPECT_EQ(BoardAutoLayout::connectDisconnectedComponents(d, {"a", "b", "c", "d", "e"}, 9000), 0);
}
