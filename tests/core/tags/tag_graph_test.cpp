#include "core/tags/tag_graph.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
QStringList ids(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* t : list) out.push_back(s(t));
    return out;
}

TagGraph graphOf(std::initializer_list<std::pair<const char*, std::initializer_list<const char*>>> tags) {
    TagGraph g;
    for (const auto& [id, parents] : tags) g.addTag(TagNode::make(s(id), s(id), ids(parents)));
    return g;
}

}  // namespace

TEST(TagGraph, AddParentPutsTheNewestFirstAndKeepsAListedParentWhereItIs) {
    TagGraph g = graphOf({{"a", {}}, {"b", {}}, {"new", {}}, {"x", {"a", "b"}}});
    EXPECT_FALSE(g.addParent(s("x"), s("b")));
    EXPECT_EQ(g.node(s("x"))->parents, ids({"a", "b"}));
    EXPECT_FALSE(g.addParent(s("x"), s("new")));
    EXPECT_EQ(g.node(s("x"))->parents, ids({"new", "a", "b"}));
    EXPECT_EQ(g.getEffectiveParent(s("x")), s("new"));
    EXPECT_EQ(g.getChildren(s("a")), ids({"x"}));

    EXPECT_EQ(g.addParent(s("ghost"), s("a")), s("Child tag not found: ghost"));
    EXPECT_EQ(g.addParent(s("x"), s("ghost")), s("Parent tag not found: ghost"));
}

TEST(TagGraph, CycleChecksGiveTheirPathAndChangeNothing) {
    TagGraph g = graphOf({{"a", {}}, {"b", {"a"}}, {"c", {"b"}}});
    EXPECT_EQ(g.addParent(s("x"), s("x")), s("Child tag not found: x"));
    g.addTag(TagNode::make(s("x"), s("x")));
    EXPECT_EQ(g.addParent(s("x"), s("x")), QStringLiteral("Cycle detected: x \u2192 x"));

    const auto text = g.addParent(s("a"), s("c"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("Cycle detected: a \u2192 b \u2192 c \u2192 a"));
    EXPECT_TRUE(g.node(s("a"))->parents.isEmpty());

    const CycleCheckResult r = g.wouldCreateCycle(s("a"), s("c"));
    EXPECT_TRUE(r.hasCycle);
    EXPECT_EQ(r.path, ids({"a", "b", "c", "a"}));
    EXPECT_EQ(g.wouldCreateCycle(s("c"), s("a")).toString(), s("No cycle"));
    EXPECT_FALSE(g.validateNoCycles().hasCycle);

    // A cycle stored in a document is found by the whole-graph check.
    g.addTag(TagNode::make(s("a"), s("a"), ids({"b"})));
    const CycleCheckResult all = g.validateNoCycles();
    EXPECT_TRUE(all.hasCycle);
    EXPECT_EQ(all.path, ids({"a", "b", "a"}));
}

TEST(TagGraph, SoftDeleteKeepsLinksAndTheRecycleBinRemovesForGood) {
    TagGraph g = graphOf({{"p", {}}, {"c", {"p"}}, {"d", {}}});
    g.softDeleteTag(s("p"), 1234);
    EXPECT_EQ(g.node(s("p"))->deletedAt, 1234);
    EXPECT_EQ(g.tagIds(), ids({"c", "d"}));
    EXPECT_EQ(g.deletedTagIds(), ids({"p"}));
    // Filed under its soft-deleted parent: neither a root nor under a live tag.
    EXPECT_EQ(g.getEffectiveParent(s("c")), s("p"));
    EXPECT_EQ(g.getRoots(), ids({"d"}));
    EXPECT_FALSE(g.addParent(s("d"), s("p")));  // a soft-deleted parent still counts

    g.permanentlyDeleteTag(s("d"));  // live: left alone
    EXPECT_TRUE(g.contains(s("d")));

    g.restoreTag(s("p"));
    EXPECT_TRUE(g.node(s("p"))->isLive());
    g.softDeleteTag(s("p"), 5);
    g.emptyRecycleBin();
    EXPECT_FALSE(g.contains(s("p")));
    EXPECT_TRUE(g.node(s("c"))->parents.isEmpty());
    EXPECT_EQ(g.getRoots(), ids({"c", "d"}));
    EXPECT_EQ(g.node(s("d"))->parents, QStringList());
}

TEST(TagGraph, HierarchyWalksAndSiblingOrder) {
    TagGraph g = graphOf({{"a", {}}, {"b", {"a"}}, {"c", {"b", "b"}}, {"d", {"a"}}});
    EXPECT_EQ(g.getDescendants(s("a")), ids({"b", "d", "c"}));
    EXPECT_EQ(g.getAncestors(s("c")), ids({"b", "a"}));
    EXPECT_TRUE(g.getAncestors(s("nobody")).isEmpty());
    EXPECT_EQ(g.getEffectiveAncestors(s("c")), ids({"b", "a"}));
    EXPECT_EQ(g.getEffectiveChildren(s("a")), ids({"b", "d"}));
    EXPECT_EQ(g.getEffectiveDescendants(s("a")), ids({"b", "d", "c"}));

    g.removeParent(s("c"), s("b"));  // listed twice: only the first goes
    EXPECT_EQ(g.node(s("c"))->parents, ids({"b"}));

    g.reorderSiblings(ids({"b", "x", "d"}));
    EXPECT_EQ(g.node(s("b"))->sortOrder, 100);
    EXPECT_EQ(g.node(s("d"))->sortOrder, 300);
}

TEST(TagGraph, DocumentRoundTripsInGraphOrderWithOptionalMembersOnlyWhenSet) {
    TagGraph g;
    TagNode b = TagNode::make(s("Beta"), s("b"), ids({"a"}));
    b.createdAt = 10;
    b.aliases = ids({"β"});
    b.description = s("second");
    b.sortOrder = 200;
    g.addTag(TagNode::make(s("Alpha"), s("a")));
    g.addTag(b);
    g.softDeleteTag(s("a"), 99);
    const QString text = json::write(g.toJson());
    EXPECT_EQ(text, QStringLiteral(R"({"version":3,"tags":{"a":{"tag_id":"a","name":"Alpha","deleted_at":99},)"
                                   R"("b":{"tag_id":"b","name":"Beta","parents":["a"],"created_at":10,)"
                                   R"("aliases":["β"],"description":"second","sort_order":200}},"inference_version":1})"));
    const TagGraph back = TagGraph::fromJson(json::parseObject(text));
    EXPECT_EQ(json::write(back.toJson()), text);
    // A freshly loaded graph answers from a scan although its index is empty.
    EXPECT_EQ(back.getRoots(), QStringList());
    EXPECT_EQ(back.deletedTagIds(), ids({"a"}));
}

TEST(TagGraph, DocumentReadingRules) {
    // Version 2 ignores edge sets; non-object tags are skipped; lists keep text elements only.
    const TagGraph v2 = TagGraph::fromJson(json::parseObject(QStringLiteral(
        R"({"version":2,"tags":{"x":{"name":"X","parents":["p",5,"q"]},"bad":7},"blocked_edges":["x::p"]})")));
    EXPECT_TRUE(v2.inference().blockedEdges().isEmpty());
    EXPECT_EQ(v2.node(s("x"))->parents, ids({"p", "q"}));
    EXPECT_EQ(v2.node(s("x"))->tagId, s("x"));
    EXPECT_FALSE(v2.contains(s("bad")));

    const TagGraph v3 = TagGraph::fromJson(json::parseObject(QStringLiteral(
        R"({"version":3.9,"tags":{},"blocked_edges":["x::p",1],"suppressed_edges":{"x::q":4.7},"allowed_super_parents":["p"]})")));
    EXPECT_TRUE(v3.inference().blockedEdges().contains(s("x::p")));
    EXPECT_EQ(v3.inference().suppressedEdges().value(s("x::q")), 4);
    EXPECT_TRUE(v3.inference().allowedSuperParents().contains(s("p")));

    for (const char* bad : {R"({"tags":[]})", R"({"version":3,"suppressed_edges":{"a::b":"4"}})",
                            R"({"version":3,"blocked_edges":{}})", R"({"tags":{"t":{"name":1}}})",
                            R"({"tags":{"t":{"created_at":1.5}}})"}) {
        EXPECT_THROW(TagGraph::fromJson(json::parseObject(QString::fromUtf8(bad))), TypeError) << bad;
    }
}

TEST(TagGraph, CopyWithChangesOnlyWhatItIsGiven) {
    TagNode n = TagNode::make(s("N"), s("n"), ids({"p"}));
    n.deletedAt = 5;
    n.sortOrder = 100;
    n.description = s("d");
    const TagNode c = n.copyWith({.lastUsedAt = 7, .deletedAt = 9, .clearDeletedAt = true, .clearSortOrder = true});
    EXPECT_EQ(c.lastUsedAt, 7);
    EXPECT_FALSE(c.deletedAt);
    EXPECT_FALSE(c.sortOrder);
    EXPECT_EQ(c.description, s("d"));
    EXPECT_EQ(c.parents, ids({"p"}));
    EXPECT_FALSE(n.copyWith({.description = std::optional<std::optional<QString>>(std::in_place, std::nullopt)}).description);
}
