#include "core/tags/tag_graph.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace skerrow;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Notes built from groups: n notes carrying the given tags (ids note0, note1, ...).
struct Group {
    int count;
    QStringList tags;
};
NoteTagSets notes(const std::vector<Group>& groups) {
    NoteTagSets out;
    for (const auto& g : groups)
        for (int i = 0; i < g.count; ++i) out.push_back({QStringLiteral("note%1").arg(out.size()), g.tags});
    return out;
}

TagGraph graphWith(const QStringList& tags) {
    TagGraph g;
    for (const QString& t : tags) g.addTag(TagNode::make(t, t));
    return g;
}

constexpr qint64 kT0 = 1'700'000'000'000;

// Child c in 8 of 40 notes, parent p in 16, together in 8.
NoteTagSets textbookNotes(int parentNotes = 16) {
    return notes({{8, {s("c"), s("p")}}, {parentNotes - 8, {s("p")}}, {40 - parentNotes, {s("other")}}});
}

}  // namespace

TEST(TagInference, NineNotesNeverInferAndTenApplyTheThresholds) {
    // c on 5 notes, p on 8, every c note also carries p: an edge once 10 notes are counted.
    for (const int total : {9, 10}) {
        TagGraph g = graphWith({s("c"), s("p"), s("x")});
        g.rebuildCounts(notes({{5, {s("c"), s("p")}}, {3, {s("p")}}, {total - 8, {s("x")}}}));
        g.recomputeInference(kT0);
        g.recomputeInference(kT0 + 1);
        if (total == 9) {
            EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
            EXPECT_FALSE(g.getEffectiveParent(s("c")));
        } else {
            ASSERT_EQ(g.getInferredEdges(s("c")).size(), 1);
            EXPECT_EQ(g.getInferredParent(s("c")), s("p"));
        }
    }
}

TEST(TagInference, ScoresFollowContainmentAsymmetryAndLift) {
    TagGraph g = graphWith({s("c"), s("p"), s("other")});
    g.rebuildCounts(textbookNotes());
    g.recomputeInference(kT0);
    auto edges = g.getInferredEdges(s("c"));
    ASSERT_EQ(edges.size(), 1);
    const InferredEdge& e = edges[0];
    EXPECT_EQ(e.parentId, s("p"));
    EXPECT_EQ(e.support, 8);
    EXPECT_EQ(e.childTotal, 8);
    EXPECT_EQ(e.parentTotal, 16);
    EXPECT_DOUBLE_EQ(e.contain, 0.9);
    EXPECT_DOUBLE_EQ(e.reverse, 0.5);
    EXPECT_NEAR(e.asym, 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(e.lift, 2.5);
    EXPECT_NEAR(e.score, 0.5706, 1e-4);
    EXPECT_EQ(e.state, InferredEdgeState::pending);
    // A pending edge already gives the effective parent.
    EXPECT_EQ(g.getEffectiveParent(s("c")), s("p"));
    EXPECT_EQ(g.getEffectiveChildren(s("p")), QStringList{s("c")});
    EXPECT_EQ(g.pendingInferredCount(), 1);

    g.recomputeInference(kT0 + 1);
    EXPECT_EQ(g.getInferredEdges(s("c"))[0].state, InferredEdgeState::active);

    // A parent on more than 70 % of the notes is damped, unless it may act as a super parent.
    for (const bool allowed : {false, true}) {
        TagGraph h = TagGraph::fromJson(json::parseObject(
            allowed ? QStringLiteral(R"({"version":3,"allowed_super_parents":["p"]})") : QStringLiteral("{}")));
        for (const QString& t : {s("c"), s("p"), s("other")}) h.addTag(TagNode::make(t, t));
        h.rebuildCounts(textbookNotes(30));
        h.recomputeInference(kT0);
        ASSERT_EQ(h.getInferredEdges(s("c")).size(), 1);
        const double lf = allowed ? (4.0 / 3.0) / 5.0 : (4.0 / 3.0) / 5.0 * 0.3;
        EXPECT_NEAR(h.getInferredEdges(s("c"))[0].score, 0.9 * (0.9 - 9.0 / 32.0) * std::log2(9.0) * lf, 1e-9);
    }
    EXPECT_NEAR(0.9 * (0.9 - 9.0 / 32.0) * std::log2(9.0) * 0.08, 0.1412, 1e-4);
}

TEST(TagInference, WeakAsymmetryGivesNoEdge) {
    // Child on 5 notes, candidate on 6, together on 4: contain 5/7, reverse 5/8.
    TagGraph g = graphWith({s("c"), s("p"), s("z")});
    g.rebuildCounts(notes({{4, {s("c"), s("p")}}, {1, {s("c")}}, {2, {s("p")}}, {13, {s("z")}}}));
    g.recomputeInference(kT0);
    EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
}

TEST(TagInference, AtMostTwoParentsAndTransitiveReductionDoesNotRefill) {
    // c on 8 notes with p1 (14 notes), p2 (20) and p3 (26), nested inside each other.
    const QStringList all{s("c"), s("p1"), s("p2"), s("p3"), s("z")};
    TagGraph g = graphWith(all);
    g.rebuildCounts(notes({{8, {s("c"), s("p1"), s("p2"), s("p3")}},
                           {6, {s("p1"), s("p2"), s("p3")}},
                           {6, {s("p2"), s("p3")}},
                           {6, {s("p3")}},
                           {14, {s("z")}}}));
    g.recomputeInference(kT0);
    QList<InferredEdge> edges = g.getInferredEdges(s("c"));
    ASSERT_EQ(edges.size(), 2);
    EXPECT_EQ(edges[0].parentId, s("p2"));
    EXPECT_EQ(edges[1].parentId, s("p1"));
    EXPECT_GT(edges[0].score, edges[1].score);

    g.recomputeInference(kT0 + 1);  // every edge active now
    g.recomputeInference(kT0 + 2);
    // p2 is reachable through p1's active edges: dropped, and p3 does not take its place.
    edges = g.getInferredEdges(s("c"));
    ASSERT_EQ(edges.size(), 1);
    EXPECT_EQ(edges[0].parentId, s("p1"));
    EXPECT_EQ(g.inference().recordState(s("c::p2")), InferredEdgeState::fading);
    g.recomputeInference(kT0 + 3);
    EXPECT_FALSE(g.inference().recordState(s("c::p2")));
}

TEST(TagInference, ADescendantIsNeverInferredAsParent) {
    // y's notes all carry x, yet y is a manual child of x... reversed: y is x's manual child.
    TagGraph g = graphWith({s("x"), s("y"), s("z")});
    ASSERT_FALSE(g.addParent(s("y"), s("x")));
    g.rebuildCounts(notes({{8, {s("x"), s("y")}}, {8, {s("y")}}, {24, {s("z")}}}));
    g.recomputeInference(kT0);
    EXPECT_TRUE(g.getInferredEdges(s("x")).isEmpty());
}

TEST(TagInference, DampingPendingActiveFadingGone) {
    TagGraph g = graphWith({s("c"), s("p"), s("other")});
    const NoteTagSets with = textbookNotes();
    // c drops to 4 notes: skipped, so its edges are not seen.
    const NoteTagSets without = notes({{4, {s("c"), s("p")}}, {12, {s("p")}}, {24, {s("other")}}});
    g.rebuildCounts(with);
    g.recomputeInference(kT0);
    EXPECT_EQ(g.inference().recordState(s("c::p")), InferredEdgeState::pending);
    g.recomputeInference(kT0 + 1);
    EXPECT_EQ(g.inference().recordState(s("c::p")), InferredEdgeState::active);
    g.rebuildCounts(without);
    g.recomputeInference(kT0 + 2);
    EXPECT_EQ(g.inference().recordState(s("c::p")), InferredEdgeState::fading);
    EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
    g.rebuildCounts(with);
    g.recomputeInference(kT0 + 3);  // found again while fading: starts over
    EXPECT_EQ(g.inference().recordState(s("c::p")), InferredEdgeState::pending);
    g.rebuildCounts(without);
    g.recomputeInference(kT0 + 4);
    EXPECT_FALSE(g.inference().recordState(s("c::p")));
}

TEST(TagInference, PrimaryParentNeedsTwoRunsAndAWeekToSwitch) {
    TagGraph g = graphWith({s("c"), s("p"), s("other")});
    g.rebuildCounts(textbookNotes());
    for (int i = 0; i < 3; ++i) g.recomputeInference(kT0 + i);
    // Active in run 2, proposed there, in force from run 3.
    EXPECT_EQ(g.inference().primaryCurrent(s("c")), s("p"));
    EXPECT_EQ(g.getEffectiveParent(s("c")), s("p"));
}

TEST(TagInference, BlockAndConfirmAreTheUsersVerdicts) {
    TagGraph g = graphWith({s("c"), s("p"), s("other")});
    g.rebuildCounts(textbookNotes());
    g.recomputeInference(kT0);
    g.blockEdge(s("c"), s("p"));
    EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
    EXPECT_FALSE(g.getEffectiveParent(s("c")));
    g.rebuildCounts(notes({{20, {s("c"), s("p")}}, {10, {s("p")}}, {10, {s("other")}}}));
    g.recomputeInference(kT0 + 1);
    EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
    EXPECT_TRUE(g.toJson().at("blocked_edges").as_array().size() == 1);

    TagGraph h = graphWith({s("c"), s("p"), s("other")});
    h.rebuildCounts(textbookNotes());
    h.recomputeInference(kT0);
    h.confirmInferredEdge(s("c"), s("p"));
    EXPECT_EQ(h.node(s("c"))->parents, QStringList{s("p")});
    EXPECT_TRUE(h.getInferredEdges(s("c")).isEmpty());
    EXPECT_FALSE(h.inference().recordState(s("c::p")));
}

TEST(TagInference, SuppressedEdgeReturnsOnceItsCountGrewByThree) {
    TagGraph g = TagGraph::fromJson(json::parseObject(QStringLiteral(R"({"version":3,"suppressed_edges":{"c::p":4}})")));
    for (const QString& t : {s("c"), s("p"), s("other")}) g.addTag(TagNode::make(t, t));
    g.rebuildCounts(notes({{6, {s("c"), s("p")}}, {10, {s("p")}}, {24, {s("other")}}}));
    g.recomputeInference(kT0);
    EXPECT_TRUE(g.getInferredEdges(s("c")).isEmpty());
    g.rebuildCounts(notes({{7, {s("c"), s("p")}}, {9, {s("p")}}, {24, {s("other")}}}));
    g.recomputeInference(kT0 + 1);
    EXPECT_EQ(g.getInferredEdges(s("c")).size(), 1);
    EXPECT_FALSE(g.toJson().contains("suppressed_edges"));
}

TEST(TagInference, CacheRoundTripsAndItsGuards) {
    TagGraph g = graphWith({s("c"), s("p"), s("other")});
    g.rebuildCounts(textbookNotes());
    g.recomputeInference(kT0);
    g.recomputeInference(kT0 + 1);
    g.recomputeInference(kT0 + 2);
    const QString cache = json::write(g.exportInferenceCache());
    EXPECT_TRUE(cache.startsWith(QStringLiteral(R"({"cache_version":1,"total_notes":40,"tag_counts":{"c":8,"p":16,"other":24},"co_counts":{"c::p":8},"inferred_parents":{"c":[{"parent_id":"p","support":8,)")))
        << cache.toStdString();
    EXPECT_TRUE(cache.contains(QStringLiteral(R"("primary_states":{"c":{"current":"p","pending":null,"pending_count":0,)")));

    TagGraph h = graphWith({s("c"), s("p"), s("other")});
    EXPECT_FALSE(h.getEffectiveParent(s("c")));
    h.importInferenceCache(json::parseObject(cache));
    EXPECT_EQ(json::write(h.exportInferenceCache()), cache);
    EXPECT_EQ(h.getEffectiveParent(s("c")), s("p"));

    h.importInferenceCache(json::parseObject(QStringLiteral(R"({"cache_version":0})")));
    EXPECT_EQ(json::write(h.exportInferenceCache()), cache);
    h.importInferenceCache(json::parseObject(QStringLiteral(R"({"cache_version":1,"total_notes":40})")));
    EXPECT_TRUE(h.getInferredEdges(s("c")).isEmpty());

    for (const char* bad : {R"({"cache_version":1,"tag_counts":[]})", R"({"cache_version":1,"co_counts":{"a::b":"x"}})",
                            R"({"cache_version":1,"inferred_parents":{"c":{}}})",
                            R"({"cache_version":1,"inferred_parents":{"c":[{"score":"high"}]}})"}) {
        TagGraph k;
        EXPECT_THROW(k.importInferenceCache(json::parseObject(QString::fromUtf8(bad))), TypeError) << bad;
    }
}

TEST(TagInference, RemovingATagForgetsItsEdgeKeys) {
    TagGraph g = TagGraph::fromJson(json::parseObject(
        QStringLiteral(R"({"version":3,"blocked_edges":["c::p","p::c","cp::x"],"suppressed_edges":{"x::p":1}})")));
    g.addTag(TagNode::make(s("p"), s("p")));
    g.removeTag(s("p"));
    EXPECT_EQ(g.inference().blockedEdges().values(), std::vector<QString>{s("cp::x")});
    EXPECT_TRUE(g.inference().suppressedEdges().isEmpty());
}
