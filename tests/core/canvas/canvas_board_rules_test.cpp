#include "core/canvas/canvas_board_rules.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
CanvasNode node(const QString& id, double x, double y, double w, double h, const QString& type = "text") {
    CanvasNode n;
    n.id = id;
    n.type = type;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

CanvasNode group(const QString& id, double x, double y, double w, double h, QStringList children) {
    CanvasNode n = node(id, x, y, w, h, "group");
    n.children = children;
    return n;
}

// G1 holds G2 and a; G2 holds b; G3 is empty; c belongs to no group.
CanvasData groupsBoard() {
    CanvasData d;
    d.nodes = {group("G1", 0, 0, 1000, 1000, {"G2", "a"}),
               group("G2", 100, 100, 400, 400, {"b"}),
               node("b", 150, 150, 50, 50),
               node("a", 600, 600, 50, 50),
               node("c", 2000, 2000, 50, 50),
               group("G3", 1500, 1500, 800, 800, {})};
    d.nodes[0].label = "zeta";
    return d;
}

QStringList childrenOf(const CanvasData& d, const QString& id) {
    return d.nodeById(id)->children.value_or(QStringList());
}
}  // namespace

TEST(CanvasBoardRulesTest, NearestSideTiesGoToTheLaterSide) {
    const QRectF r(0, 0, 100, 50);
    const std::pair<QPointF, ConnectionSide> cases[] = {
        {{0, 0}, ConnectionSide::left},     {{100, 0}, ConnectionSide::right}, {{0, 50}, ConnectionSide::left},
        {{100, 50}, ConnectionSide::right}, {{50, -3}, ConnectionSide::top},   {{50, 49}, ConnectionSide::bottom},
        {{50, 25}, ConnectionSide::bottom},  // top and bottom tie
    };
    for (const auto& [p, side] : cases) EXPECT_EQ(nearestSide(r, p), side) << p.x() << "," << p.y();
}

TEST(CanvasBoardRulesTest, EdgeTargetSearch) {
    CanvasData d;
    d.nodes = {node("src", -500, 0, 100, 100), group("outer", 0, 0, 400, 400, {}), group("inner", 50, 50, 100, 100, {}),
               node("card", 200, 200, 100, 50)};
    // A text node inside a group wins over the group.
    auto t = findEdgeTarget(d, "src", QPointF(250, 210), kEdgeTargetMarginDropping);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nodeId, "card");
    EXPECT_EQ(t->side, ConnectionSide::top);
    // Covered by two nested groups only: the smaller.
    t = findEdgeTarget(d, "src", QPointF(60, 60), kEdgeTargetMarginDropping);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nodeId, "inner");
    // 20 units right of the card: inside the drawing margin, outside the drop margin.
    d.nodes.removeAt(1);
    t = findEdgeTarget(d, "src", QPointF(320, 225), kEdgeTargetMarginDrawing);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nodeId, "card");
    EXPECT_EQ(t->side, ConnectionSide::right);
    EXPECT_FALSE(findEdgeTarget(d, "src", QPointF(320, 225), kEdgeTargetMarginDropping));
    // The source is never its own target.
    EXPECT_FALSE(findEdgeTarget(d, "src", QPointF(-450, 50), kEdgeTargetMarginDrawing));
}

TEST(CanvasBoardRulesTest, NewCardSitsBesideTheDropPoint) {
    const QPointF q(500, 300);
    const QSizeF s(140, 44);
    EXPECT_EQ(newNodeTopLeft(q, ConnectionSide::right, s), QPointF(512, 278));
    EXPECT_EQ(newNodeTopLeft(q, ConnectionSide::left, s), QPointF(348, 278));
    EXPECT_EQ(newNodeTopLeft(q, ConnectionSide::top, s), QPointF(430, 244));
    EXPECT_EQ(newNodeTopLeft(q, ConnectionSide::bottom, s), QPointF(430, 312));
}

TEST(CanvasBoardRulesTest, NoteReferenceExpansion) {
    EXPECT_DOUBLE_EQ(expandedNoteRefHeight(60), 200);
    EXPECT_DOUBLE_EQ(expandedNoteRefHeight(100), 250);
    EXPECT_DOUBLE_EQ(expandedNoteRefHeight(200), 400);
}

TEST(CanvasBoardRulesTest, ConnectionPointsOfCandidatesInOrder) {
    CanvasData d;
    d.nodes = {node("a", 0, 0, 100, 100), node("b", 100, 0, 100, 100)};
    d.nodes[0].shape = d.nodes[1].shape = QStringLiteral("rect");
    // (100, 50) is a's right point and b's left point: the first candidate wins.
    auto hit = hitConnectionPoint(d, {"b", "a"}, QPointF(100, 50));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->nodeId, "b");
    EXPECT_EQ(hit->side, ConnectionSide::left);
    hit = hitConnectionPoint(d, {"missing", "a"}, QPointF(50, 12));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->side, ConnectionSide::top);
    EXPECT_FALSE(hitConnectionPoint(d, {"a"}, QPointF(50, 12.5)));
}

TEST(CanvasBoardRulesTest, ParentsDescendantsAndTheDraggedSet) {
    CanvasData d = groupsBoard();
    EXPECT_EQ(findParentGroupId(d, "b"), "G2");
    EXPECT_EQ(findParentGroupId(d, "G2"), "G1");
    EXPECT_FALSE(findParentGroupId(d, "c"));
    QSet<QString> desc;
    collectGroupDescendants(d, "G1", desc);
    EXPECT_EQ(desc, (QSet<QString>{"G2", "a", "b"}));
    // A member that is also selected is in the dragged set once.
    EXPECT_EQ(draggedNodeSet(d, {"G1", "b"}), (QSet<QString>{"G1", "G2", "a", "b"}));
    // A membership cycle ends.
    d.nodeById("G2")->children->append("G1");
    QSet<QString> cyc;
    collectGroupDescendants(d, "G1", cyc);
    EXPECT_EQ(cyc, (QSet<QString>{"G1", "G2", "a", "b"}));
}

TEST(CanvasBoardRulesTest, GroupDropTarget) {
    CanvasData d = groupsBoard();
    EXPECT_EQ(groupDropTarget(d, "c", {"c"}), "G3");
    EXPECT_FALSE(groupDropTarget(d, "c", {"c", "G3"}));  // selected groups take nothing
    EXPECT_FALSE(groupDropTarget(d, "b", {"b"}));        // already in the smallest group there
    d.nodeById("a")->x = 200;
    d.nodeById("a")->y = 200;
    EXPECT_EQ(groupDropTarget(d, "a", {"a"}), "G2");
    EXPECT_FALSE(groupDropTarget(d, "missing", {}));
}

TEST(CanvasBoardRulesTest, MembershipOnDrop) {
    CanvasData d = groupsBoard();
    EXPECT_TRUE(applyGroupMembershipOnDrop(d, {"c"}));  // c was dropped inside G3
    EXPECT_EQ(childrenOf(d, "G3"), QStringList{"c"});

    d.nodeById("b")->x = 5000;  // out of every group
    EXPECT_TRUE(applyGroupMembershipOnDrop(d, {"b"}));
    EXPECT_EQ(childrenOf(d, "G2"), QStringList{});

    d = groupsBoard();
    d.nodeById("a")->x = 200;  // into G2, out of G1
    d.nodeById("a")->y = 200;
    EXPECT_TRUE(applyGroupMembershipOnDrop(d, {"a"}));
    EXPECT_EQ(childrenOf(d, "G1"), QStringList{"G2"});
    EXPECT_EQ(childrenOf(d, "G2"), (QStringList{"b", "a"}));

    // A group dropped over its own member never joins it (that would be a cycle).
    d = groupsBoard();
    d.nodeById("G2")->x = 300;  // G2 now holds G1's centre (500, 500)
    d.nodeById("G2")->y = 300;
    EXPECT_FALSE(groupDropTarget(d, "G1", {"G1"}));
    EXPECT_FALSE(applyGroupMembershipOnDrop(d, {"G1"}));
    EXPECT_EQ(childrenOf(d, "G2"), QStringList{"b"});

    // A group dragged with its member: the member keeps its group even outside it.
    d = groupsBoard();
    d.nodeById("b")->x = 5000;
    EXPECT_FALSE(applyGroupMembershipOnDrop(d, {"G2", "b"}));
    EXPECT_EQ(childrenOf(d, "G2"), QStringList{"b"});
}

TEST(CanvasBoardRulesTest, MenuMembershipOperations) {
    CanvasData d = groupsBoard();
    const QList<GroupTarget> forB = eligibleGroupTargets(d, "b");
    ASSERT_EQ(forB.size(), 2);
    EXPECT_EQ(forB[0].id, "G3");  // no label: its id, compared in lower case
    EXPECT_EQ(forB[1].label, "zeta");
    // A group is never offered its own descendants.
    const QList<GroupTarget> forG1 = eligibleGroupTargets(d, "G1");
    ASSERT_EQ(forG1.size(), 1);
    EXPECT_EQ(forG1[0].id, "G3");

    EXPECT_FALSE(addNodesToGroup(d, "a", {"c"}));  // not a group
    EXPECT_TRUE(addNodesToGroup(d, "G3", {"a", "G3", "missing", "a"}));
    EXPECT_EQ(childrenOf(d, "G3"), QStringList{"a"});
    EXPECT_EQ(childrenOf(d, "G1"), QStringList{"G2"});
    EXPECT_FALSE(addNodesToGroup(d, "G3", {"a"}));

    EXPECT_TRUE(removeNodesFromGroup(d, {"b", "c"}));
    EXPECT_EQ(childrenOf(d, "G2"), QStringList{});
    EXPECT_FALSE(removeNodesFromGroup(d, {"c", "missing"}));
}

namespace {
CanvasData edgeBoard() {
    CanvasData d;
    d.nodes = {node("src", 0, 0, 100, 100), node("dst", 300, 0, 100, 100)};
    return d;
}
}  // namespace

TEST(CanvasBoardRulesTest, EdgeDropJoinsTheNodeUnderTheEnd) {
    CanvasData d = edgeBoard();
    d.viewport.defaultEdgeStyle = QStringLiteral("straight");
    BoardIdAllocator ids(d, 100);
    // 10 units left of dst: within the 16-unit drop margin.
    const auto r = completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(290, 50), std::nullopt, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->newNodeId);
    ASSERT_EQ(d.edges.size(), 1);
    const CanvasEdge& e = d.edges[0];
    EXPECT_EQ(e.id, r->edgeId);
    EXPECT_EQ(e.fromNode, "src");
    EXPECT_EQ(e.toNode, "dst");
    EXPECT_EQ(e.fromSide, "right");
    EXPECT_EQ(e.toSide, "left");
    EXPECT_EQ(e.style, "straight");
    // A second edge between the same pair is its own edge.
    ASSERT_TRUE(completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(300, 50), std::nullopt, std::nullopt));
    EXPECT_EQ(d.edges.size(), 2);
    EXPECT_NE(d.edges[0].id, d.edges[1].id);
}

TEST(CanvasBoardRulesTest, EdgeDropOnEmptyCanvasMakesACard) {
    CanvasData d = edgeBoard();
    // Ids an import brought in that a clock-made id would repeat.
    d.nodes.append(node("n_100", 5000, 5000, 10, 10));
    CanvasEdge old;
    old.id = "e_102";
    old.fromNode = old.toNode = "n_100";
    d.edges.append(old);
    BoardIdAllocator ids(d, 100);
    // Within 30 units of the right side's midpoint (100, 50): nothing.
    EXPECT_FALSE(completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(130, 50), std::nullopt, std::nullopt));
    EXPECT_EQ(d.nodes.size(), 3);

    const auto r = completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(150, 200), std::nullopt, "#ff0000");
    ASSERT_TRUE(r && r->newNodeId);
    const CanvasNode* card = d.nodeById(*r->newNodeId);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type, "text");
    EXPECT_EQ(card->bounds(), QRectF(162, 178, 140, 44));
    EXPECT_EQ(card->color, "#ff0000");
    EXPECT_EQ(card->id, "n_101");
    const CanvasEdge& e = d.edges.last();
    EXPECT_EQ(e.id, "e_103");  // the number after the node's is taken
    EXPECT_EQ(e.toNode, card->id);
    EXPECT_EQ(e.toSide, connectionSideName(autoSide(card->bounds(), QRectF(0, 0, 100, 100))));

    // The last resized size is used for the card.
    const auto sized = completeEdgeDrop(d, ids, "src", ConnectionSide::bottom, QPointF(50, 300), QSizeF(200, 100), {});
    ASSERT_TRUE(sized && sized->newNodeId);
    EXPECT_EQ(d.nodeById(*sized->newNodeId)->bounds(), QRectF(-50, 312, 200, 100));
}

TEST(CanvasBoardRulesTest, EdgeDropRefusedWhenFullOrSourceGone) {
    CanvasData d = edgeBoard();
    for (int i = d.nodes.size(); i < kCanvasNodeLimit; ++i)
        d.nodes.append(node(QString("f%1").arg(i), 9000 + i * 20, 9000, 10, 10));
    BoardIdAllocator ids(d, 1);
    EXPECT_FALSE(completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(150, 200), std::nullopt, std::nullopt));
    EXPECT_EQ(d.nodes.size(), kCanvasNodeLimit);
    EXPECT_TRUE(d.edges.isEmpty());
    // A full board still takes edges between its nodes.
    EXPECT_TRUE(completeEdgeDrop(d, ids, "src", ConnectionSide::right, QPointF(300, 50), std::nullopt, std::nullopt));
    EXPECT_FALSE(completeEdgeDrop(d, ids, "gone", ConnectionSide::right, QPointF(300, 50), std::nullopt, std::nullopt));
}

TEST(CanvasBoardRulesTest, SnapShiftsTheMovedSetTogether) {
    CanvasData d = groupsBoard();
    d.nodeById("G2")->x = 110;  // its corner snaps to (120, 96): every moved node shifts by (10, -4)
    d.nodeById("b")->x = 163;
    snapMovedSet(d, "G2", draggedNodeSet(d, {"G2"}));
    EXPECT_EQ(d.nodeById("G2")->bounds().topLeft(), QPointF(120, 96));
    EXPECT_EQ(d.nodeById("b")->bounds().topLeft(), QPointF(173, 146));
    EXPECT_EQ(d.nodeById("a")->bounds().topLeft(), QPointF(600, 600));  // not moved
}
