#include "services/explorer/tag_tree_builder.h"
#include "core/tags/tag_names.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "qstring_printer.h"
#include "utils/seeded_random.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

namespace {

Entry note(const QString& id, QStringList tags, qint64 updated = 0) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"),
                                       NoteMeta(id, false, NoteKind::note, std::nullopt, tags, o), kMaskedBody, updated, true);
}

QStringList ids(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->id();
    return out;
}

QStringList names(const std::vector<TagTreeNode>& nodes) {
    QStringList out;
    for (const TagTreeNode& n : nodes) out << n.name;
    return out;
}

const TagTreeNode* find(const std::vector<TagTreeNode>& nodes, const QString& name) {
    for (const TagTreeNode& n : nodes) {
        if (n.name == name) return &n;
        if (const TagTreeNode* c = find(n.children, name)) return c;
    }
    return nullptr;
}

TagNode tag(const QString& name, QStringList parents = {}, std::optional<qint64> created = {},
            std::optional<qint64> order = {}) {
    TagNode n = TagNode::make(name, name, parents);
    n.createdAt = created;
    n.sortOrder = order;
    return n;
}

class TagTreeBuilderTest : public ::testing::Test {
protected:
    ScopedLocalization en{QStringLiteral("en")};
};

}  // namespace

TEST_F(TagTreeBuilderTest, GraphModeListsANoteOnlyUnderItsDeepestTag) {
    TagGraph graph;
    graph.addTag(tag("Work"));
    graph.addTag(tag("Plans", {"Work"}));
    graph.addTag(tag("Home"));
    const EntryList notes = {note("both", {"Work", "Plans"}, 2), note("work", {"Work", " Work"}, 3), note("bare", {}, 1),
                             note("stray", {"Loose", "Today", "  "}, 4)};  // " Work" is Work once trimmed
    const TagTree tree = buildTagGraphTree(notes, graph, "name", kNames);
    ASSERT_FALSE(tree.empty);
    // The untagged node first, then the graph's roots in order, then names the graph lacks.
    EXPECT_EQ(names(tree.roots), (QStringList{"(Untagged)", "Home", "Work", "Loose"}));
    const TagTreeNode* work = find(tree.roots, "Work");
    ASSERT_TRUE(work);
    EXPECT_EQ(ids(work->notes), QStringList{"work"});
    EXPECT_EQ(work->badge(true), "1/2");
    const TagTreeNode* plans = find(tree.roots, "Plans");
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->depth, 1);
    EXPECT_EQ(ids(plans->notes), QStringList{"both"});
    EXPECT_EQ(plans->badge(true), "1");
    EXPECT_FALSE(find(tree.roots, "Home")->hasContent());
    EXPECT_EQ(find(tree.roots, "Home")->badge(true), "");
    EXPECT_EQ(find(tree.roots, "(Untagged)")->key, "taggraph:(Untagged)");
    EXPECT_EQ(find(tree.roots, "Loose")->directCount, 1);
    EXPECT_EQ(tree.maxDepth, 1);
}

TEST_F(TagTreeBuilderTest, NoShownNotesIsAnEmptyTreeEvenWithTags) {
    TagGraph graph;
    graph.addTag(tag("Work"));
    EXPECT_TRUE(buildTagGraphTree({}, graph, "name", kNames).empty);
    EXPECT_TRUE(buildTagPathTree({}, kNames).empty);
}

TEST_F(TagTreeBuilderTest, SortModesOrderTheGraphsRows) {
    TagGraph graph;
    graph.addTag(tag("b", {}, 30, 2));
    graph.addTag(tag("a", {}, std::nullopt, std::nullopt));
    graph.addTag(tag("c", {}, 10, 1));
    const EntryList notes = {note("1", {"a"}), note("2", {"a"}), note("3", {"c"}), note("4", {"b"}), note("5", {"a"}),
                             note("6", {"c"})};
    const struct {
        const char* mode;
        QStringList order;
    } cases[] = {
        {"name", {"a", "b", "c"}},
        {"usage", {"a", "c", "b"}},
        {"created", {"a", "c", "b"}},  // no creation time counts as the oldest
        {"custom", {"c", "b", "a"}},   // no order after every order
    };
    for (const auto& c : cases) EXPECT_EQ(names(buildTagGraphTree(notes, graph, c.mode, kNames).roots), c.order) << c.mode;
}

TEST_F(TagTreeBuilderTest, PathModeReadsEachNotesTagsAsAPath) {
    const EntryList notes = {note("wp", {"Work", "Plans"}, 1), note("ba", {"B", "A"}, 2), note("ab", {"A", "B"}, 3),
                             note("a", {"A"}, 4), note("none", {}, 5), note("slash", {"x\x01y"}, 6)};
    const TagTree tree = buildTagPathTree(notes, kNames);
    EXPECT_EQ(names(tree.roots), (QStringList{"(Untagged)", "A", "B", "Work", "x\x01y"}));
    const TagTreeNode* work = find(tree.roots, "Work");
    ASSERT_TRUE(work);
    EXPECT_TRUE(work->notes.empty());
    EXPECT_EQ(work->badge(false), "1");
    ASSERT_EQ(work->children.size(), 1u);
    EXPECT_EQ(ids(work->children[0].notes), QStringList{"wp"});
    EXPECT_EQ(work->children[0].key, QStringLiteral("tagtree:Work") + QChar(1) + "Plans");
    const TagTreeNode& a = tree.roots[1];
    EXPECT_EQ(ids(a.notes), QStringList{"a"});
    EXPECT_EQ(a.badge(false), "2");
    EXPECT_EQ(tree.roots.back().key, "tagtree:x/y");  // the separator inside a tag becomes "/"
    EXPECT_TRUE(pathInside(QStringLiteral("Work") + QChar(1) + "Plans", "Work"));
    EXPECT_FALSE(pathInside("Workshop", "Work"));
    EXPECT_EQ(tree.maxDepth, 1);
}

TEST_F(TagTreeBuilderTest, TheLevelMenuAndItsChoices) {
    auto values = [](int depth) {
        QList<int> out;
        for (const LevelMenuItem& i : levelMenu(depth)) out << i.value;
        return out;
    };
    EXPECT_EQ(values(0), (QList<int>{0, 1}));
    EXPECT_EQ(values(2), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(values(7), (QList<int>{0, 1, 2, 3, 4, 5, 999}));
    EXPECT_EQ(levelMenu(0)[1].label, "Expand 1 level");

    std::map<QString, bool> open{{"other", true}};
    const std::vector<std::pair<QString, int>> keys = {{"r", 0}, {"c", 1}, {"g", 2}};
    applyLevel(open, keys, 1);
    EXPECT_EQ(open, (std::map<QString, bool>{{"other", true}, {"r", true}, {"c", false}, {"g", false}}));
    applyLevel(open, keys, 999);
    EXPECT_TRUE(open["g"]);
    applyLevel(open, keys, 0);
    EXPECT_FALSE(open["r"]);
    EXPECT_TRUE(open["other"]);
}

namespace {

// The path tree told step by step: the notes by path key and the parts of each key in one
// pass, then every node from them (its subtree by the keys inside it, its children by the
// parts lists below it), the level menu's keys as each note's prefixes in the order met. A
// node is its key: parts that differ only in U+0001 against "/" are one node, named as met
// first.
TagTree plainPathTree(const EntryList& notes) {
    OrderedMap<EntryList> byKey;
    OrderedMap<QStringList> partsOf;
    OrderedMap<QString> nameOf;
    TagTree tree;
    for (const Entry& e : notes) {
        QStringList parts = treeTagsOf(*e, kNames);
        if (parts.isEmpty()) parts = {untaggedLabel()};
        const QString key = pathKey(parts);
        byKey[key].push_back(e);
        partsOf[key] = parts;
        for (int i = 1; i <= parts.size(); ++i) {
            const QString k = pathKey(parts.mid(0, i));
            if (!nameOf.contains(k)) {
                nameOf[k] = parts[i - 1];
                tree.keys.emplace_back(QStringLiteral("tagtree:") + k, i - 1);
            }
            tree.maxDepth = std::max(tree.maxDepth, i - 1);
        }
    }
    tree.empty = byKey.size() == 0;
    const auto byName = [&](QStringList& keys) {
        std::sort(keys.begin(), keys.end(),
                  [&](const QString& a, const QString& b) { return QString::compare(nameOf.value(a), nameOf.value(b)) < 0; });
    };
    std::function<TagTreeNode(const QString&, int)> node = [&](const QString& key, int depth) {
        TagTreeNode n;
        n.key = QStringLiteral("tagtree:") + key;
        n.name = nameOf.value(key);
        n.depth = depth;
        n.untagged = depth == 0 && n.name == untaggedLabel();
        for (const auto& [k, list] : byKey)
            if (pathInside(k, key)) n.subtreeCount += int(list.size());
        if (const EntryList* own = byKey.find(key)) n.notes = *own;
        std::stable_sort(n.notes.begin(), n.notes.end(), [](const Entry& a, const Entry& b) {
            return a->meta.updatedMs.value_or(0) > b->meta.updatedMs.value_or(0);
        });
        n.directCount = int(n.notes.size());
        QStringList children;
        for (const auto& [k, parts] : partsOf)
            if (parts.size() > depth + 1 && pathKey(parts.mid(0, depth + 1)) == key) {
                const QString child = pathKey(parts.mid(0, depth + 2));
                if (!children.contains(child)) children << child;
            }
        byName(children);
        for (const QString& c : children) {
            TagTreeNode child = node(c, depth + 1);
            if (child.subtreeCount > 0) n.children.push_back(std::move(child));
        }
        return n;
    };
    QStringList roots;
    for (const auto& [k, parts] : partsOf)
        if (const QString r = pathKey({parts.first()}); !roots.contains(r)) roots << r;
    byName(roots);
    for (const QString& r : roots) tree.roots.push_back(node(r, 0));
    return tree;
}

void expectSameNodes(const std::vector<TagTreeNode>& got, const std::vector<TagTreeNode>& want) {
    ASSERT_EQ(names(got), names(want));
    for (std::size_t i = 0; i < want.size(); ++i) {
        const TagTreeNode &a = got[i], &b = want[i];
        ASSERT_EQ(a.key, b.key);
        ASSERT_EQ(a.depth, b.depth) << b.key.toStdString();
        ASSERT_EQ(a.untagged, b.untagged) << b.key.toStdString();
        ASSERT_EQ(a.directCount, b.directCount) << b.key.toStdString();
        ASSERT_EQ(a.subtreeCount, b.subtreeCount) << b.key.toStdString();
        ASSERT_EQ(ids(a.notes), ids(b.notes)) << b.key.toStdString();
        expectSameNodes(a.children, b.children);
    }
}

}  // namespace

// Generated notes whose tags repeat within a note, carry blanks, the separator, date-filter
// labels and empty names, share modification times and include the untagged label itself:
// the built tree is the plain one, node for node.
TEST_F(TagTreeBuilderTest, PathModeMatchesThePlainBuildOnGeneratedNotes) {
    const QStringList pool = {"a", "b", "B", "ab", " a ", "c\x01" "d", "Today", "", "(Untagged)", "z", "日志", "a/b", "c/d"};
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SeededRandom rng(seed);
        EntryList notes;
        for (int i = 0; i < 1500; ++i) {
            QStringList tags;
            const int count = int(rng.nextBelow(6));
            for (int t = 0; t < count; ++t) tags << pool[qsizetype(rng.nextBelow(quint64(pool.size())))];
            notes.push_back(note(QStringLiteral("n%1").arg(i), tags, qint64(rng.nextBelow(50))));
        }
        const TagTree got = buildTagPathTree(notes, kNames), want = plainPathTree(notes);
        EXPECT_EQ(got.empty, want.empty);
        EXPECT_EQ(got.maxDepth, want.maxDepth);
        EXPECT_EQ(got.keys, want.keys);
        expectSameNodes(got.roots, want.roots);
    }
    EXPECT_TRUE(buildTagPathTree({}, kNames).empty);
}
