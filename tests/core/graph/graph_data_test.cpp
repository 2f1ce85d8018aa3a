#include "core/graph/graph_data.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

std::vector<GraphNode> nodes(int n) {
    std::vector<GraphNode> out;
    for (int i = 0; i < n; ++i) {
        GraphNode node;
        node.id = QStringLiteral("n%1").arg(i);
        out.push_back(node);
    }
    return out;
}

GraphEdge edge(const QString& s, const QString& t) { return GraphEdge{s, t, nullptr, nullptr, false}; }

}  // namespace

TEST(GraphDataTest, LargestRadiusFollowsTheNodeCountBands) {
    struct Case {
        int count;
        double largest;
    };
    for (const Case c : {Case{1, 18}, Case{29, 18}, Case{30, 26}, Case{149, 26}, Case{150, 34}, Case{2000, 34}}) {
        std::vector<GraphNode> list = nodes(c.count);
        list[0].outDegree = 1;  // the best-connected node takes the largest radius
        const GraphData g(std::move(list), {});
        EXPECT_DOUBLE_EQ(g.nodes()[0].radius, c.largest) << c.count;
        if (c.count > 1) {
            EXPECT_DOUBLE_EQ(g.nodes()[1].radius, 3) << c.count;
        }
    }
}

TEST(GraphDataTest, RadiusRuleBetweenTheBands) {
    std::vector<GraphNode> list = nodes(3);
    list[0].outDegree = 4;
    list[1].inDegree = 1;
    const GraphData g(std::move(list), {});
    EXPECT_DOUBLE_EQ(g.nodes()[0].radius, 18);
    EXPECT_DOUBLE_EQ(g.nodes()[1].radius, 3 + 15 * 0.5);  // sqrt(1/4)
    EXPECT_DOUBLE_EQ(g.nodes()[2].radius, 3);
}

TEST(GraphDataTest, WithoutEdgesEveryNodeHasRadiusFive) {
    const GraphData g(nodes(4), {});
    for (const GraphNode& n : g.nodes()) EXPECT_DOUBLE_EQ(n.radius, 5);
}

TEST(GraphDataTest, EdgesResolveTheirEndsAndAMissingEndStaysNone) {
    const GraphData g(nodes(2), {edge("n0", "n1"), edge("n0", "ghost")});
    EXPECT_EQ(g.edges()[0].sourceNode, g.getNode("n0"));
    EXPECT_EQ(g.edges()[0].targetNode, g.getNode("n1"));
    EXPECT_EQ(g.edges()[1].targetNode, nullptr);
    EXPECT_EQ(g.getConnectedNodeIds("n0"), (QSet<QString>{"n1", "ghost"}));
    EXPECT_EQ(g.getConnectedNodeIds("ghost"), (QSet<QString>{"n0"}));
    EXPECT_TRUE(g.getConnectedNodeIds("nobody").isEmpty());
}

TEST(GraphDataTest, SelfLinkConnectsTheNodeToItself) {
    const GraphData g(nodes(2), {edge("n1", "n1")});
    EXPECT_EQ(g.getConnectedNodeIds("n1"), (QSet<QString>{"n1"}));
}

TEST(GraphDataTest, SetCurrentNoteWithAnUnknownIdClearsEveryNode) {
    GraphData g(nodes(3), {});
    g.setCurrentNote(QStringLiteral("n1"));
    EXPECT_TRUE(g.getNode("n1")->isCurrent);
    EXPECT_FALSE(g.getNode("n0")->isCurrent);
    g.setCurrentNote(QStringLiteral("missing"));
    for (const GraphNode& n : g.nodes()) EXPECT_FALSE(n.isCurrent);
    g.setCurrentNote(QStringLiteral("n2"));
    g.setCurrentNote(std::nullopt);
    for (const GraphNode& n : g.nodes()) EXPECT_FALSE(n.isCurrent);
}

TEST(GraphDataTest, ALaterNodeWithTheSameIdReplacesTheEarlierInTheMap) {
    std::vector<GraphNode> list = nodes(2);
    list[1].id = "n0";
    list[1].title = "second";
    const GraphData g(std::move(list), {});
    EXPECT_EQ(g.getNode("n0")->title, "second");
    EXPECT_TRUE(GraphData(std::vector<GraphNode>{}, {}).isEmpty());
}
