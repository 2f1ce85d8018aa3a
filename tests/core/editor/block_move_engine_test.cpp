// The block move engine on a real kit document: moves by direction and by target index
// as a table (runs, edges, refusals, lists, tasks and collapsible blocks), the caret after
// a move, the one forced snapshot and draft per move, and that the snapshot is the
// document as it was before (undo gives it back whole, without an edge paragraph).

#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/note_header_footer.h"
#include "block_move_recorder.h"
#include "qstring_printer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;
using namespace skerrow::rich::testing;

namespace {

struct MoveCase {
    const char* name;
    QStringList ids;
    std::optional<int> direction;
    std::optional<int> target;
    bool moved;
    QStringList after;  // with header H and footer F
};

class BlockMoveTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(BlockMoveTable, MovesOrRefuses) {
    const MoveCase& c = GetParam();
    RecordingContext ctx(xyz(true), true);
    const QStringList before = ctx.ids();
    std::vector<QString> ids(c.ids.begin(), c.ids.end());
    EXPECT_EQ(BlockMoveEngine::moveBlocks(ctx, ids, c.direction, c.target), c.moved) << c.name;
    EXPECT_EQ(ctx.ids(), c.after) << c.name;
    if (c.moved) {
        ASSERT_EQ(ctx.snapshots.size(), 1u) << c.name;
        EXPECT_TRUE(ctx.snapshots[0].force);
        EXPECT_EQ(ctx.snapshots[0].tag, "blockMove");
        // The snapshot holds the document as it was: undo brings back exactly that.
        EXPECT_EQ(ctx.snapshots[0].ids, before) << c.name;
        EXPECT_EQ(ctx.calls.mid(0, 2), QStringList({"invalidate", "draft:blockMove"})) << c.name;
        EXPECT_EQ(ctx.calls.last(), "refresh");
        EXPECT_EQ(ctx.changeNotices, 1) << "listeners hear one change: " << c.name;
    } else {
        EXPECT_TRUE(ctx.snapshots.empty()) << c.name;
        EXPECT_TRUE(ctx.calls.isEmpty()) << c.name;
        EXPECT_EQ(ctx.changeNotices, 0) << c.name;
    }
}

const QStringList kOriginal{"H", "X", "Y", "Z", "F"};

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockMoveTable,
    ::testing::Values(
        MoveCase{"X down", {"X"}, 1, {}, true, {"H", "Y", "X", "Z", "F"}},
        MoveCase{"Z up", {"Z"}, -1, {}, true, {"H", "X", "Z", "Y", "F"}},
        MoveCase{"Y,Z up", {"Y", "Z"}, -1, {}, true, {"H", "Y", "Z", "X", "F"}},
        MoveCase{"ids in any order", {"Z", "Y"}, -1, {}, true, {"H", "Y", "Z", "X", "F"}},
        MoveCase{"X,Y down", {"X", "Y"}, 1, {}, true, {"H", "Z", "X", "Y", "F"}},
        MoveCase{"Y,Z to Y's own index", {"Y", "Z"}, {}, 2, false, kOriginal},
        // A run that ends at the last body block, dropped after itself: it stays last with
        // an empty paragraph before it.
        MoveCase{"Y,Z to just after Z", {"Y", "Z"}, {}, 4, true, {"H", "X", "E", "Y", "Z", "F"}},
        MoveCase{"Y,Z to X's index", {"Y", "Z"}, {}, 1, true, {"H", "Y", "Z", "X", "F"}},
        MoveCase{"X to after Y", {"X"}, {}, 3, true, {"H", "Y", "X", "Z", "F"}},
        MoveCase{"Y to just after itself", {"Y"}, {}, 3, false, kOriginal},
        MoveCase{"X beyond the footer", {"X"}, {}, 99, true, {"H", "Y", "Z", "X", "F"}},
        MoveCase{"X before the header", {"X"}, {}, 0, false, kOriginal},
        MoveCase{"top block up", {"X"}, -1, {}, true, {"H", "X", "E", "Y", "Z", "F"}},
        MoveCase{"bottom block down", {"Z"}, 1, {}, true, {"H", "X", "Y", "E", "Z", "F"}},
        MoveCase{"last block after itself", {"Z"}, {}, 4, true, {"H", "X", "Y", "E", "Z", "F"}},
        MoveCase{"not adjacent", {"X", "Z"}, 1, {}, false, kOriginal},
        MoveCase{"duplicate id", {"X", "X"}, 1, {}, false, kOriginal},
        MoveCase{"the header", {"__qv_virtual_header__"}, 1, {}, false, kOriginal},
        MoveCase{"the footer", {"__qv_virtual_footer__"}, -1, {}, false, kOriginal},
        MoveCase{"unknown id", {"Q"}, 1, {}, false, kOriginal},
        MoveCase{"no ids", {}, 1, {}, false, kOriginal},
        MoveCase{"a direction of 2", {"X"}, 2, {}, false, kOriginal},
        MoveCase{"both direction and target", {"X"}, 1, 3, false, kOriginal}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
        return QString::fromUtf8(info.param.name).replace(QRegularExpression("[^A-Za-z0-9]+"), "_").toStdString();
    });

TEST(BlockMoveEngine, ListsTasksAndCollapsibleBlocksMoveWhole) {
    std::vector<k::NodePtr> nodes{
        para("intro"),
        k::ListItemNode::create("li1", k::ListType::unordered, k::AttributedText("one"), 1),
        k::ListItemNode::create("li2", k::ListType::ordered, k::AttributedText("two")),
        k::TaskNode::create("task", true, k::AttributedText("done"), 2),
        QVCollapsibleBlockNode::create("fold", k::AttributedText("title"), k::AttributedText("body"), false),
        para("outro"),
    };
    std::vector<k::NodePtr> originals = nodes;
    RecordingContext ctx(std::move(nodes), false);
    // The two list items out of the list, past the task and the fold.
    ASSERT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"li1", "li2"}, std::nullopt, 5));
    EXPECT_EQ(ctx.ids(), QStringList({"intro", "task", "fold", "li1", "li2", "outro"}));
    // The fold into the list's place, then up past the top.
    ASSERT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"fold"}, -1, std::nullopt));
    ASSERT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"fold"}, std::nullopt, 0));
    EXPECT_EQ(ctx.ids(), QStringList({"fold", "intro", "task", "li1", "li2", "outro"}));
    ASSERT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"fold"}, -1, std::nullopt));
    EXPECT_EQ(ctx.ids(), QStringList({"fold", "E", "intro", "task", "li1", "li2", "outro"}));
    // Each node is the very node it was: kind, indent, completion and fold state kept.
    for (const k::NodePtr& n : originals) EXPECT_EQ(ctx.doc.nodeById(n->id()), n) << n->id().toStdString();
    EXPECT_EQ(ctx.snapshots.size(), 4u);
}

TEST(BlockMoveEngine, WithoutVirtualNodesTheEdgesAreTheDocumentsEnds) {
    RecordingContext ctx(xyz(false), false);
    EXPECT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"X"}, -1, std::nullopt));
    EXPECT_EQ(ctx.ids(), QStringList({"X", "E", "Y", "Z"}));
    EXPECT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"X"}, std::nullopt, 4));
    EXPECT_EQ(ctx.ids(), QStringList({"E", "Y", "Z", "X"}));
    RecordingContext empty({}, false);
    EXPECT_FALSE(BlockMoveEngine::moveBlocks(empty, {"X"}, 1, std::nullopt));
    EXPECT_EQ(BlockMoveEngine::lastBodyNodeIndex(empty.doc), -1);
}

struct CaretCase {
    const char* name;
    k::DocumentSelection before;
    k::DocumentSelection after;
};

TEST(BlockMoveEngine, TheCaretFollowsTheMovedBlockOrGoesToItsStart) {
    const auto at = [](const char* id, int offset) { return k::DocumentPosition::text(id, offset); };
    const CaretCase cases[] = {
        {"caret inside X keeps its offset", k::DocumentSelection::collapsed(at("X", 3)),
         k::DocumentSelection::collapsed(at("X", 3))},
        {"caret in Z goes to the start of X", k::DocumentSelection::collapsed(at("Z", 4)),
         k::DocumentSelection::collapsed(at("X", 0))},
        {"a range ending in X becomes a caret at its extent", {at("Z", 1), at("X", 2)},
         k::DocumentSelection::collapsed(at("X", 2))},
        {"an offset past the text is clamped", k::DocumentSelection::collapsed(at("X", 99)),
         k::DocumentSelection::collapsed(at("X", 6))},
    };
    for (const CaretCase& c : cases) {
        RecordingContext ctx(xyz(true), true);
        ctx.selection = c.before;
        ASSERT_TRUE(BlockMoveEngine::moveBlocks(ctx, {"X"}, 1, std::nullopt)) << c.name;
        EXPECT_EQ(ctx.selection, c.after) << c.name;
        EXPECT_TRUE(ctx.calls.contains("visible:X")) << c.name;
    }
}

TEST(BlockMoveEngine, SelectedBodyIdsLeaveTheVirtualNodesOut) {
    k::Document doc(xyz(true));
    const auto at = [](const QString& id, int offset) { return k::DocumentPosition::text(id, offset); };
    EXPECT_EQ(BlockMoveEngine::getSelectedBodyNodeIds(doc, {at("X", 3), at("Y", 2)}), std::vector<QString>({"X", "Y"}));
    EXPECT_EQ(BlockMoveEngine::getSelectedBodyNodeIds(doc, {at("Z", 1), at("X", 0)}),
              std::vector<QString>({"X", "Y", "Z"}));
    const k::DocumentPosition header = k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::upstream);
    const k::DocumentPosition footer = k::DocumentPosition::block(kNoteFooterNodeId, k::BlockEdge::downstream);
    EXPECT_EQ(BlockMoveEngine::getSelectedBodyNodeIds(doc, {header, footer}), std::vector<QString>({"X", "Y", "Z"}));
    EXPECT_TRUE(BlockMoveEngine::getSelectedBodyNodeIds(doc, {at("gone", 0), at("X", 0)}).empty());
}

}  // namespace
