// The tag map's pure parts: edges from the tag graph (manual first, inferred pending and active
// only, deleted ends dropped, one per pair), the grid of unlinked tags, fitting and centring,
// the ease, force-mode curves, smooth paths and arrowheads, the focus set, statistics, search.

#include "core/layout/hierarchy_engine.h"
#include "core/tags/tag_map_logic.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::tagmap;

namespace {

TagNode tag(const QString& id, const QStringList& parents = {}) { return TagNode::make(id, id, parents); }

TagGraph graphOf(const QList<TagNode>& nodes) {
    TagGraph g;
    for (const TagNode& n : nodes) g.addTag(n);
    return g;
}

QStringList pairs(const QList<LayoutRawEdge>& edges) {
    QStringList out;
    for (const LayoutRawEdge& e : edges) out << e.from + "->" + e.to + "#" + QString::number(int(e.kind));
    return out;
}

}  // namespace

TEST(TagMapEdges, ManualThenInferredLiveAndOncePerPair) {
    TagNode gone = tag("gone");
    gone.deletedAt = 5;
    TagGraph g = graphOf({tag("a"), tag("b", {"a", "gone", "a"}), gone, tag("c")});
    json::Object cache;
    // Inferred edges come through the inference cache: one manual duplicate, one pending, one fading.
    json::Array forB, forC;
    for (const auto& [parent, state] : {std::pair{"a", "active"}, std::pair{"c", "pending"}}) {
        json::Object e;
        e["parent_id"] = parent;
        e["state"] = state;
        forB.push_back(std::move(e));
    }
    json::Object fading;
    fading["parent_id"] = "a";
    fading["state"] = "fading";
    forC.push_back(std::move(fading));
    json::Object edges;
    edges["b"] = std::move(forB);
    edges["c"] = std::move(forC);
    cache["cache_version"] = 1;
    cache["inferred_parents"] = std::move(edges);
    g.importInferenceCache(cache);
    const QStringList got = pairs(collectEdges(g));
    EXPECT_TRUE(got.startsWith(QStringLiteral("a->b#0"))) << got.join(", ").toStdString();
    EXPECT_EQ(got.count(QStringLiteral("a->b#0")), 1);
    for (const QString& e : got) {
        EXPECT_FALSE(e.startsWith(QStringLiteral("gone")));
        EXPECT_FALSE(e.startsWith(QStringLiteral("a->c")));  // fading gives nothing
    }
}

TEST(TagMapLayout, IsolatedTagsFormACentredGrid) {
    EXPECT_EQ(nodeWidth(10), 40);
    EXPECT_EQ(nodeWidth(100), 114);
    EXPECT_EQ(nodeWidth(500), 200);
    const LayoutResult r = layoutWithGrid(LayoutResult{}, {{"a", 50}, {"b", 50}, {"c", 50}}, 1020);
    EXPECT_EQ(r.positions["a"], QPointF(-86, 70));
    EXPECT_EQ(r.positions["b"], QPointF(0, 70));
    EXPECT_EQ(r.positions["c"], QPointF(86, 70));
    EXPECT_EQ(r.bounds, QRectF(QPointF(-111, 60), QPointF(111, 80)));
    // The row wraps when the next tag would pass the width; below a hierarchy it starts 120 lower.
    const LayoutResult h = HierarchyEngine().compute(LayoutInput{{LayoutNode{"p", {}, 60, 20, {}}, LayoutNode{"q", {}, 60, 20, {}}},
                                                                 {LayoutRawEdge{"p", "q", EdgeKind::manual}}});
    const LayoutResult both = layoutWithGrid(h, {{"x", 100}, {"y", 100}}, 150);
    EXPECT_EQ(both.positions["x"].y(), h.bounds.bottom() + 120 + 10);
    EXPECT_EQ(both.positions["y"].y(), h.bounds.bottom() + 120 + 20 + 56 + 10);
    EXPECT_EQ(both.positions["x"].x(), 0);
}

TEST(TagMapView, FitCentreAndEase) {
    EXPECT_FALSE(fitTransform(QRectF(), {800, 600}));
    const QRectF small(-10, 0, 20, 20);
    EXPECT_DOUBLE_EQ(zoomOf(*fitTransform(small, {800, 600})), 1.5);
    EXPECT_DOUBLE_EQ(zoomOf(*fitTransform(QRectF(0, 0, 100000, 100000), {800, 600})), 0.1);
    // The bounds' centre lands in the middle of the viewport.
    const QRectF b(-300, 40, 600, 400);
    const QTransform t = *fitTransform(b, {800, 600});
    EXPECT_NEAR(t.map(b.center() + contentOffset(b)).x(), 400, 1e-9);
    EXPECT_NEAR(t.map(b.center() + contentOffset(b)).y(), 300, 1e-9);
    const QTransform c = centreTransform({100, 200}, b, {800, 600}, 0.7);
    EXPECT_DOUBLE_EQ(zoomOf(c), 0.7);
    EXPECT_NEAR(c.map(QPointF(100, 200) + contentOffset(b)).x(), 400, 1e-9);
    EXPECT_DOUBLE_EQ(easeOutCubic(0), 0);
    EXPECT_NEAR(easeOutCubic(1), 1, 1e-12);
    EXPECT_GT(easeOutCubic(0.5), 0.8);  // out: most of the way early
    const QTransform mid = lerpTransform(QTransform(), QTransform(3, 0, 0, 3, 10, 20), 0.5);
    EXPECT_DOUBLE_EQ(mid.m11(), 2);
    EXPECT_DOUBLE_EQ(mid.dx(), 5);
}

TEST(TagMapEdges, ForceCurvesPathsAndArrowheads) {
    const QHash<QString, QPointF> pos{{"a", {0, 0}}, {"b", {100, 0}}, {"c", {100, 0}}};
    const QList<LayoutRoutedEdge> in{{"a", "b", {}, EdgeKind::manual}, {"b", "a", {}, EdgeKind::manual}, {"b", "c", {}, EdgeKind::manual}};
    const QList<LayoutRoutedEdge> out = forceEdges(in, pos);
    ASSERT_EQ(out.size(), 2);  // b and c coincide: dropped
    ASSERT_EQ(out[0].points.size(), 15);
    EXPECT_EQ(out[0].points.front(), QPointF(0, 0));
    EXPECT_EQ(out[0].points.back(), QPointF(100, 0));
    EXPECT_GT(out[0].points[7].y(), 0);  // a sorts before b: bent one way
    EXPECT_GT(out[1].points[7].y(), 0);  // b → a runs back, bent the other way round: the same side
    EXPECT_TRUE(smoothPath({{0, 0}}).isEmpty());
    EXPECT_EQ(smoothPath({{0, 0}, {0, 100}}).elementCount(), 4);
    EXPECT_EQ(smoothPath({{0, 0}, {0, 50}, {10, 100}}).elementCount(), 7);
    const QPolygonF head = arrowhead({0, 99}, {0, 100}, 5.5);  // two points: straight down
    ASSERT_EQ(head.size(), 3);
    EXPECT_EQ(head[0], QPointF(0, 100));
    EXPECT_DOUBLE_EQ(head[1].y(), 94.5);
    EXPECT_TRUE(arrowhead({0, 0}, {0, 0.5}, 5).isEmpty());
}

TEST(TagMapFocus, RelatedSetStatisticsAndSearch) {
    const TagGraph g = graphOf({tag("root"), tag("mid", {"root"}), tag("leaf", {"mid"}), tag("deep", {"leaf"}), tag("other"),
                                tag("co", {"root"}), tag("Tab"), tag("ab"), tag("abc")});
    EXPECT_EQ(relatedTags(g, QStringLiteral("mid")), (QStringList{"mid", "root", "leaf", "co", "deep"}));
    EXPECT_TRUE(relatedTags(g, QStringLiteral("none")).isEmpty());
    const QHash<QString, int> counts{{"root", 50}, {"mid", 49}, {"leaf", 3}};
    const TagStats s = calculateStats(g, counts);
    EXPECT_EQ(s.totalTags, 9);
    EXPECT_EQ(s.rootTags, 5);
    EXPECT_EQ(s.maxDepth, 3);
    EXPECT_NEAR(s.averageNotes, 102.0 / 9, 1e-9);
    ASSERT_EQ(s.overloadedTags.size(), 1);
    EXPECT_EQ(s.overloadedTags.front().first, QStringLiteral("root"));
    EXPECT_EQ(s.orphanTags, (QStringList{"deep", "other", "co", "Tab", "ab", "abc"}));
    ASSERT_EQ(s.hotTags.size(), 5);
    EXPECT_EQ(s.hotTags[0].first, QStringLiteral("root"));
    EXPECT_EQ(searchTags(g, QStringLiteral("AB")), (QStringList{"Tab", "ab", "abc"}));
    EXPECT_TRUE(searchTags(g, QString()).isEmpty());
}
