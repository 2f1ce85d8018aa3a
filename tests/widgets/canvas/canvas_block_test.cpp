// The whiteboard block on a real editor: found by its builder, opened and closed, its changes
// written into the node one undo step each, the editor's undo shown at once, the full-screen
// view's own undo lists and the board it hands back however it goes, the menu's align and copy.

#include "config/s.h"
#include "core/canvas/canvas_block_metrics.h"
#include "core/canvas/canvas_view_math.h"
#include "core/editor/blocks/canvas_kind.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "utils/json.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/canvas/canvas_block.h"
#include "widgets/canvas/canvas_selection_toolbar.h"
#include "widgets/canvas/canvas_side_toolbar.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

namespace {

const char* const kBoard =
    R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"nodes":[{"id":"n1","type":"text","x":0,"y":0,"width":120,"height":60,"text":"Idea"},{"id":"n2","type":"text","x":200,"y":0,"width":120,"height":60,"text":"Plan"}],"edges":[{"id":"e1","from":"n1","to":"n2"}]}}})";

// Before the editor: its blocks name themselves as they are made.
struct English {
    ScopedLocalization l10n{QStringLiteral("en")};
};

struct Rig : English, BlocksRig {
    Rig()
        : BlocksRig({block("p", "paragraph", "Intro"), json::parseObject(QString::fromUtf8(kBoard)),
                     block("z", "paragraph", "End")}) {}
    CanvasBlock* canvas() {
        auto* c = component<CanvasBlockComponent>(QStringLiteral("w"));
        return c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
    }
    CanvasData stored() {
        const k::NodePtr n = editor->document().nodeById(QStringLiteral("w"));
        const auto data = n ? CanvasMeta::read(*n).data : std::nullopt;
        return data ? CanvasData::tryFromJson(*data) : CanvasData();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            editor->flushAfterFrame();
        }
    }
};

}  // namespace

TEST(CanvasBlock, ReplacesThePlaceholderAndShowsTheStoredBoard) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    ASSERT_TRUE(b);
    EXPECT_EQ(describeBlock(*rig.editor->document().nodeById("w"), rig.component<k::BlockComponent>("w")).builder, "whiteboard");
    EXPECT_EQ(b->board().nodes.size(), 2);
    EXPECT_FALSE(b->isActive());
    ASSERT_TRUE(b->previewBoard());
    EXPECT_FALSE(b->activeBoard());
    EXPECT_EQ(b->blockHeight(), 400);
    EXPECT_EQ(b->accessibleName(), "Whiteboard block, 2 cards, 1 link");
}

TEST(CanvasBlock, EachChangeIsOneUndoStepAndAnUndoShowsAtOnce) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    ASSERT_TRUE(b);
    b->activate();
    rig.settle();
    ASSERT_TRUE(b->activeBoard());
    EXPECT_TRUE(rig.editor->editorCaretSuppressed());
    ASSERT_TRUE(b->activeBoard()->createTextNodeAtCenter());
    b->activeBoard()->commitTextEdit();
    rig.settle();
    EXPECT_EQ(rig.stored().nodes.size(), 3);
    ASSERT_TRUE(b->activeBoard()->createTextNodeAtCenter());
    b->activeBoard()->commitTextEdit();
    rig.settle();
    EXPECT_EQ(rig.stored().nodes.size(), 4);
    // One undo takes back the last card only, and the open board shows it.
    ASSERT_TRUE(rig.editor->undo());
    rig.settle();
    b = rig.canvas();
    ASSERT_TRUE(b);
    EXPECT_EQ(rig.stored().nodes.size(), 3);
    EXPECT_EQ(b->board().nodes.size(), 3);
    ASSERT_TRUE(b->activeBoard());
    EXPECT_EQ(b->activeBoard()->data()->nodes.size(), 3);
    ASSERT_TRUE(rig.editor->redo());
    rig.settle();
    EXPECT_EQ(rig.canvas()->board().nodes.size(), 4);
}

TEST(CanvasBlock, DeactivationStoresTheFitHeightAndGivesTheCaretBack) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->activate();
    rig.settle();
    b->deactivate();
    rig.settle();
    EXPECT_FALSE(rig.editor->editorCaretSuppressed());
    const CanvasData stored = rig.stored();
    ASSERT_TRUE(stored.viewport.embedHeight);
    EXPECT_EQ(*stored.viewport.embedHeight, b->blockHeight());
    EXPECT_GE(*stored.viewport.embedHeight, kCanvasBlockMinHeight);
    EXPECT_TRUE(b->previewBoard());
}

TEST(CanvasBlock, AnActiveBlockDeletedGivesTheCaretBack) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->activate();
    rig.settle();
    ASSERT_TRUE(rig.editor->editorCaretSuppressed());
    b->runMenuAction(QStringLiteral("enterEdit"));  // already open: nothing more
    const QPointer<CanvasBlock> gone(b);
    rig.editor->embeddedBlocks().deleteDiagramBlock(QStringLiteral("w"));
    rig.settle();
    EXPECT_FALSE(rig.editor->document().nodeById("w"));
    EXPECT_FALSE(gone);
    EXPECT_FALSE(rig.editor->editorCaretSuppressed());
}

TEST(CanvasBlock, AlignAndCopyFromTheMenu) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->runMenuAction(QStringLiteral("align_right"));
    rig.settle();
    b->runMenuAction(QStringLiteral("align_right"));
    rig.settle();
    EXPECT_EQ(rig.stored().align, "right");
    b = rig.canvas();
    // Inactive, the figure is 0.7 of the width and sits on the right.
    EXPECT_EQ(b->figureRect().right(), b->width() - 1);
    BlockCleanMenu* menu = b->showBlockContextMenu(b->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(menu);
    int ticks = 0;
    for (const BlockMenuItem& it : menu->items()) {
        if (it.trailing == QString::fromUtf8("✓")) {
            ++ticks;
            EXPECT_EQ(it.id, "align_right");
        }
    }
    EXPECT_EQ(ticks, 1);
    menu->closeWith(std::nullopt);
    b->runMenuAction(QStringLiteral("copy"));
    const json::Object copied = json::parseObject(QGuiApplication::clipboard()->text());
    EXPECT_EQ(copied.at("v").to_number<int>(), 1);
    EXPECT_EQ(copied.at("qv_block").as_string(), "canvas");
    EXPECT_EQ(CanvasData::fromJson(copied.at("data").as_object()).nodes.size(), 2);
}

TEST(CanvasFullscreen, UndoListsAreCapped) {
    ScopedLocalization l10n{QStringLiteral("en")};
    CanvasData board;
    std::optional<CanvasData> back;
    auto* view = new CanvasFullscreenView(board, board.viewport, CanvasBlockLook{}, [&](CanvasData d) { back = d; });
    view->resize(900, 700);
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(view->board()->createTextNodeAtCenter() || i >= kCanvasNodeLimit);
    view->board()->commitTextEdit();
    EXPECT_EQ(view->undoDepth(), CanvasFullscreenView::kUndoLimit);
    for (int i = 0; i < 60; ++i) view->undo();
    EXPECT_EQ(view->redoDepth(), CanvasFullscreenView::kRedoLimit);
    EXPECT_EQ(view->data().nodes.size(), 41);
    // A change after an undo empties the redo list.
    view->board()->createTextNodeAtCenter();
    view->board()->commitTextEdit();
    EXPECT_EQ(view->redoDepth(), 0);
    EXPECT_FALSE(back);
    delete view;
    // Going away any way at all hands the board back.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->nodes.size(), 42);
}

TEST(CanvasFullscreen, ClosingReturnsTheBoardToTheBlockAndTheNote) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->activate();
    rig.settle();
    b->openFullscreen();
    rig.settle();
    CanvasFullscreenView* view = b->fullscreenView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->board()->createTextNodeAtCenter());
    view->board()->commitTextEdit();
    // A flush while the view is open writes its board (a lock or quit flushes first).
    rig.editor->embeddedBlocks().commitOpenEdits();
    rig.settle();
    EXPECT_EQ(rig.stored().nodes.size(), 3);
    ASSERT_TRUE(view->board()->createTextNodeAtCenter());
    view->board()->commitTextEdit();
    view->requestClose();
    rig.settle();
    EXPECT_FALSE(b->fullscreenView());
    EXPECT_EQ(rig.stored().nodes.size(), 4);
    EXPECT_EQ(rig.canvas()->board().nodes.size(), 4);
}

TEST(CanvasBlock, ResizeHandleDragStopsAtTheMinimum) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->activate();
    rig.settle();
    EdgeResizeHandle* h = b->resizeHandle();
    ASSERT_TRUE(h && h->isVisible());
    const QPoint c = h->rect().center();
    QTest::mousePress(h, Qt::LeftButton, {}, c);
    QMouseEvent move(QEvent::MouseMove, QPointF(c) + QPointF(0, -500), h->mapToGlobal(QPointF(c) + QPointF(0, -500)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(h, &move);
    QTest::mouseRelease(h, Qt::LeftButton, {}, c + QPoint(0, -500));
    EXPECT_EQ(b->blockHeight(), kCanvasBlockMinHeight);
}

TEST(CanvasBlock, TheBoardsNoticesReachTheWindowsSnackBarInlineAndInFullScreen) {
    QStringList snacks;
    English english;
    BlocksRig rig({json::parseObject(QString::fromUtf8(kBoard))},
                  [&snacks](RichDocEditorConfig& c) { c.onShowSnack = [&snacks](QString text, int) { snacks << text; }; });
    auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
    CanvasBlock* b = c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
    ASSERT_TRUE(b);
    b->activate();
    QApplication::processEvents();
    ASSERT_TRUE(b->activeBoard());
    // The stored edge has no style of its own: resetting every edge has nothing to do, and says so.
    b->activeBoard()->confirmApplyDefaultToAllEdges();
    EXPECT_EQ(snacks, QStringList{"No customized edges to reset."});
    b->openFullscreen();
    QApplication::processEvents();
    CanvasFullscreenView* view = b->fullscreenView();
    ASSERT_TRUE(view);
    view->board()->confirmApplyDefaultToAllEdges();
    EXPECT_EQ(snacks.size(), 2);
    view->requestClose();
    QApplication::processEvents();
}

TEST(CanvasBlock, NoteHooksReachTheBoardsInlineAndInFullScreen) {
    English english;
    QStringList opened;
    int asked = 0;
    BlocksRig rig({json::parseObject(QString::fromUtf8(kBoard))}, [&](RichDocEditorConfig& c) {
        c.onPickCanvasNote = [&asked]() -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
            ++asked;
            co_return std::make_pair(QStringLiteral("note-9"), QStringLiteral("Reading list"));
        };
        c.onOpenNoteById = [&opened](QString id) { opened << id; };
        c.noteTitleById = [](QString id) -> std::optional<QString> {
            if (id == u"note-3") return QStringLiteral("Travel");
            return std::nullopt;
        };
    });
    auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
    CanvasBlock* b = c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
    ASSERT_TRUE(b);
    b->activate();
    QApplication::processEvents();
    InfiniteCanvasWidget* board = b->activeBoard();
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->opensNotes());
    board->applyMenuAction(CanvasMenuAction::addNoteRefNode, std::nullopt, std::nullopt, {}, QPointF(100, 300));
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    const auto stored = [&rig] {
        const k::NodePtr n = rig.editor->document().nodeById(QStringLiteral("w"));
        const auto data = n ? CanvasMeta::read(*n).data : std::nullopt;
        return data ? CanvasData::tryFromJson(*data) : CanvasData();
    };
    CanvasData now = stored();
    ASSERT_EQ(now.nodes.size(), 3);
    EXPECT_EQ(now.nodes.last().targetNoteId, "note-9");
    EXPECT_EQ(now.nodes.last().targetTitle, "Reading list");
    board->openReferencedNote(now.nodes.last().id);
    EXPECT_EQ(opened, QStringList{"note-9"});
    // A known note dropped on the board; an unknown one is refused.
    EXPECT_FALSE(board->createNoteRefFromDrop(QPointF(300, 300), "note-404"));
    EXPECT_TRUE(board->createNoteRefFromDrop(QPointF(300, 300), "note-3"));
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    now = stored();
    ASSERT_EQ(now.nodes.size(), 4);
    EXPECT_EQ(now.nodes.last().targetTitle, "Travel");

    b->openFullscreen();
    QApplication::processEvents();
    ASSERT_TRUE(b->fullscreenView());
    EXPECT_TRUE(b->fullscreenView()->board()->opensNotes());
    b->fullscreenView()->board()->openReferencedNote(now.nodes.last().id);
    EXPECT_EQ(opened, (QStringList{"note-9", "note-3"}));
    b->fullscreenView()->requestClose();
    QApplication::processEvents();
}

TEST(CanvasBlock, ABoardMarkedForLayoutOpensAndIsLaidOutOnce) {
    English english;
    // Three cards on one spot, as an AI-made board arrives, marked for layout.
    const json::Object w = json::parseObject(QStringLiteral(
        R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"pending_auto_layout":true,"nodes":[)"
        R"({"id":"a","type":"text","x":0,"y":0,"width":120,"height":60,"text":"A"},)"
        R"({"id":"b","type":"text","x":0,"y":0,"width":120,"height":60,"text":"B"},)"
        R"({"id":"c","type":"text","x":0,"y":0,"width":120,"height":60,"text":"C"}],)"
        R"("edges":[{"id":"e1","from":"a","to":"b"},{"id":"e2","from":"a","to":"c"}]}}})"));
    BlocksRig rig({w});
    auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
    CanvasBlock* b = c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->board().pendingAutoLayout);
    QElapsedTimer t;
    t.start();
    const auto settled = [b] {
        return b->activeBoard() && !b->activeBoard()->autoLayoutRunning() &&
               (b->board().nodes[1].x != 0 || b->board().nodes[1].y != 0);
    };
    while (t.elapsed() < 10000 && !settled()) QTest::qWait(10);
    ASSERT_TRUE(b->isActive());
    const k::NodePtr n = rig.editor->document().nodeById(QStringLiteral("w"));
    const auto data = n ? CanvasMeta::read(*n).data : std::nullopt;
    ASSERT_TRUE(data);
    const CanvasData stored = CanvasData::tryFromJson(*data);
    ASSERT_EQ(stored.nodes.size(), 3);
    EXPECT_FALSE(stored.nodes[0].bounds().intersects(stored.nodes[1].bounds()));
    EXPECT_FALSE(stored.nodes[1].bounds().intersects(stored.nodes[2].bounds()));
    EXPECT_FALSE(json::optBool(*data, "pending_auto_layout").value_or(false));
    // Once: the block's own change coming back does not lay it out again.
    const QList<CanvasNode> laid = b->board().nodes;
    QTest::qWait(50);
    EXPECT_FALSE(b->activeBoard()->autoLayoutRunning());
    EXPECT_EQ(b->board().nodes[1].x, laid[1].x);
}

// The block menu's file entries: a JSON Canvas export from the preview and an import that
// opens the board and lands in the note as one change.
TEST(CanvasBlock, FileEntriesOfTheMenu) {
    QTemporaryDir dir;
    struct Pickers : skerrow::test::QuietDialogs {
        QString path;
        // Copies: the task's co_return moves from an lvalue of another type.
        QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList) override {
            std::optional<QString> answer = path;
            co_return answer;
        }
        QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
            QStringList answer{path};
            co_return answer;
        }
    } pickers;
    pickers.path = dir.filePath("out.canvas");
    Rig rig;
    DialogService::install(&pickers);
    QStringList messages;
    CanvasBlock* b = rig.canvas();
    CanvasBlockHooks hooks = b->hooks();
    hooks.showMessage = [&messages](QString m) { messages << m; };
    b->setHooks(hooks);
    QStringList ids;
    BlockCleanMenu* menu = b->showBlockContextMenu(b->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(menu);
    for (const BlockMenuItem& it : menu->items()) ids << it.id;
    menu->closeWith(std::nullopt);
    EXPECT_TRUE(ids.contains("importJson") && ids.contains("exportJson") && ids.contains("exportPng")) << ids.join(',').toStdString();

    b->runMenuAction(QStringLiteral("exportJson"));
    rig.settle();
    EXPECT_EQ(messages.value(0), "JSON Canvas exported");
    EXPECT_TRUE(QFile::exists(pickers.path));

    b->runMenuAction(QStringLiteral("importJson"));
    rig.settle();
    b = rig.canvas();
    EXPECT_TRUE(b->isActive());
    // The two cards came in again beside the two there, under fresh ids.
    EXPECT_EQ(rig.stored().nodes.size(), 4);
    DialogService::install(nullptr);
}

TEST(CanvasBlock, TheRailFollowsTheBoardAndDrivesIt) {
    Rig rig;
    CanvasBlock* b = rig.canvas();
    b->activate();
    rig.settle();
    CanvasSideToolbar* rail = b->sideRail();
    ASSERT_TRUE(rail);
    // Inline: no undo and redo of its own; the counts as stored.
    EXPECT_FALSE(rail->button("canvasUndo")->isVisibleTo(rail));
    EXPECT_EQ(rail->countChip()->accessibleName(), QString::fromUtf8("2 nodes · 1 edges"));
    EXPECT_FALSE(rail->button("canvasAlign")->isEnabled());
    b->activeBoard()->selectAll();
    rig.settle();
    EXPECT_TRUE(rail->button("canvasAlign")->isEnabled()) << "the rail follows the board's revision";
    rail->inputs().onAlign(QStringLiteral("top"));
    rail->inputs().onToggleSnapToGrid();
    rail->inputs().onDefaultEdgeStyle(QStringLiteral("straight"));
    rig.settle();
    EXPECT_TRUE(rail->button("canvasSnap")->isChecked());
    EXPECT_TRUE(rig.stored().viewport.snapToGrid);
    EXPECT_EQ(rig.stored().viewport.defaultEdgeStyle.value_or(QString()), "straight");
    rail->inputs().onAddNode(CanvasAddNodeKind::text);
    b->activeBoard()->commitTextEdit();
    rig.settle();
    EXPECT_EQ(rig.stored().nodes.size(), 3);
    EXPECT_EQ(rail->countChip()->accessibleName(), QString::fromUtf8("3 nodes · 1 edges"));
    // The block's rail fits in the figure; the full-screen one adds undo and redo.
    EXPECT_LE(rail->geometry().bottom(), rail->parentWidget()->height());
    // The selection toolbar of cards at the board's left edge keeps clear of the rail.
    const auto toolbarClearOfRail = [](InfiniteCanvasWidget* board, CanvasSideToolbar* r) {
        board->setSelectedNodes({board->data()->nodes.first().id});
        QApplication::processEvents();
        CanvasSelectionToolbar* bar = board->selectionToolbar();
        if (!bar || !bar->isVisible()) return false;
        const QRect barRect(bar->mapTo(r->parentWidget(), QPoint(0, 0)), bar->size());
        return barRect.left() > r->geometry().right();
    };
    // A fit of a wide board spans the room right of the rail: the padding is kept from the rail's
    // edge, not from the board's, which the rail covers.
    const auto cardsClearOfRail = [](InfiniteCanvasWidget* board, CanvasSideToolbar* r, double padding) {
        const auto box = canvasNodesBounds(board->data()->nodes);
        if (!box) return false;
        const QPointF origin = board->mapTo(r->parentWidget(), QPoint(0, 0));
        const double left = origin.x() + board->view().toScreen(box->topLeft()).x();
        const double right = origin.x() + board->view().toScreen(box->bottomRight()).x();
        const double railEdge = r->geometry().left() + r->sizeHint().width();
        EXPECT_NEAR(left, railEdge + padding, 1.0);
        EXPECT_NEAR(right, origin.x() + board->width() - padding, 1.0);
        return left > r->geometry().right();
    };
    b->activeBoard()->data()->nodes.first().x = -2000;
    b->activeBoard()->fitToView(40);
    EXPECT_TRUE(cardsClearOfRail(b->activeBoard(), rail, 40));
    b->activeBoard()->fitToView();
    EXPECT_TRUE(cardsClearOfRail(b->activeBoard(), rail, 60));
    EXPECT_TRUE(toolbarClearOfRail(b->activeBoard(), rail));
    b->openFullscreen();
    rig.settle();
    CanvasFullscreenView* view = b->fullscreenView();
    ASSERT_TRUE(view);
    CanvasSideToolbar* full = view->findChild<CanvasSideToolbar*>();
    ASSERT_TRUE(full);
    view->board()->setSelectedNodes({view->data().nodes.first().id});
    view->board()->fitToView();
    QApplication::processEvents();
    view->board()->data()->nodes.first().x = -2000;
    view->board()->fitToView();
    EXPECT_TRUE(cardsClearOfRail(view->board(), full, 60));
    EXPECT_TRUE(toolbarClearOfRail(view->board(), full));
    EXPECT_TRUE(full->button("canvasUndo")->isVisibleTo(full));
    EXPECT_FALSE(full->button("canvasUndo")->isEnabled());
    full->inputs().onAddNode(CanvasAddNodeKind::text);
    view->board()->commitTextEdit();
    rig.settle();
    EXPECT_TRUE(full->button("canvasUndo")->isEnabled());
    full->button("canvasUndo")->click();
    rig.settle();
    EXPECT_EQ(view->data().nodes.size(), 3);
    EXPECT_TRUE(full->button("canvasRedo")->isEnabled());
    view->requestClose();
    rig.settle();
}

TEST(CanvasBlock, TheRailStaysInThePartOfATallBoardTheWindowShows) {
    English english;
    QWidget view;
    view.resize(800, 300);
    CanvasData board;
    board.viewport.embedHeight = 700;
    auto* b = new CanvasBlock(QStringLiteral("w"), board, &view);
    b->setGeometry(0, 0, 800, b->heightForWidth(800));
    view.show();
    b->activate();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    CanvasSideToolbar* rail = b->sideRail();
    ASSERT_TRUE(rail);
    ASSERT_GT(b->height(), 600);
    const auto railInView = [&] { return QRect(rail->mapTo(&view, QPoint(0, 0)), rail->size()); };
    EXPECT_LE(railInView().bottom(), 300) << "the rail ends inside the window";
    EXPECT_GE(railInView().height(), rail->minimumSizeHint().height());
    // The note scrolled down by 250: the rail comes along.
    b->move(0, -250);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_GE(railInView().top(), 0);
    EXPECT_LE(railInView().bottom(), 300);
    b->deactivate();
}

// A stored board whose edges name their ends under other keys than the board's own: those
// edges join nothing, so they are left out, the snack bar says so once, and an edit stores the
// board back without them rather than with empty ends.
TEST(CanvasBlock, StoredEdgesWithoutTheirEndsAreLeftOutAndSaidSo) {
    QStringList snacks;
    English english;
    const char* const board =
        R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"nodes":[{"id":"n1","type":"text","x":0,"y":0,"width":120,"height":60,"text":"Idea"},{"id":"n2","type":"text","x":200,"y":0,"width":120,"height":60,"text":"Plan"}],)"
        R"("edges":[{"id":"e1","fromNode":"n1","toNode":"n2"},{"id":"e2","from":"n1","to":"n2"},{"id":"e3","source":"n2","target":"n1"}]}}})";
    BlocksRig rig({json::parseObject(QString::fromUtf8(board)), block("z", "paragraph", "End")},
                  [&snacks](RichDocEditorConfig& c) { c.onShowSnack = [&snacks](QString text, int) { snacks << text; }; });
    const auto canvas = [&rig] {
        auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
        return c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
    };
    ASSERT_TRUE(canvas());
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        rig.editor->flushAfterFrame();
    }
    EXPECT_EQ(canvas()->board().edges.size(), 1);
    EXPECT_EQ(canvas()->accessibleName(), "Whiteboard block, 2 cards, 1 link");
    EXPECT_EQ(snacks, QStringList{"2 connections of this whiteboard could not be read and were left out"});
    canvas()->activate();
    QApplication::processEvents();
    ASSERT_TRUE(canvas()->activeBoard());
    ASSERT_TRUE(canvas()->activeBoard()->createTextNodeAtCenter());
    canvas()->activeBoard()->commitTextEdit();
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        rig.editor->flushAfterFrame();
    }
    const k::NodePtr n = rig.editor->document().nodeById(QStringLiteral("w"));
    ASSERT_TRUE(n);
    const std::optional<json::Object> stored = CanvasMeta::read(*n).data;
    ASSERT_TRUE(stored);
    const json::Array& edges = stored->at("edges").as_array();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(json::stringOr(edges[0].as_object(), "from", QString()), "n1");
    EXPECT_EQ(json::stringOr(edges[0].as_object(), "to", QString()), "n2");
    // The rebuilds the edit set off say nothing more.
    EXPECT_EQ(snacks.size(), 1);
}

// A stored board that does not read is shown as such, takes no edit, and an edit elsewhere in
// the note stores it back exactly as it came.
TEST(CanvasBlock, AStoredBoardThatDoesNotReadIsKeptAsItWas) {
    const char* const damaged[] = {
        R"({"version":2,"nodes":[{"id":"n1","type":"text","x":"left","y":0,"text":"Idea"}],"edges":[]})",
        R"({"nodes":{"n1":{"id":"n1"}},"edges":[]})",
        R"({"nodes":[{"id":7,"type":"text","text":"Seven"}]})",
        R"({"nodes":[],"viewport":{"zoom":"big"}})",
        R"({"nodes":[{"id":"n1","type":"text"}],"edges":[{"id":"e1","from":"n1","to":"n1","waypoints":[["a",1]]}]})",
        R"("not a board")",
        R"([{"id":"n1"}])",
    };
    QTemporaryDir dir;
    struct Pickers : skerrow::test::QuietDialogs {
        QString path;
        QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
            QStringList answer{path};
            co_return answer;
        }
        QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList) override {
            std::optional<QString> answer = out;
            co_return answer;
        }
        QString out;
    } pickers;
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        QStringList snacks;
        English english;
        json::Object stored = json::parseObject(QString::fromUtf8(kBoard));
        const json::Value raw = json::parse(QString::fromUtf8(text));
        stored["content"].as_object()["canvas_data"] = raw;
        BlocksRig rig({block("p", "paragraph", "Intro"), stored, block("z", "paragraph", "End")},
                      [&snacks](RichDocEditorConfig& c) { c.onShowSnack = [&snacks](QString t, int) { snacks << t; }; });
        const auto canvas = [&rig] {
            auto* c = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
            return c ? qobject_cast<CanvasBlock*>(c->hostedWidget()) : nullptr;
        };
        const auto settle = [&rig] {
            for (int i = 0; i < 4; ++i) {
                QApplication::processEvents();
                rig.editor->flushAfterFrame();
            }
        };
        settle();
        CanvasBlock* b = canvas();
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isUnreadable());
        EXPECT_EQ(b->accessibleName(), "This whiteboard could not be read; it is kept as it was");

        // Nothing opens it for editing: a double tap's activation, full screen, the menu's
        // entries (only Delete is offered), a note dropped onto it.
        b->activate();
        b->openFullscreen();
        settle();
        EXPECT_FALSE(b->isActive());
        EXPECT_FALSE(b->activeBoard());
        EXPECT_FALSE(b->fullscreenView());
        BlockCleanMenu* menu = b->showBlockContextMenu(b->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(menu);
        QStringList ids;
        for (const BlockMenuItem& it : menu->items())
            if (!it.id.isEmpty()) ids << it.id;
        menu->closeWith(std::nullopt);
        EXPECT_EQ(ids, QStringList{"delete"});
        pickers.path = dir.filePath("in.canvas");
        pickers.out = dir.filePath("out.canvas");
        QFile file(pickers.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"nodes":[{"id":"a","type":"text","x":0,"y":0,"width":100,"height":50,"text":"In"}],"edges":[]})");
        file.close();
        DialogService::install(&pickers);
        for (const char* id : {"importJson", "align_left", "enterEdit", "fit", "exportJson"}) b->runMenuAction(QString::fromUtf8(id));
        DialogService::install(nullptr);
        settle();
        EXPECT_FALSE(b->isActive());
        EXPECT_FALSE(QFile::exists(pickers.out));
        EXPECT_TRUE(snacks.contains("This whiteboard could not be read; it is kept as it was"));

        // The note's other blocks stay editable, and the note's next draft keeps the board.
        rig.editor->setParagraphText(QStringLiteral("p"), QStringLiteral("Intro, edited"));
        settle();
        const k::NodePtr p = rig.editor->document().nodeById(QStringLiteral("p"));
        ASSERT_TRUE(p && p->text());
        EXPECT_EQ(p->text()->text(), "Intro, edited");
        const std::optional<doc::DraftResult> draft = rig.editor->currentDraft();
        ASSERT_TRUE(draft);
        const json::Object saved = json::parseObject(draft->text);
        const json::Object& w = saved.at("doc").at("blocks").at("w").as_object();
        EXPECT_EQ(json::write(w.at("content").at("canvas_data")), json::write(raw));
        EXPECT_EQ(canvas(), b);
        EXPECT_TRUE(canvas()->isUnreadable());
    }
}
