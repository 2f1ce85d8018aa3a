// The outline's heading tree, its visible rows under collapsed headings, the parents that
// "Collapse All" folds, and the active heading for a caret offset.

#include "markdown/outline_tree.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::markdown;

namespace {

// Headings "Lx text" one per line, offsets as the rich outline counts them.
std::vector<OutlineItem> items(std::initializer_list<std::pair<int, const char*>> list) {
    std::vector<OutlineItem> out;
    int offset = 0;
    for (const auto& [level, text] : list) {
        out.push_back({level, QString::fromUtf8(text), offset});
        offset += level + 1 + int(strlen(text)) + 1;
    }
    return out;
}

QString rows(const std::vector<FlatRow>& flat) {
    QStringList out;
    for (const FlatRow& r : flat) out << r.node->item.text + QString::number(r.depth);
    return out.join(QLatin1Char(' '));
}

int offsetOf(const std::vector<OutlineItem>& list, const char* text) {
    for (const OutlineItem& i : list)
        if (i.text == QLatin1String(text)) return i.offset;
    return -1;
}

}  // namespace

TEST(OutlineTree, BuildsByLevelAndIndentsByLevel) {
    struct Case {
        std::vector<OutlineItem> in;
        const char* rows;  // text and depth of each row, all expanded
        int roots;
    };
    const Case cases[] = {
        {{}, "", 0},
        {items({{1, "a"}, {2, "b"}, {3, "c"}, {2, "d"}}), "a0 b1 c2 d1", 1},
        {items({{1, "a"}, {3, "b"}, {2, "c"}}), "a0 b2 c1", 1},  // c pops b: siblings at different depths
        {items({{3, "x"}, {1, "y"}}), "x2 y0", 2},
        {items({{2, "a"}, {2, "b"}}), "a1 b1", 2},
        {{{9, "deep", 0}, {0, "flat", 5}}, "deep6 flat0", 2},  // depth clamped; the tree follows the raw level
    };
    for (const Case& c : cases) {
        const std::vector<OutlineNode> tree = OutlineHelper::buildTree(c.in);
        EXPECT_EQ(int(tree.size()), c.roots);
        EXPECT_EQ(rows(OutlineHelper::flattenVisible(tree, {})), QString::fromUtf8(c.rows));
    }
    const auto tree = OutlineHelper::buildTree(items({{1, "a"}, {2, "b"}, {3, "c"}, {2, "d"}}));
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_EQ(tree[0].children[0].children[0].item.text, "c");
}

TEST(OutlineTree, CollapsedHeadingsHideTheirDescendants) {
    const auto list = items({{1, "a"}, {2, "b"}, {3, "c"}, {2, "d"}});
    const auto tree = OutlineHelper::buildTree(list);
    const int a = offsetOf(list, "a"), b = offsetOf(list, "b"), c = offsetOf(list, "c");
    EXPECT_EQ(rows(OutlineHelper::flattenVisible(tree, {b})), "a0 b1 d1");
    EXPECT_EQ(rows(OutlineHelper::flattenVisible(tree, {a})), "a0");
    EXPECT_EQ(rows(OutlineHelper::flattenVisible(tree, {a, b})), "a0");
    // An offset of a leaf or of nothing changes no row.
    EXPECT_EQ(rows(OutlineHelper::flattenVisible(tree, {c, 9999})), "a0 b1 c2 d1");
    EXPECT_EQ(OutlineHelper::parentOffsets(tree), (QSet<int>{a, b}));
    EXPECT_TRUE(OutlineHelper::parentOffsets(OutlineHelper::buildTree(items({{2, "x"}, {2, "y"}}))).isEmpty());
}

TEST(OutlineTree, TheActiveHeadingIsTheLastAtOrBeforeTheOffset) {
    const auto list = items({{1, "Intro"}, {2, "Details"}});  // offsets 0 and 8
    ASSERT_EQ(list[1].offset, 8);
    struct Case {
        int offset;
        std::optional<int> active;
    };
    const Case cases[] = {{-1, std::nullopt}, {0, 0}, {7, 0}, {8, 8}, {500, 8}};
    for (const Case& c : cases) EXPECT_EQ(OutlineHelper::activeOffset(list, c.offset), c.active) << c.offset;
    EXPECT_EQ(OutlineHelper::activeOffset({}, 3), std::nullopt);
    EXPECT_EQ(OutlineHelper::activeOffset({{1, "late", 10}}, 9), std::nullopt);
}
