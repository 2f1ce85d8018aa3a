// The tag inputs' arithmetic: the smart input's scores, bands and paths (a loop in the parents
// ends), and the quick popover's canonical ids, placement, chip order and parent candidates.

#include "core/tags/tag_input_logic.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::taginput;

namespace {

TagGraph graphOf(const QList<TagNode>& nodes) {
    TagGraph g;
    for (const TagNode& n : nodes) g.addTag(n);
    return g;
}

TagNode tag(const QString& id, const QStringList& parents = {}) { return TagNode::make(id, id, parents); }

QStringList ids(const QList<TagMatch>& ms) {
    QStringList out;
    for (const TagMatch& m : ms) out << m.tagId;
    return out;
}

}  // namespace

TEST(TagInputScores, BandsAndEdges) {
    struct Case {
        const char* text;
        const char* id;
        double score;
    };
    const Case cases[] = {
        {"pro", "Pro", 1.0},
        {"pro", "Project", 0.86},
        {"pro", "Proj", 0.89},
        {"pro", "A-Pro", 0.68},
        {"wrk", "work", 0.425},
        {"wk", "work", 0.25},
        {"prj", "project", 3.0 / 7.0 * 0.5 + 0.05},
        {"xyz", "work", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(matchScore(QString::fromUtf8(c.text), QString::fromUtf8(c.id)), c.score, 1e-9) << c.text << " / " << c.id;
    }
    bool exact = false;
    matchScore(QStringLiteral("PRO"), QStringLiteral("pro"), &exact);
    EXPECT_TRUE(exact);
    // A prefix passes with 60 more characters and fails with 61; a substring up to position 39.
    EXPECT_GT(matchScore(QStringLiteral("a"), QStringLiteral("a") + QString(60, QLatin1Char('z'))), 0.3);
    EXPECT_LE(matchScore(QStringLiteral("a"), QStringLiteral("a") + QString(61, QLatin1Char('z'))), 0.3);
    EXPECT_GT(matchScore(QStringLiteral("q"), QString(39, QLatin1Char('z')) + QStringLiteral("q")), 0.3);
    EXPECT_LE(matchScore(QStringLiteral("q"), QString(40, QLatin1Char('z')) + QStringLiteral("q")), 0.3);
    // Fuzzy never reaches the substring band.
    EXPECT_LE(fuzzyScore(QStringLiteral("ab"), QStringLiteral("ab")), 0.6);
}

TEST(TagInputMatches, OrderLimitExistingAndTrailingSpace) {
    const TagGraph g = graphOf({tag("Pro"), tag("Project"), tag("A-Pro"), tag("Proj")});
    const QList<TagMatch> m = computeMatches(g, QStringLiteral("pro"), {});
    EXPECT_EQ(ids(m), (QStringList{"Pro", "Proj", "Project", "A-Pro"}));
    EXPECT_TRUE(m.front().exact);
    // Existing tags are never offered, compared exactly.
    EXPECT_EQ(ids(computeMatches(g, QStringLiteral("pro"), {"Pro"})), (QStringList{"Proj", "Project", "A-Pro"}));
    EXPECT_EQ(ids(computeMatches(g, QStringLiteral("pro"), {"pro"})).front(), QStringLiteral("Pro"));
    EXPECT_TRUE(computeMatches(g, QStringLiteral("pro "), {}).isEmpty());
    EXPECT_TRUE(computeMatches(g, QString(), {}).isEmpty());
    QList<TagNode> many;
    for (int i = 0; i < 12; ++i) many << tag(QStringLiteral("tag%1").arg(i));
    EXPECT_EQ(computeMatches(graphOf(many), QStringLiteral("tag"), {}).size(), 8);
}

TEST(TagInputPaths, SlashesParentsAndLoops) {
    TagGraph g = graphOf({tag("y"), tag("x", {"y"}), tag("t", {"x"}), tag("a"), tag("b", {"a"})});
    EXPECT_EQ(tagPath(g, QStringLiteral("a/b/c")), (QStringList{"a", "b", "c"}));
    TagMatch m{QStringLiteral("t"), QStringLiteral("t"), tagPath(g, QStringLiteral("t")), 1, true};
    EXPECT_EQ(m.pathDisplay(), QStringLiteral("y > x"));
    EXPECT_EQ(tagPath(g, QStringLiteral("y")), QStringList{"y"});
    EXPECT_EQ(tagPath(g, QStringLiteral("unknown")), QStringList{"unknown"});
    // A loop the graph would refuse, as an import or a peer may bring it: the walk ends.
    TagNode a = *g.node(QStringLiteral("a"));
    a.parents = {QStringLiteral("b")};
    g.updateNode(QStringLiteral("a"), a);
    EXPECT_EQ(tagPath(g, QStringLiteral("b")), (QStringList{"a", "b"}));
    EXPECT_EQ(tagPath(g, QStringLiteral("a")), (QStringList{"b", "a"}));
}

TEST(QuickPopoverLogic, CanonicalIds) {
    EXPECT_EQ(canon(QStringLiteral(" #Work ")), QStringLiteral("Work"));
    EXPECT_EQ(canon(QStringLiteral("a#b")), QStringLiteral("ab"));
    EXPECT_TRUE(canon(QStringLiteral("# ")).isEmpty());
}

TEST(QuickPopoverLogic, PlacementTable) {
    struct Case {
        const char* what;
        QRect anchor;
        QSize window;
        bool narrow, below;
        int width, top, bottomOffset, available, initialMax;
    };
    const Case cases[] = {
        {"wide, room below", {100, 40, 80, 24}, {1200, 800}, false, true, 360, 70, 0, 722, 440},
        {"wide, anchor low: above", {100, 500, 80, 24}, {1200, 800}, false, false, 360, 0, 306, 486, 440},
        {"wide, little room above", {100, 150, 80, 24}, {1200, 400}, false, false, 360, 0, 256, 136, 160},
        {"narrow", {10, 40, 80, 24}, {400, 900}, true, true, 384, 0, 0, 884, 560},
        {"narrowest", {10, 40, 80, 24}, {290, 900}, true, true, 274, 0, 0, 884, 560},
    };
    for (const Case& c : cases) {
        const PopoverPlacement p = placePopover(c.anchor, c.window, QMargins());
        EXPECT_EQ(p.narrow, c.narrow) << c.what;
        EXPECT_EQ(p.below, c.below) << c.what;
        EXPECT_EQ(p.width, c.width) << c.what;
        if (!c.narrow && c.below) {
            EXPECT_EQ(p.top, c.top) << c.what;
        }
        if (!c.narrow && !c.below) {
            EXPECT_EQ(p.bottomOffset, c.bottomOffset) << c.what;
        }
        EXPECT_EQ(p.available, c.available) << c.what;
        EXPECT_EQ(p.initialMaxHeight, c.initialMax) << c.what;
    }
}

TEST(QuickPopoverLogic, LayoutClampsAndAnchors) {
    const QSize win(1200, 800);
    const PopoverPlacement below = placePopover({1100, 40, 80, 24}, win, QMargins());
    // Kept 8 from the right edge; as tall as its content up to the maximum.
    EXPECT_EQ(layoutPopover(below, {1100, 40}, win, QMargins(), 0, 360, std::nullopt, 300), QRect(832, 70, 360, 300));
    EXPECT_EQ(layoutPopover(below, {1100, 40}, win, QMargins(), 0, 360, std::nullopt, 2000).height(), 440);
    // The grip's height override is clamped at layout to [240, cap].
    EXPECT_EQ(layoutPopover(below, {1100, 40}, win, QMargins(), 0, 360, 100, 2000).height(), 240);
    EXPECT_EQ(layoutPopover(below, {1100, 40}, win, QMargins(), 0, 360, 5000, 2000).height(), 722);
    const PopoverPlacement above = placePopover({100, 500, 80, 24}, win, QMargins());
    const QRect a = layoutPopover(above, {100, 500}, win, QMargins(), 0, 360, std::nullopt, 300);
    EXPECT_EQ(a.bottom() + 1, 494);  // 6 above the anchor's top
    // Narrow: centred, anchored to the bottom, the keyboard lifting it.
    const QSize small(400, 900);
    const PopoverPlacement n = placePopover({10, 40, 80, 24}, small, QMargins());
    EXPECT_EQ(layoutPopover(n, {10, 40}, small, QMargins(), 0, 384, std::nullopt, 300), QRect(8, 592, 384, 300));
    EXPECT_EQ(layoutPopover(n, {10, 40}, small, QMargins(), 300, 384, std::nullopt, 300).bottom() + 1, 900 - 350);
    EXPECT_EQ(resizedWidth(360, 500), 520);
    EXPECT_EQ(resizedWidth(360, -500), 280);
}

TEST(QuickPopoverLogic, ChipReorder) {
    struct Case {
        int from, to;
        QStringList want;
    };
    const Case cases[] = {
        {0, 2, {"b", "a", "c", "d"}},
        {3, 0, {"d", "a", "b", "c"}},
        {1, 1, {"a", "b", "c", "d"}},
        {0, 9, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        QStringList list{"a", "b", "c", "d"};
        reorderChips(list, c.from, c.to);
        EXPECT_EQ(list, c.want) << c.from << "→" << c.to;
    }
}

TEST(QuickPopoverLogic, ParentCandidatesAndPickerPlacement) {
    const TagGraph g = graphOf({tag("root"), tag("b", {"root"}), tag("Z"), tag("c", {"b"}), tag("a")});
    // Neither the tag nor its descendants; by character code (upper case first).
    EXPECT_EQ(parentCandidates(g, QStringLiteral("b")), (QStringList{"Z", "a", "root"}));
    EXPECT_EQ(parentCandidates(g, QStringLiteral("root")), (QStringList{"Z", "a"}));
    EXPECT_EQ(placeParentPicker({100, 100}, {1200, 800}), QPoint(100, 124));
    EXPECT_EQ(placeParentPicker({1000, 100}, {1200, 800}), QPoint(932, 124));
    EXPECT_EQ(placeParentPicker({100, 480}, {1200, 800}), QPoint(100, 180));
}
