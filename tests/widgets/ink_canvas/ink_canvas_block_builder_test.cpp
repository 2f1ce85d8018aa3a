// The drawing block on a real editor with in-memory ink storage: the placeholder without storage,
// the stored drawing opened without a write, a stroke reaching the block's attributes, one widget
// and one state across rebuilds, each editor its own, the right click's skipped editor tap and menu, the
// menu key's opener, and the editor going away under the fullscreen view.

#include "config/s.h"
#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/ink_canvas_kind.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/ink_canvas/ink_side_rail.h"
#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTimer>

#include "gtest_qtry.h"

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

InkStroke line(qint64 id, double y) {
    std::vector<InkPoint> pts;
    for (int i = 0; i < 20; ++i) pts.push_back({.x = 20.0 + 10 * i, .y = y});
    return InkStroke{.id = id, .width = 3, .points = InkPointList(std::move(pts))};
}

// Drawings kept in memory; loads answer after the current event, as the vault's do.
struct MemoryStorage : InkCanvasStorage {
    QHash<QString, QList<InkStroke>> blobs;
    int schedules = 0, loads = 0, flushes = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>& strokes,
                     const QList<InkEntity>&) override {
        ++schedules;
        const QString id = blobId.value_or(QStringLiteral("res_ink_new"));
        blobs[id] = strokes;
        return id;
    }
    void load(const QString&, const QString& blobId, std::function<void(InkLoadOutcome)> done) override {
        ++loads;
        const auto it = blobs.constFind(blobId);
        InkLoadOutcome out;
        if (it == blobs.cend()) {
            out.error = QStringLiteral("missing");
        } else {
            out.phase = InkLoadPhase::ready;
            out.strokes = *it;
        }
        QTimer::singleShot(0, [done = std::move(done), out] { done(out); });
    }
    void flush(const QString&, const QString&) override { ++flushes; }
};

json::Object storedAttrs() {
    json::Object a;
    a["width"] = 800.0;
    a["height"] = 600.0;
    a["paper_style"] = "grid";
    a["line_style"] = "solid";
    a["line_height"] = 28.0;
    a["stroke_count"] = 3;
    a["stroke_blob_id"] = "res_ink_a";
    a["embed_height"] = 300.0;
    return a;
}

std::vector<json::Object> noteBlocks() {
    return {block(QStringLiteral("p"), QStringLiteral("paragraph"), QStringLiteral("Before the drawing.")),
            block(QStringLiteral("k"), QStringLiteral("ink_canvas"), {}, storedAttrs(), json::Object()),
            block(QStringLiteral("z"), QStringLiteral("paragraph"), QStringLiteral("After it."))};
}

class InkCanvasBuilderTest : public ::testing::Test {
protected:
    InkCanvasBuilderTest() {
        S::load(QLocale(QLocale::English));
        storage_->blobs[QStringLiteral("res_ink_a")] = {line(1, 50), line(2, 100), line(3, 150)};
    }

    std::unique_ptr<BlocksRig> rig(const QString& noteId = QStringLiteral("note-1")) {
        return std::make_unique<BlocksRig>(noteBlocks(), [this, noteId](RichDocEditorConfig& c) {
            c.inkStorage = storage_;
            c.noteId = noteId;
            c.onDraftPayloadChanged = [this](const doc::DraftResult&) { ++drafts_; };
        });
    }

    static InkCanvasBlock* blockOf(BlocksRig& r) {
        const kit::BlockComponent* c = r.component(QStringLiteral("k"));
        return c ? qobject_cast<InkCanvasBlock*>(c->hostedWidget()) : nullptr;
    }

    static InkCanvasAttrs attrsIn(BlocksRig& r) {
        const kit::NodePtr node = r.editor->kitEditor().document().nodeById(QStringLiteral("k"));
        return node ? InkCanvasAttrs::fromJson(InkCanvasMeta::read(*node).attrs) : InkCanvasAttrs();
    }

    std::shared_ptr<MemoryStorage> storage_ = std::make_shared<MemoryStorage>();
    int drafts_ = 0;
};

TEST_F(InkCanvasBuilderTest, WithoutStorageTheDrawingShowsItsPlaceholder) {
    BlocksRig r(noteBlocks());
    const kit::NodePtr node = r.editor->kitEditor().document().nodeById(QStringLiteral("k"));
    ASSERT_TRUE(node);
    const BlockDescription d = describeBlock(*node, r.component(QStringLiteral("k")));
    EXPECT_EQ(d.builder, QStringLiteral("placeholder"));
    EXPECT_EQ(d.marker, QStringLiteral("drawing"));
}

TEST_F(InkCanvasBuilderTest, OpensTheStoredDrawingAndWritesNothing) {
    auto r = rig();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    EXPECT_EQ(b->surface()->accessibleName(), QStringLiteral("Drawing, 3 strokes"));
    EXPECT_EQ(b->state().embedHeight(), 300.0);
    EXPECT_GE(b->height(), 300);
    QTest::qWait(50);
    r->editor->flushAfterFrame();
    EXPECT_EQ(storage_->loads, 1);
    EXPECT_EQ(storage_->schedules, 0) << "opening a drawing writes no blob";
    EXPECT_EQ(drafts_, 0) << "opening a drawing writes no draft";
    EXPECT_FALSE(r->editor->undoState().canUndo) << "opening a drawing pushes no undo step";
    EXPECT_EQ(attrsIn(*r).strokeCount, 3);
}

TEST_F(InkCanvasBuilderTest, AStrokeReachesTheBlockAndAnEditorUndoKeepsIt) {
    auto r = rig();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    b->state().setEditing(true);
    QTest::qWait(20);
    r->editor->flushAfterFrame();
    EXPECT_FALSE(r->editor->undoState().canUndo) << "entering edit mode is no editor step";
    b->state().onStrokeComplete(line(b->state().allocateId(), 250));
    EXPECT_EQ(storage_->schedules, 1);
    EXPECT_EQ(storage_->blobs.value(QStringLiteral("res_ink_a")).size(), 4);
    QTRY_COMPARE(attrsIn(*r).strokeCount, 4);
    EXPECT_EQ(attrsIn(*r).strokeBlobId, QStringLiteral("res_ink_a"));
    r->editor->flushAfterFrame();
    EXPECT_EQ(b->surface()->accessibleName(), QStringLiteral("Drawing, 4 strokes"));
    // Whatever the editor's history holds, undoing it never points the block at fewer strokes.
    r->editor->undo();
    QTest::qWait(20);
    r->editor->flushAfterFrame();
    QTRY_COMPARE(attrsIn(*r).strokeCount, 4);
    EXPECT_EQ(attrsIn(*r).strokeBlobId, QStringLiteral("res_ink_a"));
    EXPECT_EQ(b->state().strokes().size(), 4);
}

TEST_F(InkCanvasBuilderTest, OneWidgetAndStateAcrossRebuildsAndEachEditorItsOwn) {
    auto r = rig();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    const std::shared_ptr<InkCanvasState> state = b->sharedState();
    b->state().setEditing(true);
    b->state().onStrokeComplete(line(b->state().allocateId(), 250));
    ASSERT_EQ(b->state().strokes().size(), 4);
    // A new look rebuilds every component; the drawing keeps its widget and its strokes.
    RichDocEditorConfig c = r->editor->configuration();
    c.paperColorHex = QStringLiteral("#1E1E1E");
    r->editor->setConfiguration(c);
    QApplication::processEvents();
    EXPECT_EQ(blockOf(*r), b);
    EXPECT_EQ(b->sharedState(), state);
    EXPECT_EQ(b->state().strokes().size(), 4);
    EXPECT_EQ(r->editor->embeddedBlocks().inkCanvasStates()->find(QStringLiteral("note-1"), QStringLiteral("k")), state);

    // Another editor, even on the same note, holds its own state: nothing of the first one's
    // drawing in progress (its edit mode, its undo history) reaches it.
    auto second = rig();
    InkCanvasBlock* other = blockOf(*second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->sharedState(), state);
    EXPECT_FALSE(other->state().editing());
    EXPECT_FALSE(other->state().canUndo());
    auto elsewhere = rig(QStringLiteral("note-2"));
    ASSERT_NE(blockOf(*elsewhere), nullptr);
    EXPECT_NE(blockOf(*elsewhere)->sharedState(), state);
    EXPECT_EQ(elsewhere->editor->embeddedBlocks().inkCanvasStates()->find(QStringLiteral("note-1"), QStringLiteral("k")), nullptr)
        << "an editor of another note has no table entry for this drawing";
}

// Answers the delete question yes and records what was asked.
struct YesDialogs : skerrow::test::QuietDialogs {
    QStringList asked;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.title;
        co_return true;
    }
};

QStringList entryNames(QWidget* menu) {
    QStringList out;
    for (QAbstractButton* b : menu->findChildren<QAbstractButton*>())
        if (!b->accessibleName().isEmpty()) out << b->accessibleName();
    return out;
}

TEST_F(InkCanvasBuilderTest, RightClickSkipsTheEditorTapThenOpensTheMenu) {
    YesDialogs dialogs;
    DialogService::install(&dialogs);
    auto r = rig();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    skipNextEditorTap() = false;
    const QPoint at(60, 60);
    QTest::mousePress(b->surface(), Qt::RightButton, {}, at);
    EXPECT_TRUE(skipNextEditorTap()) << "the editor must not treat the click as its own";
    EXPECT_EQ(b->contextMenu(), nullptr) << "the menu opens after the press, not inside it";
    // The context menu event of the same click climbs to the editor, which skips it.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, b->surface()->mapToGlobal(at));
    QApplication::sendEvent(b->surface(), &menuEvent);
    EXPECT_FALSE(skipNextEditorTap()) << "the editor took the flag back";
    QTRY_VERIFY(b->contextMenu() != nullptr);
    EXPECT_EQ(entryNames(b->contextMenu()),
              (QStringList{QStringLiteral("Edit"), QStringLiteral("Fit all"), QStringLiteral("Align Left"),
                           QStringLiteral("Align Center ✓"), QStringLiteral("Align Right"), QStringLiteral("Copy as PNG"),
                           QStringLiteral("Export as PNG…"), QStringLiteral("Export as JPG…"),
                           QStringLiteral("Export as SVG…"), QStringLiteral("Delete")}));
    auto* del = qobject_cast<QAbstractButton*>(b->contextMenu()->findChild<QWidget*>(QStringLiteral("delete")));
    ASSERT_NE(del, nullptr);
    del->click();
    QTRY_VERIFY(!r->editor->kitEditor().document().nodeById(QStringLiteral("k")));
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("Delete this drawing?")});
    DialogService::install(nullptr);
}

// A stored 2000 x 1500 drawing opens in view mode fitted to its block's width (the load
// answers after the note's first layout), never at 100 % with its right part cut off.
TEST_F(InkCanvasBuilderTest, AStoredDrawingOpensFittedToItsWidth) {
    for (const bool heightStored : {false, true}) {
        SCOPED_TRACE(heightStored ? "height stored" : "no height stored");
        json::Object a = storedAttrs();
        a["width"] = 2000.0;
        a["height"] = 1500.0;
        if (heightStored) {
            a["embed_height"] = 450.0;
        } else {
            a.erase("embed_height");
        }
        // Far down a long page: the drawing is built as the page scrolls to it.
        std::vector<json::Object> blocks;
        for (int i = 0; i < 60; ++i)
            blocks.push_back(
                block(QStringLiteral("p%1").arg(i), QStringLiteral("paragraph"), QStringLiteral("Line %1").arg(i)));
        blocks.push_back(block(QStringLiteral("k"), QStringLiteral("ink_canvas"), {}, a, json::Object()));
        for (int i = 60; i < 80; ++i)
            blocks.push_back(
                block(QStringLiteral("p%1").arg(i), QStringLiteral("paragraph"), QStringLiteral("Line %1").arg(i)));
        BlocksRig r(blocks, [this](RichDocEditorConfig& c) {
            c.inkStorage = storage_;
            c.noteId = QStringLiteral("note-fit");
        });
        kit::DocumentEditorView& view = r.editor->view();
        view.setSmoothScrolling(false);
        QApplication::processEvents();
        view.scrollToY(r.layout().totalHeight(), kit::ScrollMode::jump);
        QApplication::processEvents();
        r.editor->flushAfterFrame();
        QTRY_VERIFY(blockOf(r) != nullptr);
        InkCanvasBlock* b = blockOf(r);
        QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
        QTest::qWait(20);
        r.editor->flushAfterFrame();
        const double w = b->surface()->width();
        ASSERT_GT(w, 100);
        ASSERT_LT(w, 2000);
        EXPECT_NEAR(b->state().view().scale, (w - 8) / 2000, 1e-9) << "fitted to the width " << w;
        if (!heightStored) {
            EXPECT_NEAR(b->surface()->height(), w * 0.75, 1);
        }
        EXPECT_EQ(storage_->schedules, 0) << "opening writes nothing";
    }
}

TEST_F(InkCanvasBuilderTest, TheMenuKeyFindsTheDrawingsMenu) {
    auto r = rig();
    ASSERT_NE(blockOf(*r), nullptr);
    const EmbeddedBlocks::MenuOpener* open = r->editor->embeddedBlocks().menuOpener(QStringLiteral("k"));
    ASSERT_NE(open, nullptr);
    (*open)(QPointF(100, 100));
    QTRY_VERIFY(blockOf(*r)->contextMenu() != nullptr);
}

// The page scrolled past the drawing's top: its rail and status line stay at the view's top
// edge (not above it, under the editor's toolbar), and Tab from the drawing reaches the rail's
// first button where it shows, without scrolling the page.
TEST_F(InkCanvasBuilderTest, TheRailStaysInTheViewWhenThePageScrollsPastTheDrawingsTop) {
    auto r = rig();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    kit::DocumentEditorView& view = r->editor->view();
    view.setSmoothScrolling(false);
    r->editor->resize(760, 260);
    b->state().setEditing(true);
    QApplication::processEvents();
    r->editor->flushAfterFrame();
    ASSERT_NE(b->sideRail(), nullptr);
    QWidget* row = b->sideRail()->button(QStringLiteral("pen"));
    ASSERT_NE(row, nullptr);
    QWidget* port = view.viewport();
    auto topIn = [&](QWidget* w) { return w->mapTo(port, QPoint(0, 0)).y(); };
    view.scrollToY(r->layout().totalHeight(), kit::ScrollMode::jump);
    QApplication::processEvents();
    ASSERT_LT(topIn(b), 0) << "the drawing's top lies above the view";
    EXPECT_EQ(topIn(b->sideRail()), 0);
    EXPECT_EQ(topIn(b->statusLine()), 0);
    EXPECT_LE(topIn(b->sideRail()) + b->sideRail()->height(), port->height());
    EXPECT_GE(topIn(row), 0);
    const int scrolled = view.verticalScrollBar()->value();
    b->surface()->setFocus();
    QTRY_VERIFY(b->surface()->hasFocus());
    QTest::keyClick(b->surface(), Qt::Key_Tab);
    QApplication::processEvents();
    r->editor->flushAfterFrame();
    EXPECT_EQ(QApplication::focusWidget(), row);
    EXPECT_GE(topIn(row), 0);
    EXPECT_LE(topIn(row), 16);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled) << "the page does not move";
    EXPECT_TRUE(b->state().editing());
}

TEST_F(InkCanvasBuilderTest, TheEditorGoingAwayEndsFullscreenAndFlushes) {
    QWidget window;
    window.resize(900, 900);
    auto r = rig();
    r->editor->setParent(&window);
    window.show();
    QApplication::processEvents();
    InkCanvasBlock* b = blockOf(*r);
    ASSERT_NE(b, nullptr);
    QTRY_COMPARE(b->state().phase(), InkLoadPhase::ready);
    b->state().setEditing(true);
    b->openFullscreen();
    ASSERT_TRUE(b->fullscreenOpen());
    QPointer<ModalOverlay> overlay = window.findChild<ModalOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), &window) << "fullscreen covers the whole window, not the editor";
    const std::shared_ptr<InkCanvasState> state = b->sharedState();
    const int flushesBefore = storage_->flushes;
    r.reset();  // the note closed or the vault locked
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay) << "the fullscreen view went with its block";
    EXPECT_FALSE(state->isFullscreen());
    EXPECT_GT(storage_->flushes, flushesBefore) << "the block's waiting save was written";
}

}  // namespace
