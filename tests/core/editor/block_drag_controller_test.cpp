// The block drag controller over a laid-out stand-in of the editor (blocks at fixed global
// heights that move with the scroll offset) and a real kit document: drop zones and
// auto-scroll speeds as tables, drop places while the pointer moves, drops that move or
// do not, the steps of auto-scroll on a manual clock, and the node texts of the ghost.

#include "block_move_recorder.h"
#include "core/editor/block_drag_controller.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/table_node.h"
#include "qstring_printer.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;
namespace k = skerrow::kit;

namespace {

// X, Y and Z 40 px high each from y = 100 (document coordinates), in an editor box of
// 800 x 600 at (0, 0); scrolling moves them up.
struct StandInLayout final : BlockDragLayoutProvider {
    explicit StandInLayout(RecordingContext& ctx) : ctx(ctx) {}
    double contentLeftOffset() const override { return 56; }
    double contentAreaWidth() const override { return 702; }
    std::optional<QRectF> getEditorGlobalRect() const override { return editor; }
    std::optional<QRectF> getNodeGlobalRect(const QString& id) const override {
        const std::vector<QString> ids = getBodyNodeIds();
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return QRectF(56, 100 + 40.0 * double(i) - offset, 702, heights.value(id, 40));
        return std::nullopt;
    }
    std::optional<BlockDragHit> hitTestNodeAtGlobalY(double y) const override {
        for (const QString& id : getBodyNodeIds())
            if (auto r = getNodeGlobalRect(id); r && y >= r->top() && y < r->top() + 40) return BlockDragHit{id, *r};
        return std::nullopt;
    }
    std::vector<QString> getBodyNodeIds() const override {
        std::vector<QString> out;
        for (const auto& n : ctx.doc.nodes())
            if (n->id() != kNoteHeaderNodeId && n->id() != kNoteFooterNodeId) out.push_back(n->id());
        return out;
    }
    QString getNodeTypeName(const QString& id) const override { return blockDragTypeName(*ctx.doc.nodeById(id)); }
    QString getNodePreviewText(const QString& id) const override {
        return blockDragPreviewText(*ctx.doc.nodeById(id));
    }
    std::optional<double> scrollOffset() const override { return offset; }
    double maxScrollExtent() const override { return 1000; }
    void jumpScrollTo(double o) override { offset = o; }

    RecordingContext& ctx;
    std::optional<QRectF> editor = QRectF(0, 0, 800, 600);
    QHash<QString, double> heights;
    double offset = 0;
};

struct Rig {
    Rig() : ctx(xyz(true), true), layout(ctx), controller(layout, ctx) {
        QObject::connect(&controller, &BlockDragController::changed, [this] { ++notices; });
    }
    // The middle of body block i's upper, middle and lower part.
    double upper(int i) const { return 100 + 40.0 * i + 5 - layout.offset; }
    double middle(int i) const { return 100 + 40.0 * i + 20 - layout.offset; }
    double lower(int i) const { return 100 + 40.0 * i + 35 - layout.offset; }
    ScopedManualClock clock;
    RecordingContext ctx;
    StandInLayout layout;
    BlockDragController controller;
    int notices = 0;
};

TEST(DropZone, ByTheFractionOfTheBlocksHeight) {
    const struct {
        double y, top, height;
        DropZone zone;
    } cases[] = {
        {100, 100, 40, DropZone::before}, {117.9, 100, 40, DropZone::before}, {118, 100, 40, DropZone::deadZone},
        {120, 100, 40, DropZone::deadZone}, {122, 100, 40, DropZone::deadZone}, {122.1, 100, 40, DropZone::after},
        {200, 100, 40, DropZone::after},  {0, 100, 40, DropZone::before},     {110, 100, 0, DropZone::deadZone},
        {90, 100, 0, DropZone::deadZone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculateDropZone(c.y, c.top, c.height), c.zone) << c.y << " in " << c.top << "+" << c.height;
    EXPECT_EQ(dropZoneName(DropZone::before), "DropZone.before");
    EXPECT_EQ(dropZoneName(DropZone::after), "DropZone.after");
    EXPECT_EQ(dropZoneName(DropZone::deadZone), "DropZone.deadZone");
}

TEST(AutoScrollDelta, GrowsWithTheSquareOfTheDepthIntoTheEdgeBand) {
    const struct {
        double y, delta;
    } cases[] = {{24, -2.5}, {0, -10}, {-30, -10}, {12, -5.625}, {48, 0}, {300, 0}, {552, 0}, {576, 2.5}, {600, 10},
                 {700, 10}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(calculateAutoScrollDelta(c.y, 600), c.delta) << c.y;
}

TEST(BlockDragController, HoverIsStoredOnceAndIgnoredWhileDragging) {
    Rig rig;
    rig.controller.onBlockHover(QString("Y"));
    rig.controller.onBlockHover(QString("Y"));
    EXPECT_EQ(rig.notices, 1);
    EXPECT_EQ(rig.controller.hoveredNodeId(), "Y");
    rig.controller.startDrag("Y", QPointF(20, rig.middle(1)), 0);
    rig.controller.onBlockHover(QString("Z"));
    EXPECT_EQ(rig.controller.hoveredNodeId(), "Y");
    rig.controller.cancelDrag();
    EXPECT_EQ(rig.controller.hoveredNodeId(), "Y") << "the hover outlives the drag";
}

TEST(BlockDragController, StartsOnceAndNeverForTheHeaderOrFooter) {
    Rig rig;
    rig.controller.startDrag(kNoteHeaderNodeId, QPointF(20, 10), 0);
    rig.controller.startDrag(kNoteFooterNodeId, QPointF(20, 10), 0);
    EXPECT_FALSE(rig.controller.isDragging());
    EXPECT_EQ(rig.notices, 0);
    rig.controller.startDrag("X", QPointF(20, rig.middle(0)), 0);
    rig.controller.startDrag("Z", QPointF(20, rig.middle(2)), 1);
    EXPECT_TRUE(rig.controller.isDragging());
    EXPECT_EQ(rig.controller.draggedNodeId(), "X");
    EXPECT_EQ(rig.controller.pointerPosition(), QPointF(20, rig.middle(0)));
    EXPECT_EQ(rig.notices, 1);
}

TEST(BlockDragController, TheDropPlaceFollowsThePointerWithADeadBandInTheMiddle) {
    Rig rig;
    rig.controller.startDrag("X", QPointF(20, rig.middle(0)), 0);
    // Over the dragged block's own middle there is no place yet.
    rig.controller.dragUpdate(QPointF(20, rig.middle(0)));
    EXPECT_FALSE(rig.controller.dropIndex());
    EXPECT_FALSE(rig.controller.indicatorY());
    const struct {
        double y;
        std::optional<int> index;
        std::optional<double> line;
    } steps[] = {
        {rig.upper(1), 1, 140},   // Y's top
        {rig.middle(1), 1, 140},  // the middle keeps the last place and line
        {rig.lower(1), 2, 180},   // Y's bottom
        {rig.middle(2), 2, 180},
        {rig.lower(2), 3, 220},   // after the last block
        {rig.middle(0), 3, 220},  // the dragged block's middle keeps it too
        {rig.upper(0), 0, 100},
        {20, 0, 100},             // over nothing: unchanged
    };
    for (const auto& s : steps) {
        rig.controller.dragUpdate(QPointF(30, s.y));
        EXPECT_EQ(rig.controller.dropIndex(), s.index) << s.y;
        EXPECT_EQ(rig.controller.indicatorY(), s.line) << s.y;
    }
    EXPECT_EQ(rig.controller.pointerPosition(), QPointF(30, 20));
}

TEST(BlockDragController, TheFirstHitInAnotherBlocksMiddleCountsAsBefore) {
    Rig rig;
    rig.controller.startDrag("X", QPointF(20, rig.middle(0)), 0);
    rig.controller.dragUpdate(QPointF(20, rig.middle(2)));
    EXPECT_EQ(rig.controller.dropIndex(), 2);
    EXPECT_EQ(rig.controller.indicatorY(), 180);
}

struct DropCase {
    const char* name;
    const char* dragged;
    double (Rig::*where)(int) const;
    int block;
    QStringList after;
    std::size_t snapshots;
};

TEST(BlockDragController, DropsMoveThroughTheEngineOrChangeNothing) {
    const DropCase cases[] = {
        {"X below Z", "X", &Rig::lower, 2, {"H", "Y", "Z", "X", "F"}, 1},
        {"Z above X", "Z", &Rig::upper, 0, {"H", "Z", "X", "Y", "F"}, 1},
        {"X right above itself", "X", &Rig::upper, 0, {"H", "X", "Y", "Z", "F"}, 0},
        {"X right below itself (Y's top)", "X", &Rig::upper, 1, {"H", "X", "Y", "Z", "F"}, 0},
        {"X onto its own middle", "X", &Rig::middle, 0, {"H", "X", "Y", "Z", "F"}, 0},
        {"Z below itself", "Z", &Rig::lower, 2, {"H", "X", "Y", "E", "Z", "F"}, 1},
    };
    for (const DropCase& c : cases) {
        Rig rig;
        const int from = rig.ctx.doc.indexOf(c.dragged) - 1;
        rig.controller.startDrag(c.dragged, QPointF(20, rig.middle(from)), 0);
        rig.controller.dragUpdate(QPointF(20, (rig.*c.where)(c.block)));
        rig.controller.dragEnd();
        EXPECT_EQ(rig.ctx.ids(), c.after) << c.name;
        EXPECT_EQ(rig.ctx.snapshots.size(), c.snapshots) << c.name;
        EXPECT_FALSE(rig.controller.isDragging()) << c.name;
        EXPECT_FALSE(rig.controller.draggedNodeId()) << c.name;
        EXPECT_FALSE(rig.controller.dropIndex()) << c.name;
        EXPECT_FALSE(rig.controller.indicatorY()) << c.name;
    }
}

TEST(BlockDragController, CancelMovesNothing) {
    Rig rig;
    rig.controller.startDrag("X", QPointF(20, rig.middle(0)), 0);
    rig.controller.dragUpdate(QPointF(20, rig.lower(2)));
    ASSERT_EQ(rig.controller.dropIndex(), 3);
    rig.controller.cancelDrag();
    rig.controller.dragEnd();  // a late release after the cancel
    EXPECT_EQ(rig.ctx.ids(), QStringList({"H", "X", "Y", "Z", "F"}));
    EXPECT_TRUE(rig.ctx.snapshots.empty());
    EXPECT_FALSE(rig.controller.isDragging());
}

TEST(BlockDragController, AutoScrollStepsEvery16MsNearAnEdgeAndStopsOutsideTheBands) {
    Rig rig;
    rig.layout.offset = 100;
    rig.controller.startDrag("X", QPointF(20, 300), 0);
    rig.controller.dragUpdate(QPointF(20, 24));  // 24 px below the top: -2.5 a step
    ASSERT_TRUE(rig.controller.autoScrolling());
    EXPECT_EQ(rig.layout.offset, 100) << "nothing before the first tick";
    rig.clock->advance(16);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 97.5);
    rig.clock->advance(16 * 4);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 87.5);
    // The content came down under the pointer: the drop place follows it (X now spans
    // 12.5 .. 52.5, so y = 24 lies in its upper part).
    EXPECT_EQ(rig.controller.dropIndex(), 0);
    EXPECT_EQ(rig.controller.indicatorY(), 12.5);
    rig.controller.dragUpdate(QPointF(20, -5));  // above the top: the full speed
    rig.clock->advance(16);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 77.5);
    rig.clock->advance(16 * 20);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 0) << "never past the top";
    rig.controller.dragUpdate(QPointF(20, 300));  // the middle: stops
    EXPECT_FALSE(rig.controller.autoScrolling());
    rig.controller.dragUpdate(QPointF(20, 600));  // the bottom edge: +10
    rig.clock->advance(16 * 3);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 30);
    rig.controller.dragEnd();
    EXPECT_FALSE(rig.controller.autoScrolling());
    rig.clock->advance(1000);
    EXPECT_DOUBLE_EQ(rig.layout.offset, 30) << "no step after the drop";
}

TEST(BlockDragController, AutoScrollWaitsForALaidOutEditor) {
    Rig rig;
    rig.layout.editor.reset();
    rig.controller.startDrag("X", QPointF(20, 300), 0);
    rig.controller.dragUpdate(QPointF(20, 10));
    EXPECT_FALSE(rig.controller.autoScrolling());
}

TEST(BlockDragController, DisposeEndsADragAndTheControllerTakesNoMore) {
    Rig rig;
    rig.controller.startDrag("X", QPointF(20, 300), 0);
    rig.controller.dragUpdate(QPointF(20, 10));
    rig.controller.dispose();
    EXPECT_FALSE(rig.controller.isDragging());
    EXPECT_FALSE(rig.controller.autoScrolling());
    rig.controller.startDrag("X", QPointF(20, 300), 0);
    EXPECT_FALSE(rig.controller.isDragging());
}

TEST(BlockDragTexts, TypeNamesAndPreviews) {
    QVariantMap heading{{"blockType", "header2"}}, quote{{"blockType", "blockquote"}},
        code{{"qvBlockType", "code_block"}};
    const struct {
        k::NodePtr node;
        const char* name;
    } names[] = {
        {k::TaskNode::create("t", false, k::AttributedText("x")), "Task"},
        {k::ParagraphNode::create("h", k::AttributedText("x"), heading), "H2"},
        {k::ParagraphNode::create("q", k::AttributedText("x"), quote), "Quote"},
        {k::ParagraphNode::create("c", k::AttributedText("x"), code), "Paragraph"},
        {k::ParagraphNode::create("p", k::AttributedText("x")), "Paragraph"},
        {k::ListItemNode::create("l", k::ListType::ordered, k::AttributedText("x")), "List"},
        {k::ImageNode::create("i", "att://a"), "Image"},
        {QVTableNode::create("tb", {{k::AttributedText("a")}}), "Table"},
        {QVCollapsibleBlockNode::create("f", k::AttributedText("t"), k::AttributedText("b"), true), "Collapsible"},
        {k::HorizontalRuleNode::create("r"), "Block"},
        {k::HorizontalRuleNode::create("r2", {{"qvBlockType", "hr"}}), "HR"},
    };
    for (const auto& c : names) EXPECT_EQ(blockDragTypeName(*c.node), c.name) << c.node->id().toStdString();

    const QString fifty(50, 'a');
    EXPECT_EQ(blockDragPreviewText(*k::ParagraphNode::create("a", k::AttributedText(fifty))), fifty);
    EXPECT_EQ(blockDragPreviewText(*k::ParagraphNode::create("b", k::AttributedText(fifty + "b"))), fifty + "...");
    EXPECT_EQ(blockDragPreviewText(*k::ImageNode::create("i", "att://a")), "");
}

}  // namespace
