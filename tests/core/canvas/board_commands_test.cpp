#include "core/canvas/board_commands.h"

#include <gtest/gtest.h>

using namespace skerrow;
using A = CanvasMenuAction;

namespace {
CanvasNode node(const QString& id, double x, double y, double w = 100, double h = 50) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}
CanvasEdge edge(const QString& id, const QString& from, const QString& to) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    return e;
}
CanvasData board(std::initializer_list<CanvasNode> nodes, std::initializer_list<CanvasEdge> edges = {}) {
    CanvasData d;
    d.nodes = nodes;
    d.edges = edges;
    return d;
}
}  // namespace

TEST(BoardCommandsTest, TargetsAreTheSelectionOnlyWhenItHoldsTheNodeAndMore) {
    BoardSelection s;
    s.nodes = {"a", "b", "c"};
    EXPECT_EQ(batchTargets(s, "b"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(batchTargets(s, "d"), QStringList{"d"});
    s.nodes = {"a"};
    EXPECT_EQ(batchTargets(s, "a"), QStringList{"a"});

    // Right-clicking an unselected node while three are selected changes it alone.
    CanvasData d = board({node("a", 0, 0), node("b", 0, 0), node("c", 0, 0), node("d", 0, 0)});
    s.nodes = {"a", "b", "c"};
    applyNodeShape(d, batchTargets(s, "d"), A::shapeDiamond);
    EXPECT_EQ(d.nodes[3].shape, "diamond");
    EXPECT_FALSE(d.nodes[0].shape);
    applyNodeShape(d, batchTargets(s, "b"), A::shapeHexagon);
    for (int i : {0, 1, 2}) EXPECT_EQ(d.nodes[i].shape, "hexagon");
    EXPECT_EQ(d.nodes[3].shape, "diamond");
    EXPECT_FALSE(applyNodeBorder(d, {"missing"}, A::borderDashed));
}

TEST(BoardCommandsTest, PresetsAndTheLastNodeColour) {
    CanvasData d = board({node("a", 0, 0)});
    d.nodes[0].color = "#FFCDD2";
    d.nodes[0].shape = "circle";
    std::optional<QString> last = QStringLiteral("#BBDEFB");
    applyStylePreset(d, {"a"}, canvasStylePresets()[0], last);
    EXPECT_FALSE(d.nodes[0].color);
    EXPECT_EQ(d.nodes[0].shape, "rounded");
    EXPECT_EQ(d.nodes[0].borderStyle, "solid");
    EXPECT_EQ(last, "#BBDEFB");  // the default preset has no colour
    applyStylePreset(d, {"a"}, canvasStylePresets()[3], last);
    EXPECT_EQ(d.nodes[0].color, "#F0DFC0");
    EXPECT_EQ(d.nodes[0].borderStyle, "dashed");
    EXPECT_EQ(last, "#F0DFC0");
    applyNodeColor(d, {"a"}, std::nullopt);
    EXPECT_FALSE(d.nodes[0].color);
}

TEST(BoardCommandsTest, BadgeKeepsOneGraphemeCluster) {
    const struct {
        QString typed;
        std::optional<QString> badge;
    } cases[] = {
        {"  ⭐  ", "⭐"},
        {"   ", std::nullopt},
        {"🏷️ and a long pasted page of text", "🏷️"},
        {"👍🏽👍", "👍🏽"},  // a modifier stays with its base
        {"abc", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(badgeFromText(c.typed), c.badge) << c.typed.toStdString();
    CanvasData d = board({node("a", 0, 0)});
    applyEmojiBadge(d, {"a"}, QString(5000, QChar('x')));
    EXPECT_EQ(d.nodes[0].emojiBadge, "x");
    applyEmojiBadge(d, {"a"}, std::nullopt);
    EXPECT_FALSE(d.nodes[0].emojiBadge);
}

TEST(BoardCommandsTest, AlignAndDistribute) {
    CanvasData d = board({node("a", 0, 0, 100), node("b", 300, 40, 50)});
    EXPECT_TRUE(alignNodes(d, {"a", "b"}, BoardAlign::right));
    EXPECT_EQ(d.nodes[0].x, 250);
    EXPECT_EQ(d.nodes[1].x, 300);
    d.nodes[0].x = 0;
    alignNodes(d, {"a", "b"}, BoardAlign::centerH);
    EXPECT_DOUBLE_EQ(d.nodes[0].x, 137.5);
    EXPECT_DOUBLE_EQ(d.nodes[1].x, 162.5);
    EXPECT_TRUE(alignNodesByName(d, {"a", "b", "gone"}, "top"));
    EXPECT_EQ(d.nodes[1].y, 0);
    EXPECT_FALSE(alignNodesByName(d, {"a", "b"}, "middle"));
    EXPECT_FALSE(alignNodes(d, {"a", "gone"}, BoardAlign::left));  // one real node: nothing

    CanvasData e = board({node("a", 0, 0, 100), node("b", 10, 0, 50), node("c", 200, 0, 100)});
    EXPECT_FALSE(distributeNodes(e, {"a", "b"}, true));
    EXPECT_EQ(e.nodes[1].x, 10);
    EXPECT_TRUE(distributeNodes(e, {"c", "a", "b"}, true));
    EXPECT_EQ(e.nodes[0].x, 0);
    EXPECT_EQ(e.nodes[1].x, 125);
    EXPECT_EQ(e.nodes[2].x, 200);
    EXPECT_EQ(e.nodes[1].width, 50);
}

TEST(BoardCommandsTest, CollapseSkipsGroupsAndRestoresHeights) {
    CanvasData d = board({node("a", 0, 0, 100, 80), node("b", 0, 0, 100, 90), node("g", 0, 0, 300, 300)});
    d.nodes[2].type = "group";
    d.nodes[1].collapsed = true;
    d.nodes[1].height = 36;  // collapsed without a remembered height
    EXPECT_TRUE(anyCollapsed(d, {"a", "b"}));
    EXPECT_TRUE(setNodesCollapsed(d, {"a", "b", "g"}, true));
    EXPECT_EQ(d.nodes[0].height, 36);
    EXPECT_EQ(d.nodes[0].expandedHeight, 80);
    EXPECT_EQ(d.nodes[2].height, 300);
    EXPECT_FALSE(d.nodes[2].collapsed);
    EXPECT_TRUE(setNodesCollapsed(d, {"a", "b", "g"}, false));
    EXPECT_EQ(d.nodes[0].height, 80);
    EXPECT_FALSE(d.nodes[0].expandedHeight);
    EXPECT_EQ(d.nodes[1].height, 120);
    EXPECT_FALSE(setNodesCollapsed(d, {"a"}, false));
}

TEST(BoardCommandsTest, EdgeSettersReversalAndLabels) {
    CanvasData d = board({node("a", 0, 0), node("b", 300, 0)}, {edge("e", "a", "b")});
    CanvasEdge& e = d.edges[0];
    e.fromSide = "right";
    e.waypoints = QList<QPointF>{{1, 1}, {2, 2}, {3, 3}};
    e.label = "why";
    e.style = "straight";
    EXPECT_TRUE(toggleEdgeDashed(d, "e"));
    EXPECT_EQ(d.edges[0].dashed, true);
    toggleEdgeDashed(d, "e");
    EXPECT_FALSE(d.edges[0].dashed.has_value());  // unset, not false
    toggleEdgeDashed(d, "e");
    setEdgeStrokeWidth(d, "e", 3);
    EXPECT_TRUE(reverseEdge(d, "e"));
    const CanvasEdge& r = d.edges[0];
    EXPECT_EQ(r.fromNode, "b");
    EXPECT_EQ(r.toNode, "a");
    EXPECT_FALSE(r.fromSide);
    EXPECT_EQ(r.toSide, "right");
    EXPECT_EQ(r.waypoints, (QList<QPointF>{{3, 3}, {2, 2}, {1, 1}}));
    EXPECT_EQ(r.label, "why");
    EXPECT_EQ(r.style, "straight");
    EXPECT_EQ(r.strokeWidth, 3);
    EXPECT_TRUE(setEdgeLabel(d, "e", "new"));
    EXPECT_EQ(d.edges[0].dashed, true);
    EXPECT_EQ(d.edges[0].waypoints->size(), 3);
    setEdgeLabel(d, "e", "");
    EXPECT_FALSE(d.edges[0].label);
    EXPECT_FALSE(setEdgeArrowMode(d, "gone", "both"));

    d.nodes.append(node("g", 0, 0));
    d.nodes.last().type = "group";
    setGroupLabel(d, "g", "");
    EXPECT_EQ(d.nodes.last().label, "");
}

TEST(BoardCommandsTest, DefaultEdgeStyle) {
    CanvasData d = board({node("a", 0, 0), node("b", 300, 0)}, {edge("e", "a", "b"), edge("f", "b", "a")});
    EXPECT_EQ(defaultEdgeStyle(d), "bezier");
    setDefaultEdgeStyle(d, "orthogonal");
    EXPECT_EQ(defaultEdgeStyle(d), "orthogonal");
    EXPECT_EQ(edgesWithCustomStyleCount(d), 0);
    EXPECT_EQ(applyDefaultEdgeStyleToAll(d), 0);
    setEdgeStyle(d, "e", "orthogonal");  // equal to the default, still its own
    d.edges[1].style = "bracket";
    d.edges[1].color = "#757575";
    EXPECT_EQ(edgesWithCustomStyleCount(d), 2);
    EXPECT_EQ(applyDefaultEdgeStyleToAll(d), 2);
    EXPECT_FALSE(d.edges[1].style);
    EXPECT_EQ(d.edges[1].color, "#757575");
}

TEST(BoardCommandsTest, CopyTakesNodesAndTheEdgesBetweenThem) {
    CanvasData d = board({node("a", 0, 0), node("b", 300, 0), node("c", 600, 0)},
                         {edge("ab", "a", "b"), edge("bc", "b", "c")});
    BoardSelection s;
    BoardClipboard clip;
    s.edges = {"ab"};
    EXPECT_FALSE(copySelected(d, s, clip));  // edges alone are never copied
    EXPECT_FALSE(clip.nodes);
    EXPECT_EQ(cutSelected(d, s, clip).board, true);
    EXPECT_EQ(d.edges.size(), 1);
    EXPECT_FALSE(clip.nodes);

    s.nodes = {"b", "c"};
    EXPECT_TRUE(copySelected(d, s, clip));
    ASSERT_EQ(clip.nodes->size(), 2);
    ASSERT_EQ(clip.edges.size(), 1);
    EXPECT_EQ(clip.edges[0].id, "bc");
}

TEST(BoardCommandsTest, PastedIdsNeverEqualIdsOnTheBoard) {
    // Ids on the board that the clock would make next: a pasted node must not share them.
    const qint64 now = 1'000'000;
    CanvasData d = board({node("n_1000000", 0, 0), node("n_1000001", 300, 0), node("e_1000002", 0, 0)},
                         {edge("e_1000003", "n_1000000", "n_1000001")});
    d.edges[0].fromSide = "right";
    d.edges[0].arrowMode = "both";
    d.edges[0].waypoints = QList<QPointF>{{5, 5}};
    BoardSelection s;
    s.nodes = {"n_1000000", "n_1000001"};
    BoardClipboard clip;
    copySelected(d, s, clip);
    BoardIdAllocator ids(d, now);
    ASSERT_TRUE(pasteFromClipboard(d, s, clip, ids).board);
    QSet<QString> seen;
    for (const CanvasNode& n : d.nodes) EXPECT_FALSE(seen.contains(n.id)) << n.id.toStdString(), seen.insert(n.id);
    for (const CanvasEdge& e : d.edges) EXPECT_FALSE(seen.contains(e.id)) << e.id.toStdString(), seen.insert(e.id);
    ASSERT_EQ(d.edges.size(), 2);
    const CanvasEdge& pasted = d.edges[1];
    EXPECT_EQ(pasted.fromNode, d.nodes[3].id);
    EXPECT_EQ(pasted.toNode, d.nodes[4].id);
    EXPECT_EQ(pasted.fromSide, "right");
    EXPECT_EQ(pasted.arrowMode, "both");
    EXPECT_EQ(pasted.waypoints, (QList<QPointF>{{5, 5}}));  // not shifted
    EXPECT_EQ(s.nodes, (QStringList{d.nodes[3].id, d.nodes[4].id}));

    // A second paste lands another 30 further.
    pasteFromClipboard(d, s, clip, ids);
    EXPECT_EQ(d.nodes[5].x, 60);
    EXPECT_EQ(d.nodes[6].y, 60);
}

TEST(BoardCommandsTest, PasteStopsAtTheNodeLimit) {
    CanvasData d;
    for (int i = 0; i < kCanvasNodeLimit - 1; ++i) d.nodes.append(node(QStringLiteral("x%1").arg(i), 0, 0));
    d.nodes.append(node("a", 0, 0));
    d.nodes.append(node("b", 0, 0));
    d.edges = {edge("ab", "a", "b")};
    d.nodes.removeAt(0);  // 200 nodes, then make room for one
    BoardSelection s;
    s.nodes = {"a", "b", "x5"};
    BoardClipboard clip;
    copySelected(d, s, clip);
    BoardIdAllocator ids(d);
    EXPECT_FALSE(pasteFromClipboard(d, s, clip, ids).any());  // full board: not even the selection
    EXPECT_EQ(s.nodes.size(), 3);
    d.nodes.removeAt(0);
    ASSERT_TRUE(pasteFromClipboard(d, s, clip, ids).board);
    EXPECT_EQ(d.nodes.size(), kCanvasNodeLimit);
    EXPECT_EQ(d.edges.size(), 1);  // the edge to the dropped node is not pasted
    EXPECT_EQ(clip.nodes->size(), 1);
    EXPECT_TRUE(clip.edges.isEmpty());
    EXPECT_EQ(s.nodes.size(), 1);
}

TEST(BoardCommandsTest, GroupsPastedWithAndWithoutMembers) {
    CanvasData d = board({node("a", 0, 0), node("b", 200, 100)});
    BoardSelection s;
    s.nodes = {"a"};
    BoardIdAllocator ids(d);
    EXPECT_FALSE(groupSelected(d, s, ids).any());
    s.nodes = {"a", "b"};
    ASSERT_TRUE(groupSelected(d, s, ids).board);
    const CanvasNode g = d.nodes.last();
    EXPECT_EQ(g.type, "group");
    EXPECT_EQ(g.bounds(), QRectF(-20, -20, 340, 190));
    EXPECT_EQ(g.zIndex, -1);
    EXPECT_EQ(g.children, (QStringList{"a", "b"}));
    EXPECT_EQ(s.nodes, QStringList{g.id});

    BoardClipboard clip;
    copySelected(d, s, clip);  // the group alone
    pasteFromClipboard(d, s, clip, ids);
    EXPECT_EQ(d.nodes.last().children, (QStringList{"a", "b"}));

    s.nodes = {g.id, "b"};  // a member selected after its group
    copySelected(d, s, clip);
    pasteFromClipboard(d, s, clip, ids);
    const CanvasNode& pastedGroup = d.nodes[d.nodes.size() - 2];
    const CanvasNode& pastedB = d.nodes.last();
    EXPECT_EQ(pastedGroup.children, (QStringList{"a", pastedB.id}));
}

TEST(BoardCommandsTest, DeleteCleansEdgesAndMemberships) {
    CanvasData d = board({node("a", 0, 0), node("b", 300, 0), node("g", 0, 0)}, {edge("ab", "a", "b")});
    d.nodes[2].type = "group";
    d.nodes[2].children = QStringList{"a", "b"};
    Decoration deco;
    deco.id = "d1";
    d.decorations = {deco};
    BoardSelection s;
    s.nodes = {"a"};
    s.decorations = {"d1"};
    s.toolbarExpanded = true;
    deleteSelected(d, s);
    EXPECT_TRUE(d.edges.isEmpty());
    EXPECT_EQ(d.nodes[1].children, QStringList{"b"});
    EXPECT_TRUE(d.decorations.isEmpty());
    EXPECT_FALSE(s.toolbarExpanded);
    s.nodes = {"g"};
    deleteSelected(d, s);
    ASSERT_EQ(d.nodes.size(), 1);
    EXPECT_EQ(d.nodes[0].id, "b");
}

TEST(BoardCommandsTest, SelectAllKeepsDecorationsClearDropsThem) {
    CanvasData d = board({node("a", 0, 0), node("b", 300, 0)});
    BoardSelection s;
    s.edges = {"x"};
    s.decorations = {"d"};
    s.editingNodeId = "a";
    EXPECT_FALSE(selectAll(d, s).board);
    EXPECT_EQ(s.nodes, (QStringList{"a", "b"}));
    EXPECT_TRUE(s.edges.isEmpty());
    EXPECT_FALSE(s.editingNodeId);
    EXPECT_EQ(s.decorations, QStringList{"d"});
    clearSelection(s);
    EXPECT_TRUE(s.nodes.isEmpty());
    EXPECT_TRUE(s.decorations.isEmpty());
}
