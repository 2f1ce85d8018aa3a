#include "core/tags/tag_analytics.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

QStringList ids(const QList<TagStats>& list) {
    QStringList out;
    for (const TagStats& t : list) out << t.tagId;
    return out;
}

}  // namespace

TEST(TagAnalyticsTest, CountsUsageDepthRootsLeavesAndOrphansOverAHierarchyWithALoop) {
    TagGraph g;
    // X > Y > Z; A and B parents of each other; W under Y and X (a shared ancestor); lone.
    for (const TagNode& n : {TagNode::make(s("X"), s("X")), TagNode::make(s("Y"), s("Y"), {s("X")}),
                             TagNode::make(s("Z"), s("Z"), {s("Y")}), TagNode::make(s("A"), s("A"), {s("B")}),
                             TagNode::make(s("B"), s("B"), {s("A")}), TagNode::make(s("W"), s("W"), {s("Y"), s("X")}),
                             TagNode::make(s("lone"), s("lone"))})
        g.addTag(n);
    const QList<TaggedNote> notes = {{s("n1"), {s("X"), s("Z"), s("ghost")}}, {s("n2"), {s("Z"), s("Z")}}};
    const TagAnalyticsSummary a = computeTagAnalytics(g, notes);
    EXPECT_EQ(a.totalTags, 7);
    EXPECT_EQ(a.totalUsages, 5);  // ghost counts, Z twice in one note counts twice
    EXPECT_EQ(a.maxDepth, 3);
    QSet<QString> visited;
    EXPECT_EQ(tagSubtreeDepth(g, s("A"), visited), 2);  // the loop ends
    visited.clear();
    EXPECT_EQ(tagSubtreeDepth(g, s("X"), visited), 3);  // W met again through Y counts 0
    EXPECT_EQ(a.rootCount, 2);                           // X and lone; A and B lie on a loop
    EXPECT_EQ(a.leafCount, 3);                           // Z, W, lone
    EXPECT_EQ(a.unusedCount, 5);
    EXPECT_EQ(ids(a.orphans), (QStringList{s("W"), s("lone")}));
    EXPECT_EQ(a.topUsed.first().tagId, s("Z"));
    EXPECT_EQ(a.topUsed.first().usageCount, 3);
    EXPECT_EQ(a.topConnected.first().tagId, s("Y"));  // one parent, two children
    EXPECT_FALSE(ids(a.topConnected).contains(s("lone")));
    EXPECT_NEAR(a.averageUsage, 5.0 / 7, 1e-9);
}

TEST(TagAnalyticsTest, ListsHoldTenAndAnEmptyGraphCountsNothing) {
    const TagAnalyticsSummary none = computeTagAnalytics(TagGraph(), {});
    EXPECT_EQ(none.totalTags, 0);
    EXPECT_EQ(none.averageUsage, 0.0);
    EXPECT_TRUE(none.topUsed.isEmpty());
    TagGraph g;
    for (int i = 0; i < 11; ++i) g.addTag(TagNode::make(QString::number(i), QString::number(i)));
    const TagAnalyticsSummary a = computeTagAnalytics(g, {});
    EXPECT_EQ(a.orphanCount, 11);
    EXPECT_EQ(a.orphans.size(), 10);
    EXPECT_EQ(a.topUsed.size(), 10);
    EXPECT_TRUE(a.topConnected.isEmpty());
}
