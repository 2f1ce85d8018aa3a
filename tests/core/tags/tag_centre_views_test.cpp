#include "core/tags/tag_centre_views.h"
#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

TagNode tag(const char* id, QStringList parents = {}) { return TagNode::make(s(id), s(id), parents); }

QStringList ids(const QList<TagNode>& tags) {
    QStringList out;
    for (const TagNode& t : tags) out << t.tagId;
    return out;
}

// Notes on which c mostly comes with p: the graph infers p as c's parent.
NoteTagSets cUnderP() {
    NoteTagSets notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back({QString::number(i), i < 8 ? QStringList{s("c"), s("p")} : i < 16 ? QStringList{s("p")} : QStringList{s("o")}});
    return notes;
}

}  // namespace

TEST(TagCentreViews, TreeRowsFollowTheEffectiveHierarchyAndMarkManualLinks) {
    TagServiceV2 service;
    service.bindLoadedGraph({tag("p"), tag("c"), tag("o"), tag("kid", {s("p")})});
    service.inferHierarchyFromNotes(cUnderP());
    ASSERT_EQ(service.graph().getEffectiveParent(s("c")), s("p"));
    const QList<TagTreeRow> rows = buildTagTreeRows(service.graph());
    QStringList order;
    for (const TagTreeRow& r : rows) order << r.tagId + QString::number(r.depth);
    EXPECT_EQ(order, (QStringList{s("p0"), s("c1"), s("kid1"), s("o0")}));
    EXPECT_EQ(rows[0].childCount, 2);
    EXPECT_FALSE(rows[1].manualLink);  // c hangs under p by inference
    EXPECT_TRUE(rows[2].manualLink);
    EXPECT_EQ(rows[2].treeParentId, s("p"));
}

TEST(TagCentreViews, TagsOnAnEffectiveParentLoopStandAtTheTop) {
    // p's manual parent is c while c's inferred parent is p: no root reaches either.
    TagServiceV2 service;
    service.bindLoadedGraph({tag("p"), tag("c"), tag("o")});
    service.inferHierarchyFromNotes(cUnderP());
    ASSERT_EQ(service.graph().getEffectiveParent(s("c")), s("p"));
    test::run(service.addParent(s("p"), s("c")));
    ASSERT_EQ(service.graph().getEffectiveParent(s("p")), s("c"));
    ASSERT_EQ(service.graph().getEffectiveParent(s("c")), s("p"));
    ASSERT_FALSE(service.graph().getRoots().contains(s("p")));
    const QList<TagTreeRow> rows = buildTagTreeRows(service.graph());
    QStringList seen;
    for (const TagTreeRow& r : rows) seen << r.tagId;
    seen.sort();
    EXPECT_EQ(seen, (QStringList{s("c"), s("o"), s("p")}));  // every tag once, no endless descent
}

TEST(TagCentreViews, CardsSortByCodeUnitsAndTheListByNameOrChildren) {
    TagGraph g;
    for (const TagNode& n : {tag("b"), tag("B"), tag("a"), tag("x", {s("b")}), tag("y", {s("b")}), tag("z", {s("a")})}) g.addTag(n);
    EXPECT_EQ(ids(sortTagsForCards({tag("b"), tag("B"), tag("a")})), (QStringList{s("B"), s("a"), s("b")}));
    const QList<TagNode> three{tag("b"), tag("B"), tag("a")};
    EXPECT_EQ(ids(sortTagsForList(three, g, TagSortOption::name, false)), (QStringList{s("b"), s("a"), s("B")}));
    EXPECT_EQ(ids(sortTagsForList(three, g, TagSortOption::children, false)), (QStringList{s("b"), s("a"), s("B")}));
    EXPECT_EQ(ids(sortTagsForList(three, g, TagSortOption::children, true)), (QStringList{s("B"), s("a"), s("b")}));
}

TEST(TagCentreViews, CloudWeightsAndAStableShuffle) {
    TagGraph g;
    for (const TagNode& n : {tag("big"), tag("small"), tag("k1", {s("big")}), tag("k2", {s("big")})}) g.addTag(n);
    OrderedMap<qint64> counts;
    counts.insert(s("big"), 10);
    const QList<TagNode> two{tag("big"), tag("small")};
    const QList<CloudEntry> cloud = buildTagCloud(two, g, counts);
    ASSERT_EQ(cloud.size(), 2);
    for (const CloudEntry& e : cloud) {
        if (e.tagId == s("big")) EXPECT_DOUBLE_EQ(e.sizeFactor, 1.35);  // w = 6.6
        else EXPECT_NEAR(e.sizeFactor, 1.0 / 6.6 * 0.5 + 0.85, 1e-9);
    }
    EXPECT_DOUBLE_EQ(buildTagCloud({tag("small")}, g, {}).front().sizeFactor, 1.35);
    QList<TagNode> many;
    for (int i = 0; i < 12; ++i) many << TagNode::make(QString::number(i), QString::number(i));
    auto order = [&] {
        QStringList out;
        for (const CloudEntry& e : buildTagCloud(many, g, {})) out << e.tagId;
        return out;
    };
    EXPECT_EQ(order(), order());
    EXPECT_NE(order(), ids(many));  // shuffled, not the graph's order
}

TEST(TagCentreViews, LastUsedTexts) {
    ScopedLocalization loc{s("en")};
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{-30, "Just now"}, {59, "Just now"}, {90, "1 m ago"}, {23 * 3600 + 59 * 60, "23 h ago"},
                 {6 * 86400 + 23 * 3600, "6 days ago"}, {7 * 86400, "3/7"}};
    for (const auto& c : cases) EXPECT_EQ(formatTagLastUsed(now.addSecs(-c.secondsAgo), now), s(c.text)) << c.secondsAgo;
}

TEST(TagCentreViews, CardTooltipListsKnownChildrenAndParents) {
    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    QList<TagNode> nodes{tag("area"), tag("top", {s("area")})};
    for (int i = 0; i < 10; ++i) nodes << TagNode::make(QStringLiteral("k%1").arg(i), QStringLiteral("k%1").arg(i), {s("top")});
    service.bindLoadedGraph(nodes);
    const QString text = tagCardTooltip(service, s("top"), QDateTime::currentDateTime());
    EXPECT_EQ(text, s("Includes: k0, k1, k2, k3, k4, k5, k6, k7, +2\nBelongs to: area"));
    EXPECT_EQ(tagCardTooltip(service, s("k9"), QDateTime::currentDateTime()), s("Belongs to: top"));
}

TEST(TagCentreViews, EvidencePercentsRoundHalvesUp) {
    EXPECT_EQ(evidencePercent(0.125, 0), s("13%"));
    EXPECT_EQ(evidencePercent(0.8125, 1), s("81.3%"));
    EXPECT_EQ(evidencePercent(0, 1), s("0.0%"));
}

TEST(TagCentreViews, RenameMessages) {
    ScopedLocalization loc{s("en")};
    const struct {
        TagRenameStatus status;
        const char* text;
        bool error;
    } cases[] = {{TagRenameStatus::renamed, "Rename: proj → project", false},
                 {TagRenameStatus::oldKept, "Rename: proj → project", false},
                 {TagRenameStatus::exists, "Tag \"project\" already exists", true},
                 {TagRenameStatus::binned, "Tag \"project\" already exists", true},
                 {TagRenameStatus::failed, "Rename failed: locked", true}};
    for (const auto& c : cases) {
        TagRenameOutcome o;
        o.status = c.status;
        o.error = s("locked");
        EXPECT_EQ(tagRenameMessage(o, s("proj"), s(" project ")), (TagCentreMessage{s(c.text), c.error}));
    }
    TagRenameOutcome same;
    EXPECT_FALSE(tagRenameMessage(same, s("a"), s("a")));
}

TEST(TagCentreViews, PresetNamesFollowTheLanguage) {
    {
        ScopedLocalization en{s("en")};
        EXPECT_EQ(presetDisplayName(s("工作 / Work")), s("Work"));
        EXPECT_EQ(presetDisplayName(s("My preset")), s("My preset"));
    }
    ScopedLocalization zh{s("zh")};
    EXPECT_EQ(presetDisplayName(s("进行中 / In Progress")), s("进行中"));
}
