#include "core/graph/graph_page_rules.h"
#include "core/graph/graph_page_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

GraphNoteInput note(const QString& id, const QString& title = {}, const QStringList& tags = {}) {
    return GraphNoteInput{id, title.isEmpty() ? "Title " + id : title, 0, tags, {}};
}

GraphNotes list(std::vector<GraphNoteInput> v) { return std::make_shared<const std::vector<GraphNoteInput>>(std::move(v)); }

QStringList idsOf(const std::vector<GraphNoteInput>& v) {
    QStringList out;
    for (const auto& n : v) out << n.id;
    return out;
}

QStringList sorted(const QSet<QString>& s) {
    QStringList out(s.begin(), s.end());
    out.sort();
    return out;
}

// a -> b -> c -> d, e -> a, f alone.
GraphLinkTable chain() {
    GraphLinkTable t;
    t.links = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"e", {"a"}}};
    return t;
}

std::vector<GraphNoteInput> sixNotes() { return {note("a"), note("b"), note("c"), note("d"), note("e"), note("f")}; }

}  // namespace

TEST(GraphEgo, DepthsFollowLinksBothWays) {
    const auto links = chain();
    const auto notes = sixNotes();
    struct Case {
        int depth;
        QStringList expected;
    };
    for (const Case& c : {Case{1, {"a", "b", "e"}}, Case{2, {"a", "b", "c", "e"}}, Case{3, {"a", "b", "c", "d", "e"}}})
        EXPECT_EQ(sorted(computeEgoGraph(notes, &links, "a", c.depth)), c.expected) << c.depth;
}

TEST(GraphEgo, UninitialisedIndexOrNoIndexGivesOnlyTheNote) {
    auto links = chain();
    links.initialized = false;
    EXPECT_EQ(sorted(computeEgoGraph(sixNotes(), &links, "a", 3)), QStringList{"a"});
    EXPECT_EQ(sorted(computeEgoGraph(sixNotes(), nullptr, "a", 3)), QStringList{"a"});
}

TEST(GraphEgo, StopsAtTwoHundredNotes) {
    GraphLinkTable links;
    std::vector<GraphNoteInput> notes{note("hub")};
    for (int i = 0; i < 300; ++i) {
        notes.push_back(note(QString("n%1").arg(i)));
        links.links["hub"] << QString("n%1").arg(i);
    }
    EXPECT_EQ(computeEgoGraph(notes, &links, "hub", 3).size(), 200);
}

TEST(GraphFilter, OverviewKeepsTheSameListAndLocalKeepsInputOrder) {
    const auto links = chain();
    const GraphNotes all = list(sixNotes());
    EXPECT_EQ(filteredNotes(all, GraphViewMode::global, QString("a"), 1, &links), all);
    // Local without a current note: the input itself.
    EXPECT_EQ(filteredNotes(all, GraphViewMode::local, std::nullopt, 1, &links), all);
    const GraphNotes local = filteredNotes(all, GraphViewMode::local, QString("a"), 1, &links);
    EXPECT_NE(local, all);
    EXPECT_EQ(idsOf(*local), (QStringList{"a", "b", "e"}));
    // A current note missing from the input: only its neighbours that are.
    const GraphNotes without = list({note("b"), note("c"), note("e")});
    EXPECT_EQ(idsOf(*filteredNotes(without, GraphViewMode::local, QString("a"), 1, &links)), (QStringList{"b", "e"}));
}

TEST(GraphFilter, DimmingFollowsDescendantsOnceTagsAreLoaded) {
    GraphTagTable tags;
    tags.tags = {{"work", "work"}, {"proj", "proj"}, {"home", "home"}};
    tags.parents = {{"proj", {"work"}}};
    const std::vector<GraphNoteInput> notes{note("a", {}, {"work"}), note("b", {}, {"proj"}), note("c", {}, {"home"}),
                                            note("d"), note("e", {}, {"loose"})};
    EXPECT_TRUE(dimmedNodeIds(notes, {}, &tags).isEmpty());
    EXPECT_EQ(sorted(dimmedNodeIds(notes, {"work"}, &tags)), (QStringList{"c", "d", "e"}));
    tags.loaded = false;  // before loading only the tag itself matches
    EXPECT_EQ(sorted(dimmedNodeIds(notes, {"work"}, &tags)), (QStringList{"b", "c", "d", "e"}));
    tags.loaded = true;
    EXPECT_EQ(sorted(dimmedNodeIds(notes, {"loose"}, &tags)), (QStringList{"a", "b", "c", "d"}));
}

TEST(GraphFilter, HasFilter) {
    EXPECT_FALSE(hasFilter({}, false, GraphViewMode::global));
    EXPECT_TRUE(hasFilter({"t"}, false, GraphViewMode::global));
    EXPECT_TRUE(hasFilter({}, true, GraphViewMode::global));
    EXPECT_TRUE(hasFilter({}, false, GraphViewMode::local));
}

TEST(GraphStatsRule, MutualLinksSelfLinksAndHubOrder) {
    GraphLinkTable links;
    links.links = {{"a", {"b"}}, {"b", {"a"}}};
    auto s = computeStats({note("a"), note("b"), note("c")}, &links);
    EXPECT_EQ(s.totalNotes, 3);
    EXPECT_EQ(s.links, 1);
    EXPECT_EQ(s.orphans, 1);
    EXPECT_EQ(s.connected, 2);
    EXPECT_TRUE(s.hubs.empty());

    links.links = {{"self", {"self"}}};
    s = computeStats({note("self", "Self")}, &links);
    EXPECT_EQ(s.links, 1);
    ASSERT_EQ(s.hubs.size(), 1u);
    EXPECT_EQ(s.hubs[0], (GraphHubNote{"Self", 1, 1}));

    // Hub order and the cap of five; links outside the notes do not count.
    links.links.clear();
    std::vector<GraphNoteInput> notes;
    for (int i = 0; i < 7; ++i) notes.push_back(note(QString("h%1").arg(i), QString("H%1").arg(i)));
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < i + 2 && j < 7; ++j)
            if (j != i) links.links[QString("h%1").arg(i)] << QString("h%1").arg(j);
    links.links["h0"] << "outside";
    s = computeStats(notes, &links);
    ASSERT_EQ(s.hubs.size(), 5u);
    for (size_t i = 1; i < s.hubs.size(); ++i)
        EXPECT_GE(s.hubs[i - 1].inLinks + s.hubs[i - 1].outLinks, s.hubs[i].inLinks + s.hubs[i].outLinks);

    links.initialized = false;
    s = computeStats(notes, &links);
    EXPECT_EQ(s.links, 0);
    EXPECT_EQ(s.orphans, 7);
}

TEST(GraphTagCounts, TreeLooseTagsAndNotesCountedOnce) {
    GraphTagTable tags;
    tags.tags = {{"work", "work"}, {"proj", "proj"}, {"idle", "idle"}};
    tags.parents = {{"proj", {"work"}}};
    const std::vector<GraphNoteInput> notes{note("a", {}, {"work", "proj"}), note("b", {}, {"proj"}),
                                            note("c", {}, {"loose"})};
    const auto counts = computeTagNoteCounts(notes, &tags);
    EXPECT_EQ(counts.value("work"), 2);
    EXPECT_EQ(counts.value("proj"), 2);
    EXPECT_EQ(counts.value("loose"), 1);
    EXPECT_EQ(counts.value("idle", -1), 0);
    EXPECT_EQ(availableTags(notes), (QStringList{"loose", "proj", "work"}));
}

TEST(GraphLegend, DegreeTicksAndColours) {
    EXPECT_EQ(degreeTicks(1), (std::array<int, 5>{0, 0, 1, 1, 1}));
    EXPECT_EQ(degreeTicks(10), (std::array<int, 5>{0, 3, 5, 8, 10}));
    EXPECT_EQ(legendMaxDegree(nullptr), 1);
    EXPECT_EQ(colorForDegree(0, 10), degreeRamp()[0]);
    EXPECT_EQ(colorForDegree(10, 10), degreeRamp()[4]);
    EXPECT_EQ(colorForDegree(99, 10), degreeRamp()[4]);
    EXPECT_EQ(colorForDegree(5, 0), degreeRamp()[0]);
    // Halfway between the second and third ramp colours.
    const QColor mid = colorForDegree(3, 8);  // t = 0.375, 4t = 1.5
    const QColor a = degreeRamp()[1], b = degreeRamp()[2];
    EXPECT_NEAR(mid.red(), (a.red() + b.red()) / 2.0, 1);
    EXPECT_NEAR(mid.green(), (a.green() + b.green()) / 2.0, 1);
}

TEST(GraphLegend, TagLegendTakesFirstTagsSortedAndCapsAtTwelve) {
    std::vector<GraphNoteInput> notes{note("x", {}, {"zeta", "later"}), note("y", {}, {"alpha"}), note("z")};
    auto legend = tagLegend(notes, nullptr);
    ASSERT_EQ(legend.entries.size(), 2u);
    EXPECT_EQ(legend.entries[0].name, "alpha");
    EXPECT_EQ(legend.entries[1].name, "zeta");  // "later" is no note's first tag
    EXPECT_EQ(legend.entries[1].color, tagPalette(notes).value("zeta"));
    EXPECT_NE(legend.entries[0].color, legend.entries[1].color);
    notes.clear();
    for (int i = 0; i < 13; ++i) notes.push_back(note(QString::number(i), {}, {QString("t%1").arg(i, 2, 10, QChar('0'))}));
    legend = tagLegend(notes, nullptr);
    EXPECT_EQ(legend.entries.size(), 12u);
    EXPECT_EQ(legend.more, 1);
}

TEST(GraphSearchRule, NormalisesAndMatchesTitlesInNoteOrder) {
    const std::vector<GraphNoteInput> notes{note("1", "Alpha Beta"), note("2", "beta"), note("3", "Gamma"),
                                            note("4", "ALPHABET")};
    EXPECT_EQ(normalizedSearchQuery("  BeTa \t"), "beta");
    EXPECT_TRUE(searchMatches(notes, normalizedSearchQuery("   ")).isEmpty());
    EXPECT_EQ(searchMatches(notes, "beta"), (QStringList{"1", "2"}));
    EXPECT_EQ(searchMatches(notes, "phab"), QStringList{"4"});
    EXPECT_TRUE(searchMatches(notes, "delta").isEmpty());
}

TEST(GraphInfoCard, PlacementAtTheWindowEdges) {
    const QSizeF w(1000, 800);
    struct Case {
        QPointF anchor, expected;
    };
    for (const Case& c : {Case{{100, 300}, {112, 280}},    // beside and a little above
                          Case{{900, 300}, {618, 280}},    // flips left near the right edge
                          Case{{100, 10}, {112, 16}},      // kept below the top
                          Case{{100, 790}, {112, 664}}})   // lifted above the bottom
        EXPECT_EQ(infoCardTopLeft(c.anchor, w), c.expected) << c.anchor.x() << "," << c.anchor.y();
}

TEST(GraphLayoutRule, BreakpointAtSixHundred) {
    EXPECT_FALSE(isWideGraphLayout(600));
    EXPECT_TRUE(isWideGraphLayout(601));
}

TEST(GraphMinimapRule, SizesFitAndTap) {
    EXPECT_EQ(minimapSize(2400), QSizeF(180, 120));
    EXPECT_NEAR(minimapSize(500).height(), 66.667, 0.01);
    EXPECT_EQ(minimapSize(500).width(), 100);
    std::vector<GraphNode> one(1);
    one[0].id = "a";
    one[0].x = 10;
    one[0].y = 20;
    GraphData g(std::move(one), {});
    EXPECT_EQ(*minimapBoundingBox(g), QRectF(-30, -20, 80, 80));
    const auto geo = minimapGeometry(g, QSizeF(180, 120));
    ASSERT_TRUE(geo.valid());
    EXPECT_EQ(geo.toMap({10, 20}), QPointF(90, 60));  // the single node in the middle
    EXPECT_EQ(geo.toGraph({90, 60}), QPointF(10, 20));
    GraphData empty({}, {});
    EXPECT_FALSE(minimapGeometry(empty, QSizeF(180, 120)).valid());
}

TEST(GraphPageStateTest, DefaultsAndSettingIds) {
    GraphPageState s(list(sixNotes()), std::nullopt, nullptr, nullptr);
    EXPECT_EQ(s.options(), GraphDisplayOptions{});
    EXPECT_EQ(s.egoDepth(), 2);
    EXPECT_EQ(s.viewMode(), GraphViewMode::global);
    EXPECT_TRUE(s.showTip());
    QSignalSpy options(&s, &GraphPageState::optionsChanged);
    EXPECT_TRUE(s.handleNotesSettingsSelected("shape_pill"));
    EXPECT_EQ(s.options().nodeShape, GraphNodeShape::pill);
    EXPECT_TRUE(s.handleNotesSettingsSelected("threshold_5"));
    EXPECT_TRUE(s.handleNotesSettingsSelected("color_by_age"));
    EXPECT_TRUE(s.handleNotesSettingsSelected("edge_bundling"));
    EXPECT_TRUE(s.options().edgeBundling);
    EXPECT_TRUE(s.handleNotesSettingsSelected("edge_bundling"));
    EXPECT_FALSE(s.options().edgeBundling);
    EXPECT_FALSE(s.handleNotesSettingsSelected("bogus"));
    EXPECT_EQ(options.count(), 5);
    EXPECT_EQ(s.options().labelThreshold, 5);
    EXPECT_EQ(s.options().colorMode, NodeColorMode::byAge);
    // Without a current note the local view cannot be chosen.
    s.setViewMode(GraphViewMode::local);
    EXPECT_EQ(s.viewMode(), GraphViewMode::global);
}

TEST(GraphPageStateTest, SearchCountsAndSteps) {
    GraphPageState s(list({note("1", "Plan A"), note("2", "plan B"), note("3", "Other"), note("4", "Planet")}),
                     std::nullopt, nullptr, nullptr);
    s.setSearchOpen(true);
    s.performSearch("PLAN");
    EXPECT_EQ(s.searchMatches(), (QStringList{"1", "2", "4"}));
    EXPECT_EQ(s.matchIndex(), 0);
    EXPECT_EQ(s.nextMatch(), QString("2"));
    EXPECT_EQ(s.nextMatch(), QString("4"));
    EXPECT_EQ(s.nextMatch(), QString("1"));
    EXPECT_EQ(s.prevMatch(), QString("4"));
    EXPECT_EQ(s.matchIndex(), 2);
    s.performSearch("nothing");
    EXPECT_EQ(s.matchIndex(), -1);
    EXPECT_EQ(s.nextMatch(), std::nullopt);
    EXPECT_EQ(s.activeMatch(), std::nullopt);
    s.setSearchOpen(false);
    EXPECT_TRUE(s.searchQuery().isEmpty());
    EXPECT_TRUE(s.searchMatches().isEmpty());
    EXPECT_EQ(s.matchIndex(), 0);
}

// A switch to the local view or another depth recounts the matches, keeping the current one.
TEST(GraphPageStateTest, MatchesFollowTheShownNotes) {
    const auto links = chain();
    std::vector<GraphNoteInput> v;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) v.push_back(note(id, QString("Note %1").arg(id)));
    GraphPageState s(list(v), QString("a"), &links, nullptr);
    QSignalSpy filtered(&s, &GraphPageState::filteredNotesChanged);
    s.performSearch("note");
    EXPECT_EQ(s.searchMatches().size(), 6);
    s.nextMatch();  // "b"
    s.setViewMode(GraphViewMode::local);
    EXPECT_EQ(filtered.count(), 1);
    EXPECT_EQ(s.searchMatches(), (QStringList{"a", "b", "c", "e"}));
    EXPECT_EQ(s.activeMatch(), QString("b"));
    s.setEgoDepth(1);
    EXPECT_EQ(s.searchMatches(), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(s.activeMatch(), QString("b"));
    s.nextMatch();
    EXPECT_EQ(s.activeMatch(), QString("e"));
    s.setViewMode(GraphViewMode::global);
    EXPECT_EQ(s.activeMatch(), QString("e"));
    EXPECT_EQ(s.filteredNotes(), s.notes());
}

TEST(GraphPageStateTest, TagSelectionDimsAndFollowsTheLocalView) {
    const auto links = chain();
    GraphTagTable tags;
    tags.tags = {{"t", "t"}};
    GraphPageState s(list({note("a", {}, {"t"}), note("b"), note("c", {}, {"t"}), note("d"), note("e"), note("f")}),
                     QString("a"), &links, &tags);
    QSignalSpy dimmed(&s, &GraphPageState::dimmedChanged);
    s.toggleTag("t");
    EXPECT_EQ(sorted(s.dimmedNodeIds()), (QStringList{"b", "d", "e", "f"}));
    s.setEgoDepth(1);  // overview: depth does not change the shown notes
    s.setViewMode(GraphViewMode::local);
    EXPECT_EQ(sorted(s.dimmedNodeIds()), (QStringList{"b", "e"}));
    s.toggleTag("t");
    EXPECT_TRUE(s.dimmedNodeIds().isEmpty());
    EXPECT_GE(dimmed.count(), 3);
    EXPECT_TRUE(s.hasFilter());
}
