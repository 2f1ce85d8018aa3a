// Dragging blocks in a shown rich editor by the gutter handle, with real mouse events:
// the handle beside the hovered block and its outline, the ghost and drop line during a
// drag, the drop through the move engine (one snapshot, a draft at once, undo), Escape,
// the secondary button, and the handle and ghost sizes.

#include "config/s.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "widgets/block_drag_gutter_strip.h"
#include "widgets/rich_doc_editor/block_drag_support.h"
#include "widgets/rich_doc_editor/block_moves.h"
#include "widgets/rich_doc_editor/editor_body.h"

#include <QScrollBar>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

struct DragRig : Rig {
    explicit DragRig(const QString& md, std::function<void(RichDocEditorConfig&)> tweak = {}) : Rig(md, tweak) {
        editor->resize(1000, 600);  // a window this wide has a 60 px left inset
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    BlockDragGutterStrip* gutter() { return editor->blockDrag().gutter(); }
    BlockDragController& drag() { return editor->blockDrag().controller(); }
    // A point of the gutter beside body block i (at `at` of its height), in the gutter.
    QPoint besideBlock(int i, double at = 0.5) {
        const auto r = editor->blockDrag().layout().getNodeGlobalRect(node(i)->id());
        EXPECT_TRUE(r);
        return gutter()->mapFromGlobal(QPointF(0, r->top() + r->height() * at)).toPoint() + QPoint(10, 0);
    }
    // The same height over the text, in the view's viewport.
    QPoint overText(int i, double at) {
        const auto r = editor->blockDrag().layout().getNodeGlobalRect(node(i)->id());
        return view().viewport()->mapFromGlobal(QPointF(r->left() + 40, r->top() + r->height() * at)).toPoint();
    }
};

TEST(BlockDragGutter, SitsOverTheLeftInsetAndShowsTheHandleBesideTheHoveredBlock) {
    DragRig rig("alpha\n\nbeta\n\ngamma\n");
    BlockDragGutterStrip* g = rig.gutter();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->width(), int(rig.editor->body().insets().left));
    EXPECT_EQ(g->width(), 60);
    EXPECT_FALSE(g->handleShown());
    EXPECT_FALSE(g->accessibleName().isEmpty());
    EXPECT_FALSE(g->handleWidget()->accessibleName().isEmpty());

    QTest::mouseMove(g, rig.besideBlock(1));
    ASSERT_EQ(rig.drag().hoveredNodeId(), rig.node(1)->id());
    ASSERT_TRUE(g->handleShown());
    const QRectF block = *rig.editor->blockDrag().layout().getNodeGlobalRect(rig.node(1)->id());
    const QRect handle = g->handleGeometry();
    EXPECT_EQ(handle.size(), QSize(24, 24));
    EXPECT_EQ(handle.right() + 1, g->width() - 8);
    const double top = g->mapFromGlobal(block.topLeft()).y();
    EXPECT_NEAR(handle.top(), top + gutterHandleOffset(block.height(), std::nullopt), 1);

    // Resting on the handle outlines the block; leaving the strip hides both.
    g->setHandleHovered(true);
    ASSERT_TRUE(g->overlayManager() && g->overlayManager()->outlineEntry());
    EXPECT_TRUE(g->overlayManager()->outlineEntry()->isVisible());
    g->setHandleHovered(false);
    EXPECT_FALSE(g->overlayManager()->outlineEntry());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g, &leave);
    EXPECT_FALSE(rig.drag().hoveredNodeId());
    EXPECT_FALSE(g->handleShown());
}

// Made in one language, the strip is named in the next after a switch.
TEST(BlockDragGutter, TheStripsNameFollowsALanguageSwitch) {
    ScopedLocalization english{QStringLiteral("en")};
    DragRig rig("alpha\n");
    ASSERT_TRUE(rig.gutter());
    EXPECT_EQ(rig.gutter()->accessibleName(), QStringLiteral("Block handles"));
    ScopedLocalization chinese{QStringLiteral("zh")};
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(rig.gutter(), &change);
    EXPECT_EQ(rig.gutter()->accessibleName(), QStringLiteral("块手柄"));
}

TEST(BlockDragGutter, ADragShowsGhostAndLineAndTheDropMovesTheBlockInOneUndoStep) {
    DragRig rig("alpha\n\nbeta\n\ngamma\n");
    rig.settle();
    rig.reasons.clear();
    BlockDragGutterStrip* g = rig.gutter();
    QTest::mouseMove(g, rig.besideBlock(0));
    ASSERT_TRUE(g->handleShown());
    // The press lands on the handle itself, which becomes the mouse's grabber.
    QTest::mousePress(g->handleWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    ASSERT_TRUE(rig.drag().isDragging());
    BlockDragOverlayManager* m = g->overlayManager();
    ASSERT_TRUE(m && m->ghostEntry());
    EXPECT_TRUE(m->ghostEntry()->isVisible());
    EXPECT_FALSE(g->handleShown()) << "no handle during a drag";
    QTest::qWait(BlockDragGutterStrip::kFadeMs + 80);
    EXPECT_TRUE(g->handleWidget()->isVisible()) << "the grabber stays, faded out, until the release";

    // Over the lower part of the last block: the line at its bottom.
    QTest::mouseMove(rig.view().viewport(), rig.overText(2, 0.9));
    EXPECT_EQ(rig.drag().dropIndex(), 3);
    ASSERT_TRUE(m->indicatorEntry());
    EXPECT_TRUE(m->indicatorEntry()->isVisible());
    const QRectF last = *rig.editor->blockDrag().layout().getNodeGlobalRect(rig.node(2)->id());
    EXPECT_NEAR(m->indicatorEntry()->mapToGlobal(QPoint(0, 4)).y(), last.bottom(), 1);
    EXPECT_NEAR(m->indicatorEntry()->mapToGlobal(QPoint(0, 0)).x(),
                rig.view().viewport()->mapToGlobal(QPoint(0, 0)).x(), 1);
    // The ghost follows the pointer, 12 px right and below it (after its shadow margin).
    const QPoint pointer = rig.view().viewport()->mapToGlobal(rig.overText(2, 0.9));
    EXPECT_EQ(m->ghostEntry()->mapToGlobal(QPoint(12, 12)), pointer + QPoint(12, 12));

    QTest::mouseRelease(rig.view().viewport(), Qt::LeftButton, Qt::NoModifier, rig.overText(2, 0.9));
    EXPECT_FALSE(rig.drag().isDragging());
    EXPECT_EQ(rig.texts(), QStringList({"beta", "gamma", "alpha"}));
    EXPECT_FALSE(m->ghostEntry());
    EXPECT_FALSE(m->indicatorEntry());
    ASSERT_FALSE(rig.reasons.empty());
    EXPECT_EQ(rig.reasons.back(), "blockMove");
    EXPECT_TRUE(rig.drafts.back().indexOf("\"beta\"") < rig.drafts.back().indexOf("\"alpha\""));
    EXPECT_EQ(rig.editor->exportMarkdownNow(false).trimmed(), "beta\ngamma\nalpha");

    rig.settle();
    rig.controller.undo();
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "beta", "gamma"}));
}

TEST(BlockDragGutter, DroppingTheLastBlockBelowItselfAndUndoLeavesNoStrayParagraph) {
    DragRig rig("alpha\n\nbeta\n");
    rig.settle();
    BlockDragGutterStrip* g = rig.gutter();
    QTest::mouseMove(g, rig.besideBlock(1));
    QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, rig.besideBlock(1));
    QTest::mouseMove(rig.view().viewport(), rig.overText(1, 0.95));
    QTest::mouseRelease(rig.view().viewport(), Qt::LeftButton, Qt::NoModifier, rig.overText(1, 0.95));
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "", "beta"}));
    rig.settle();
    rig.controller.undo();
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "beta"}));
}

TEST(BlockDragGutter, EscapeAndTheSecondaryButtonMoveNothing) {
    DragRig rig("alpha\n\nbeta\n\ngamma\n");
    BlockDragGutterStrip* g = rig.gutter();
    QTest::mouseMove(g, rig.besideBlock(0));
    QTest::mousePress(g, Qt::RightButton, Qt::NoModifier, rig.besideBlock(0));
    EXPECT_FALSE(rig.drag().isDragging());
    QTest::mouseRelease(g, Qt::RightButton, Qt::NoModifier, rig.besideBlock(0));

    QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, rig.besideBlock(0));
    QTest::mouseMove(rig.view().viewport(), rig.overText(2, 0.9));
    ASSERT_EQ(rig.drag().dropIndex(), 3);
    QTest::keyClick(&rig.view(), Qt::Key_Escape);
    EXPECT_FALSE(rig.drag().isDragging());
    EXPECT_FALSE(g->overlayManager()->ghostEntry());
    QTest::mouseRelease(rig.view().viewport(), Qt::LeftButton, Qt::NoModifier, rig.overText(2, 0.9));
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "beta", "gamma"}));
}

TEST(BlockDragGutter, NoPressStartsADragWithoutAHoveredBlock) {
    DragRig rig("alpha\n");
    QTest::mousePress(rig.gutter(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 2));
    EXPECT_FALSE(rig.drag().isDragging());
}

TEST(BlockDragGutter, ANarrowWindowHasNoGutterAndAFixedPageNone) {
    DragRig rig("alpha\n", [](RichDocEditorConfig& c) { c.fixedPageMode = true; });
    EXPECT_TRUE(!rig.gutter() || !rig.gutter()->isVisible());
}

TEST(BlockDragSizes, HandleOffsetsAndGhostWidths) {
    const struct {
        double height;
        std::optional<double> pointer;
        double offset;
    } handles[] = {{30, std::nullopt, 3},  {60, std::nullopt, 8}, {60, 50.0, 8},     {24, std::nullopt, 0},
                   {200, 5.0, 12},         {200, 100.0, 88},      {200, 190.0, 164}, {200, std::nullopt, 8}};
    for (const auto& h : handles)
        EXPECT_DOUBLE_EQ(gutterHandleOffset(h.height, h.pointer), h.offset) << h.height;
    EXPECT_DOUBLE_EQ(ghostMaxWidthFor(1000), 600);
    EXPECT_DOUBLE_EQ(ghostMaxWidthFor(100), 100);
    EXPECT_DOUBLE_EQ(ghostMaxWidthFor(500), 300);
}

TEST(BlockDragOverlay, AGhostWithoutTextShowsOnlyItsTypeNameAndItsWidthIsHeld) {
    QWidget host;
    host.resize(800, 600);
    host.show();
    BlockDragOverlayManager m(&host);
    const BlockDragColors colors{Qt::white, Qt::black, Qt::gray, Qt::blue};
    m.showGhost(colors, host.mapToGlobal(QPointF(10, 10)), "", "Image", 50);
    EXPECT_EQ(m.ghostMaxWidth(), 100);
    ASSERT_TRUE(m.ghostEntry());
    const int narrow = m.ghostEntry()->width();
    m.showGhost(colors, host.mapToGlobal(QPointF(10, 10)), QString(200, 'w'), "Paragraph", 5000);
    EXPECT_EQ(m.ghostMaxWidth(), 600);
    EXPECT_GT(m.ghostEntry()->width(), narrow);
    EXPECT_LE(m.ghostEntry()->width(), 600 + 2 * 12 + 1);
    m.showIndicator(colors, host.mapToGlobal(QPointF(0, 100)).y(), host.mapToGlobal(QPointF(20, 0)).x(), 300);
    m.showBlockOutline(QRectF(host.mapToGlobal(QPointF(20, 50)), QSizeF(300, 30)), colors);
    EXPECT_EQ(m.outlineEntry()->geometry(), QRect(20, 50, 300, 30));
    EXPECT_EQ(m.indicatorEntry()->geometry(), QRect(20, 96, 300, 8));
    m.removeAll();
    EXPECT_FALSE(m.ghostEntry() || m.indicatorEntry() || m.outlineEntry());
}

TEST(BlockDragGutter, KeyMovesGoThroughTheSameEngine) {
    DragRig rig("alpha\n\nbeta\n");
    rig.settle();
    rig.reasons.clear();
    rig.caretAt(0, 2);
    rig.key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(rig.texts(), QStringList({"beta", "alpha"}));
    ASSERT_FALSE(rig.reasons.empty());
    EXPECT_EQ(rig.reasons.back(), "blockMove");
    EXPECT_EQ(rig.selection(), k::DocumentSelection::collapsed(k::DocumentPosition::text(rig.node(1)->id(), 2)));
}

}  // namespace
