#include "core/graph/graph_building.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace skerrow;

namespace {

std::vector<GraphNoteInput> notes(const QStringList& ids) {
    std::vector<GraphNoteInput> out;
    for (const QString& id : ids) out.push_back(GraphNoteInput{id, "Title " + id, 0, {}});
    return out;
}

double hue(const QColor& c) { return c.hslHueF() * 360; }

QStringList keys(const GraphData& g) {
    QStringList out;
    for (const GraphEdge& e : g.edges()) out << e.key();
    return out;
}

QStringList ids(const GraphData& g) {
    QStringList out;
    for (const GraphNode& n : g.nodes()) out << n.id;
    return out;
}

class FixedTags final : public GraphTagSource {
public:
    bool loaded = true;
    QStringList rootList;
    QHash<QString, QStringList> parents;  // tag -> ancestors, nearest first
    bool isLoaded() const override { return loaded; }
    QStringList roots() const override { return rootList; }
    QStringList ancestors(const QString& tag) const override { return parents.value(tag); }
};

}  // namespace

TEST(GraphBuildingTest, LinksBecomeEdgesByTheTableRules) {
    struct Case {
        const char* name;
        QHash<QString, QStringList> links;
        QStringList edges;
        QList<int> outDegrees, inDegrees;  // of a, b, c
    };
    const QList<Case> cases = {
        {"mutual links give one edge in the first direction found", {{"a", {"b"}}, {"b", {"a"}}}, {"a->b"}, {1, 0, 0}, {0, 1, 0}},
        {"the later note's link counts when it is found first", {{"c", {"a"}}, {"a", {"c"}}}, {"a->c"}, {1, 0, 0}, {0, 0, 1}},
        {"a link outside the notes gives nothing", {{"a", {"elsewhere"}}}, {}, {0, 0, 0}, {0, 0, 0}},
        {"a self link is one edge, once out and once in", {{"b", {"b"}}}, {"b->b"}, {0, 1, 0}, {0, 1, 0}},
        {"a repeated link is one edge", {{"a", {"b", "b", "c"}}}, {"a->b", "a->c"}, {2, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        GraphLinkTable table;
        table.links = c.links;
        const auto g = buildGraphData(notes({"a", "b", "c"}), &table, std::nullopt, false);
        EXPECT_EQ(keys(*g), c.edges) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g->nodes()[std::size_t(i)].outDegree, c.outDegrees[i]) << c.name << " node " << i;
            EXPECT_EQ(g->nodes()[std::size_t(i)].inDegree, c.inDegrees[i]) << c.name << " node " << i;
        }
    }
}

TEST(GraphBuildingTest, AnIndexNotReadyGivesNodesWithoutEdges) {
    GraphLinkTable table;
    table.initialized = false;
    table.links = {{"a", {"b"}}};
    const auto g = buildGraphData(notes({"a", "b"}), &table, QStringLiteral("a"), false);
    EXPECT_EQ(ids(*g), (QStringList{"a", "b"}));
    EXPECT_TRUE(g->edges().empty());
    EXPECT_TRUE(g->getNode("a")->isCurrent);
    EXPECT_TRUE(buildGraphData(notes({"a"}), nullptr, std::nullopt, false)->edges().empty());
}

TEST(GraphBuildingTest, HideOrphansKeepsLinkedNotesAndTheCurrentOne) {
    GraphLinkTable table;
    table.links = {{"b", {"c"}}};
    EXPECT_EQ(ids(*buildGraphData(notes({"a", "b", "c", "d"}), &table, QStringLiteral("a"), true)),
              (QStringList{"a", "b", "c"}));
    EXPECT_EQ(ids(*buildGraphData(notes({"a", "b", "c", "d"}), &table, std::nullopt, true)), (QStringList{"b", "c"}));
    EXPECT_EQ(ids(*buildGraphData(notes({"a", "b", "c", "d"}), &table, std::nullopt, false)).size(), 4);
}

TEST(GraphBuildingTest, StructureComparesNodeIdsAndEdgeKeys) {
    GraphLinkTable table;
    table.links = {{"a", {"b"}}};
    const auto g1 = buildGraphData(notes({"a", "b"}), &table, std::nullopt, false);
    auto renamed = notes({"a", "b"});
    renamed[0].title = "Renamed";
    const auto g2 = buildGraphData(renamed, &table, QStringLiteral("b"), false);
    EXPECT_TRUE(sameGraphStructure(*g1, *g2));
    table.links = {{"b", {"a"}}};
    EXPECT_FALSE(sameGraphStructure(*g1, *buildGraphData(notes({"a", "b"}), &table, std::nullopt, false)));
    EXPECT_FALSE(sameGraphStructure(*g1, *buildGraphData(notes({"a", "b", "c"}), &table, std::nullopt, false)));
}

// A rename keeps the structure: the present graph shows the new title and keeps the rest.
TEST(GraphBuildingTest, SameStructureRefreshesTitlesInPlace) {
    GraphLinkTable table;
    table.links = {{"a", {"b"}}};
    const auto present = buildGraphData(notes({"a", "b"}), &table, std::nullopt, false);
    present->nodes()[0].x = 40;
    present->nodes()[0].y = -7;
    const double radius = present->nodes()[0].radius;
    auto renamed = notes({"a", "b"});
    renamed[0].title = "A new name";
    const auto fresh = buildGraphData(renamed, &table, std::nullopt, false);
    ASSERT_TRUE(sameGraphStructure(*present, *fresh));
    refreshTitles(*present, *fresh);
    EXPECT_EQ(present->getNode("a")->title, "A new name");
    EXPECT_EQ(present->getNode("b")->title, "Title b");
    EXPECT_EQ(present->getNode("a")->x, 40);
    EXPECT_EQ(present->getNode("a")->y, -7);
    EXPECT_EQ(present->getNode("a")->radius, radius);
    EXPECT_EQ(present->getNode("a")->outDegree, 1);
}

TEST(GraphBuildingTest, DegreeColoursFollowTheRamp) {
    auto ns = notes({"a", "b", "c", "d", "e"});
    GraphLinkTable none;
    auto g = buildGraphData(ns, &none, std::nullopt, false);
    assignNodeColors(*g, ns, NodeColorMode::byDegree);
    for (const GraphNode& n : g->nodes()) EXPECT_EQ(n.color->rgba(), 0xFF2C3E6Bu);

    GraphLinkTable table;
    table.links = {{"a", {"b", "c", "d", "e"}}, {"b", {"c"}}};
    g = buildGraphData(ns, &table, std::nullopt, false);
    assignNodeColors(*g, ns, NodeColorMode::byDegree);
    EXPECT_EQ(g->getNode("a")->color->rgba(), 0xFFE9C46Au);  // degree 4 of 4
    EXPECT_EQ(g->getNode("b")->color->rgba(), 0xFF2A9D8Fu);  // 2 of 4: the middle stop exactly
    EXPECT_EQ(degreeColor(1, 8), QColor(0x24, 0x55, 0x73));  // half way from the first to the second stop
    assignNodeColors(*g, ns, NodeColorMode::uniform);
    for (const GraphNode& n : g->nodes()) EXPECT_FALSE(n.color.has_value());
}

TEST(GraphBuildingTest, AgeColoursRunFromBlueToOrange) {
    auto ns = notes({"a", "b", "c", "d"});
    auto g = buildGraphData(ns, nullptr, std::nullopt, false);
    assignNodeColors(*g, ns, NodeColorMode::byAge);
    for (const GraphNode& n : g->nodes()) EXPECT_NEAR(hue(*n.color), 240, 0.5) << "no note has a creation time";
    ns[0].createdMs = 1000;
    ns[1].createdMs = 3000;
    ns[2].createdMs = 2000;
    g = buildGraphData(ns, nullptr, std::nullopt, false);
    assignNodeColors(*g, ns, NodeColorMode::byAge);
    EXPECT_NEAR(hue(*g->getNode("a")->color), 240, 0.5);
    EXPECT_NEAR(hue(*g->getNode("b")->color), 30, 0.5);
    EXPECT_NEAR(hue(*g->getNode("c")->color), 135, 0.5);
    EXPECT_NEAR(hue(*g->getNode("d")->color), 240, 0.5) << "a note without a time counts as the oldest";
}

// Degrees between two hues the short way round.
double hueGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST(GraphBuildingTest, TagColoursSpreadSoThatLegendNeighboursDiffer) {
    // Notes whose first tags are N names (given out of order); the legend lists them sorted.
    for (int count = 2; count <= 12; ++count) {
        std::vector<GraphNoteInput> ns;
        for (int i = count - 1; i >= 0; --i)
            ns.push_back(GraphNoteInput{QString::number(i), "T", 0, {QStringLiteral("tag%1").arg(i, 2, 10, QChar('0')), "x"}});
        const QHash<QString, QColor> palette = tagPalette(ns);
        ASSERT_EQ(palette.size(), count);
        QStringList sorted = palette.keys();
        sorted.sort();
        std::vector<double> hues;
        for (const QString& name : sorted) hues.push_back(hue(palette.value(name)));
        for (int i = 0; i + 1 < count; ++i)
            EXPECT_GE(hueGap(hues[std::size_t(i)], hues[std::size_t(i) + 1]), 60 - 0.5) << count << " tags, entry " << i;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                EXPECT_GE(hueGap(hues[std::size_t(i)], hues[std::size_t(j)]), 360.0 / count - 0.5) << count << " tags";
        // Nodes take the legend's colours; notes without tags none.
        ns.push_back(GraphNoteInput{"bare", "T", 0, {}});
        auto g = buildGraphData(ns, nullptr, std::nullopt, false);
        assignNodeColors(*g, ns, NodeColorMode::byTag);
        for (const GraphNoteInput& n : ns) {
            const GraphNode* node = g->getNode(n.id);
            if (n.tagNames.isEmpty()) {
                EXPECT_FALSE(node->color.has_value());
            } else {
                EXPECT_EQ(*node->color, palette.value(n.tagNames.first()));
                EXPECT_NEAR(node->color->hslSaturationF(), 0.6, 0.01);
                EXPECT_NEAR(node->color->lightnessF(), 0.5, 0.01);
            }
        }
    }
    // The four names that hashing put within 21 degrees of each other.
    std::vector<GraphNoteInput> four;
    for (const QString t : {"Garden", "Ideas", "Work", "Travel"}) four.push_back(GraphNoteInput{t, t, 0, {t}});
    const QHash<QString, QColor> p = tagPalette(four);
    for (const QString& a : p.keys())
        for (const QString& b : p.keys())
            if (a != b) {
                EXPECT_GE(hueGap(hue(p.value(a)), hue(p.value(b))), 90 - 0.5) << a.toStdString() << b.toStdString();
            }
    // The same tags give the same colours whatever the notes' order.
    std::reverse(four.begin(), four.end());
    EXPECT_EQ(tagPalette(four), p);
    // Past twelve, later tags fall between the first twelve's hues.
    EXPECT_NEAR(tagPaletteHue(12, 13), 15, 1e-9);
    EXPECT_NEAR(tagPaletteHue(24, 30), 7.5, 1e-9);
}

TEST(GraphBuildingTest, GroupsComeFromTheFirstTagThatReachesARoot) {
    FixedTags tags;
    tags.rootList = {"science", "art"};
    tags.parents = {{"physics", {"science"}}, {"quantum", {"physics", "science"}}, {"loose", {}}};
    auto ns = notes({"a", "b", "c", "d", "e"});
    ns[0].tagNames = {"quantum"};
    ns[1].tagNames = {"loose", "art"};
    ns[2].tagNames = {"loose"};
    ns[3].tagNames = {"science"};
    GraphLinkTable table;
    table.links = {{"a", {"d", "b"}}};
    auto g = buildGraphData(ns, &table, std::nullopt, false);
    assignGroups(*g, ns, &tags);
    computeSameGroup(*g);
    EXPECT_EQ(g->getNode("a")->group, QStringLiteral("science"));
    EXPECT_EQ(g->getNode("b")->group, QStringLiteral("art"));
    EXPECT_FALSE(g->getNode("c")->group.has_value());
    EXPECT_EQ(g->getNode("d")->group, QStringLiteral("science"));
    EXPECT_FALSE(g->getNode("e")->group.has_value());
    EXPECT_TRUE(g->edges()[0].sameGroup);   // a->d
    EXPECT_FALSE(g->edges()[1].sameGroup);  // a->b

    tags.loaded = false;
    auto g2 = buildGraphData(ns, &table, std::nullopt, false);
    assignGroups(*g2, ns, &tags);
    for (const GraphNode& n : g2->nodes()) EXPECT_FALSE(n.group.has_value());
}
