#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/ink_canvas/ink_side_rail.h"

#include "config/s.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"
#include "widgets/ink_canvas/ink_text_box_field.h"
#include "widgets/ink_canvas/ink_text_toolbar.h"

#include "quiet_dialogs.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QApplication>
#include <QInputMethodEvent>
#include <QImage>
#include <QShortcut>
#include <QLineEdit>
#include <QToolButton>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "gtest_qtry.h"

#include <memory>

namespace skerrow {
namespace {

struct CountingStorage : InkCanvasStorage {
    int saves = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        ++saves;
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

class InkCanvasBlockTest : public ::testing::Test {
protected:
    InkCanvasBlockTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        a.embedHeight = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested,
                         [this](const InkCanvasAttrs& a) { requests_.append(a); });
        window_.resize(800, 700);
        block_ = new InkCanvasBlock(state_, &window_);
        block_->setHooks({.flush = [this] { ++flushes_; }, .openMenu = {}});
        block_->setGeometry(0, 0, 600, block_->sizeHint().height());
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    CountingStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QList<InkCanvasAttrs> requests_;
    int flushes_ = 0;
    QWidget window_;
    InkCanvasBlock* block_ = nullptr;
};

TEST_F(InkCanvasBlockTest, RailOnlyWhileEditingAndEscapeLeaves) {
    const int previewHeight = block_->height();
    EXPECT_EQ(block_->sideRail(), nullptr);
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(state_->editing());
    ASSERT_NE(block_->sideRail(), nullptr);
    int pens = 0;
    for (QAbstractButton* b : block_->findChildren<QAbstractButton*>())
        pens += b->isVisible() && b->accessibleName() == QLatin1String("Pen");
    EXPECT_EQ(pens, 1) << "the rail is the one way to the tools: no second row of them";
    EXPECT_EQ(block_->height(), previewHeight + 28) << "only the status line is added above the drawing";
    EXPECT_GT(block_->height(), previewHeight);
    QTest::keyClick(block_, Qt::Key_Escape);
    EXPECT_FALSE(state_->editing());
    EXPECT_EQ(block_->height(), previewHeight);
}

// The preview after edit mode is fitted to the inline view, not to the whole canvas.
TEST_F(InkCanvasBlockTest, PreviewAfterEditingFitsTheInlineView) {
    block_->setGeometry(0, 0, 300, block_->height());
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(state_->editing());
    QTest::keyClick(block_, Qt::Key_Escape);
    ASSERT_FALSE(state_->editing());
    const InkViewTransform want = state_->fitWidthTransform(QSizeF(block_->surface()->size()));
    EXPECT_NEAR(state_->view().scale, want.scale, 1e-9);
    EXPECT_LT(state_->view().scale, 0.6) << "a 600-wide canvas in a 300-wide view";
}

// The menu's Done only ends edit mode: the drawing stays where it was zoomed to, unlike Escape.
TEST_F(InkCanvasBlockTest, DoneFromTheMenuKeepsTheEditingView) {
    state_->finishLoaded({}, {});
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(state_->editing());
    state_->zoomByFactor(QPointF(50, 50), 2);
    QApplication::processEvents();
    const InkViewTransform edited = state_->view();
    block_->chooseMenuId(QStringLiteral("toggleEditing"));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_FALSE(state_->editing());
    EXPECT_NEAR(state_->view().scale, edited.scale, 1e-9);
    EXPECT_NEAR(state_->view().translation.x(), edited.translation.x(), 1e-9);
    EXPECT_NEAR(state_->view().translation.y(), edited.translation.y(), 1e-9);
    // The menu's Edit brings edit mode back with the keyboard on the drawing.
    block_->chooseMenuId(QStringLiteral("edit"));
    QApplication::processEvents();
    EXPECT_TRUE(state_->editing());
    EXPECT_NEAR(state_->view().scale, edited.scale, 1e-9);
    EXPECT_EQ(window_.focusWidget(), block_->surface());
}

// Across the 500 breakpoint the rail turns into the dock and back; edit mode, the tool and the
// keyboard on the drawing stay, wherever the keyboard was (the drawing, a rail or dock button).
TEST_F(InkCanvasBlockTest, CrossingTheBreakpointKeepsEditModeAndTheTool) {
    QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(state_->editing());
    state_->setTool(InkTool::fill);
    for (const bool onButton : {false, true}) {
        SCOPED_TRACE(onButton ? "keyboard on a button" : "keyboard on the drawing");
        for (const int width : {420, 600, 380, 640}) {
            QWidget* chrome = block_->sideRail() ? static_cast<QWidget*>(block_->sideRail()) : block_->dock();
            ASSERT_NE(chrome, nullptr);
            QWidget* focus = block_->surface();
            if (onButton)
                for (QAbstractButton* b : chrome->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->isEnabled()) {
                        focus = b;
                        break;
                    }
            focus->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            block_->resize(width, block_->height());
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            EXPECT_TRUE(state_->editing()) << "at " << width;
            EXPECT_EQ(state_->tool(), InkTool::fill) << "at " << width;
            EXPECT_EQ(block_->sideRail() != nullptr, width >= 500) << "at " << width;
            EXPECT_EQ(block_->dock() != nullptr, width < 500) << "at " << width;
            QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(now && (now == block_ || block_->isAncestorOf(now))) << "at " << width << " the keyboard left the block";
        }
    }
}

// The window's narrow layout hides the note's editor for a moment and shows it again; Qt hands
// the keyboard to the next field meanwhile. That is no leaving of the drawing: edit mode and the
// tool stay, and the keyboard comes back to the drawing when it shows again.
TEST(InkCanvasBlockHidden, APageHiddenAndShownAgainKeepsEditModeAndTheKeyboard) {
    S::load(QLocale(QLocale::English));
    CountingStorage storage;
    InkCanvasAttrs a;
    a.width = 600;
    a.height = 400;
    a.embedHeight = 300;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(800, 700);
    auto* field = new QLineEdit(&window);  // the next stop of the focus chain, outside the page
    field->setGeometry(0, 0, 200, 30);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 40, 700, 600);
    auto* block = new InkCanvasBlock(state, page);
    block->setGeometry(0, 0, 600, block->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QTest::mouseDClick(block->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(state->editing());
    state->setTool(InkTool::text);
    block->surface()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    page->hide();
    QApplication::processEvents();
    EXPECT_TRUE(state->editing()) << "hiding the page is no leaving of the drawing";
    page->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(state->editing());
    EXPECT_EQ(state->tool(), InkTool::text);
    EXPECT_EQ(QApplication::focusWidget(), block->surface()) << "the keyboard is back on the drawing";
    // Focus really moving on, the page showing, still ends edit mode.
    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(state->editing());
}

// A drawing loads after its block was laid out (a note opens): the view is fitted to the
// block's width at once, in view mode as after leaving edit mode, never shown at 100 % cropped.
TEST(InkCanvasBlockOpened, ADrawingLoadedAfterItsLayoutFitsTheWidth) {
    S::load(QLocale(QLocale::English));
    struct Case {
        const char* name;
        std::optional<double> stored;
        bool loadsLater;
        bool readyBeforeShown;  // the page shows the block only after the drawing is ready
    };
    const Case cases[] = {
        {"stored height, loaded after the layout", 618.0, true, false},
        {"no stored height, loaded after the layout", std::nullopt, true, false},
        {"stored height, nothing to load", 618.0, false, false},
        {"no stored height, ready before the block shows", std::nullopt, false, true},
        {"no stored height, loaded before the block shows", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStorage storage;
        InkCanvasAttrs a;
        a.width = 2000;
        a.height = 1500;
        a.embedHeight = c.stored;
        if (c.loadsLater) {
            a.strokeBlobId = QStringLiteral("res_ink_opened");
            a.strokeCount = 1;
        }
        auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
        QWidget page;
        page.resize(900, 900);
        auto* block = new InkCanvasBlock(state, &page);
        block->setGeometry(0, 0, 824, block->sizeHint().height());
        auto load = [&] {
            EXPECT_EQ(state->startLoad(), c.loadsLater);
            if (c.loadsLater) {
                ASSERT_EQ(state->phase(), InkLoadPhase::loading);
                state->finishLoaded({InkStroke{.id = 1, .points = InkPointList({InkPoint{.x = 1990, .y = 10}})}}, {});
            }
        };
        if (c.readyBeforeShown) load();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        if (!c.readyBeforeShown) load();
        ASSERT_EQ(state->phase(), InkLoadPhase::ready);
        QApplication::processEvents();
        EXPECT_EQ(block->surface()->width(), 824);
        EXPECT_NEAR(block->surface()->height(), 618, 1) << "the block is as tall as the fitted drawing";
        EXPECT_NEAR(state->view().scale, 816.0 / 2000, 1e-9) << "fitted to the width, 4 units each side";
        EXPECT_EQ(block->surface()->accessibleDescription(), QStringLiteral("Double-click to draw, zoom 41%"));
        EXPECT_TRUE(state->initialFitDone());
    }
}

// With the block taller than the page's view, the tools keep to the part that shows: scrolled
// so the drawing's top is off, the status line and the rail's top stay at the view's top and
// the rail ends at its bottom, its last button reachable; narrow, the dock stays at the bottom.
TEST(InkCanvasBlockScrolled, TheToolsStayInThePartThatShows) {
    S::load(QLocale(QLocale::English));
    CountingStorage storage;
    InkCanvasAttrs a;
    a.width = 2000;
    a.height = 1500;
    a.embedHeight = 1200;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(900, 900);
    auto* view = new QWidget(&window);  // the page's view, below the editor's toolbar
    view->setGeometry(0, 100, 900, 700);
    auto* block = new InkCanvasBlock(state, view);
    block->setGeometry(20, 40, 824, block->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    state->setEditing(true);
    QApplication::processEvents();
    ASSERT_NE(block->sideRail(), nullptr);
    ASSERT_NE(block->statusLine(), nullptr);
    auto inView = [view](QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
    auto lastButtonShows = [&](InkSideRail* rail) {
        QAbstractButton* more = rail->button(QStringLiteral("more"));
        if (!more) return false;
        rail->ensureWidgetVisible(more, 0, 0);
        QApplication::processEvents();
        const QRect r = inView(more);
        return view->rect().contains(r) &&
               QRect(rail->viewport()->mapTo(view, QPoint(0, 0)), rail->viewport()->size()).contains(r);
    };
    struct Step {
        const char* name;
        int top;  // the block's top in the view
    };
    for (const Step& step :
         {Step{"top in the view", 40}, Step{"top scrolled off", -300}, Step{"mostly scrolled off", -1100}}) {
        SCOPED_TRACE(step.name);
        block->move(20, step.top);
        QApplication::processEvents();
        InkSideRail* rail = block->sideRail();
        ASSERT_NE(rail, nullptr);
        const QRect railRect = inView(rail);
        const QRect shown = QRect(inView(block)) & view->rect();
        EXPECT_TRUE(view->rect().contains(railRect)) << railRect.top() << ".." << railRect.bottom();
        EXPECT_EQ(railRect.top(), shown.top());
        EXPECT_EQ(inView(block->statusLine()).top(), shown.top()) << "the status line above the rail's top";
        EXPECT_TRUE(lastButtonShows(rail)) << "More, the rail's last, can be shown";
        QWidget* enter = nullptr;
        for (QWidget* w : block->surface()->findChildren<QWidget*>())
            if (w->accessibleName() == QStringLiteral("Enter fullscreen")) enter = w;
        ASSERT_NE(enter, nullptr);
        EXPECT_GE(inView(enter).top(), inView(block->statusLine()).bottom())
            << "the fullscreen button below the status line";
        EXPECT_TRUE(view->rect().contains(inView(enter)));
    }
    // The window made shorter: the rail ends with the view.
    block->move(20, -300);
    view->resize(900, 500);
    QApplication::processEvents();
    EXPECT_EQ(inView(block->sideRail()).bottom(), 499);
    EXPECT_TRUE(lastButtonShows(block->sideRail()));
    // Narrow: the dock at the view's bottom edge while the drawing's bottom lies below it.
    block->setGeometry(20, -300, 420, block->height());
    QApplication::processEvents();
    ASSERT_EQ(block->sideRail(), nullptr);
    ASSERT_NE(block->dock(), nullptr);
    const QRect dock = inView(block->dock());
    EXPECT_TRUE(view->rect().contains(dock)) << dock.top() << ".." << dock.bottom();
    EXPECT_EQ(dock.bottom(), 499);
    // Whole in the view again: everything where it always stood.
    block->setGeometry(20, 0, 824, block->height());
    window.resize(900, 2200);
    view->resize(900, 2000);
    QApplication::processEvents();
    ASSERT_NE(block->sideRail(), nullptr);
    EXPECT_EQ(block->statusLine()->y(), 0);
    EXPECT_EQ(block->sideRail()->geometry(), QRect(0, 0, InkSideRail::kWidth, 28 + 1200));
    EXPECT_EQ(block->surface()->y(), 28);
}

TEST_F(InkCanvasBlockTest, HeightDragIsOneStep) {
    auto* handle = block_->findChild<EdgeResizeHandle*>();
    ASSERT_NE(handle, nullptr);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(state_->resizing());
    const double startY = handle->mapToGlobal(QPointF(grip)).y();
    for (int y = 110; y <= 200; y += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(0, startY + (y - 100)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(block_, &move);
    }
    EXPECT_EQ(state_->embedHeight(), 400);
    EXPECT_TRUE(requests_.isEmpty());
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(0, startY + 100), Qt::LeftButton, Qt::NoButton,
                   {});
    QApplication::sendEvent(block_, &up);
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].embedHeight, 400.0);
}

TEST_F(InkCanvasBlockTest, FullscreenSharesTheStateAndFlushesOnClose) {
    state_->setEditing(true);
    block_->openFullscreen();
    ASSERT_TRUE(block_->fullscreenOpen());
    auto* overlay = window_.findChild<ModalOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const auto surfaces = overlay->findChildren<InkCanvasSurface*>();
    ASSERT_EQ(surfaces.size(), 1);
    EXPECT_EQ(&surfaces[0]->state(), state_.get());
    EXPECT_TRUE(state_->isFullscreen());
    state_->onStrokeComplete(InkStroke{.id = state_->allocateId(),
                                       .points = InkPointList({InkPoint{.x = 1, .y = 1}, InkPoint{.x = 9, .y = 9}})});
    EXPECT_EQ(block_->surface()->accessibleName(), surfaces[0]->accessibleName()) << "both views follow one drawing";
    block_->closeFullscreen();
    QTest::qWait(10);
    EXPECT_FALSE(block_->fullscreenOpen());
    EXPECT_FALSE(state_->isFullscreen());
    EXPECT_EQ(flushes_, 1);
}

TEST_F(InkCanvasBlockTest, APointerDrawsInFullscreen) {
    state_->setEditing(true);
    QTest::qWait(10);
    // Opened by its button, whose press and release the inline view no longer shows.
    QWidget* enter = nullptr;
    for (QWidget* w : block_->surface()->findChildren<QWidget*>())
        if (w->accessibleName() == QStringLiteral("Enter fullscreen")) enter = w;
    ASSERT_NE(enter, nullptr);
    ASSERT_TRUE(enter->isVisible());
    QTest::mouseClick(enter, Qt::LeftButton, {}, enter->rect().center());
    ASSERT_TRUE(block_->fullscreenOpen());
    auto* overlay = window_.findChild<ModalOverlay*>();
    ASSERT_NE(overlay, nullptr);
    InkCanvasSurface* big = overlay->findChildren<InkCanvasSurface*>().value(0);
    ASSERT_NE(big, nullptr);
    QTest::qWait(20);
    big->setRawSampling(true);
    const QPoint from(big->width() / 3, big->height() / 2);
    QTest::mousePress(big, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(big, from + QPoint(10 * i, 3 * i));
    QTest::mouseRelease(big, Qt::LeftButton, {}, from + QPoint(100, 30));
    EXPECT_TRUE(state_->editing()) << "the overlay taking the focus does not end edit mode";
    EXPECT_EQ(state_->strokes().size(), 1) << "a drag on the fullscreen view draws a stroke";
}

TEST_F(InkCanvasBlockTest, DisposalFlushes) {
    delete block_;
    block_ = nullptr;
    EXPECT_EQ(flushes_, 1);
}

// Answers every question yes and every save picker with a set path.
struct ScriptedDialogs : test::QuietDialogs {
    QString savePath;
    QStringList asked;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.title;
        co_return true;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString proposed, QStringList ext) override {
        asked << proposed << ext.join(QLatin1Char(','));
        co_return savePath.isEmpty() ? std::nullopt : std::optional<QString>(savePath);
    }
    QStringList saveStarts;  // the folder each save chooser opened in
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposed, QStringList ext,
                                                       QString start) override {
        saveStarts << start;
        co_return co_await pickSaveFile(host, title, proposed, ext);
    }
};

class InkCanvasActionsBlockTest : public InkCanvasBlockTest {
protected:
    InkCanvasActionsBlockTest() {
        DialogService::install(&dialogs_);
        block_->setHooks({.flush = [this] { ++flushes_; },
                          .openMenu = {},
                          .showSnack = [this](QString t, int) { snacks_ << t; },
                          .showToast = [this](QString t) { toasts_ << t; },
                          .deleteBlock = {},
                          .questions = std::make_shared<DialogQuestions>()});
        QTest::mouseDClick(block_->surface(), Qt::LeftButton, {}, QPoint(100, 100));
        block_->surface()->setRawSampling(true);
        stroke(QPoint(40, 40), QPoint(140, 60));
        stroke(QPoint(40, 120), QPoint(140, 140));
    }
    ~InkCanvasActionsBlockTest() override { DialogService::install(nullptr); }
    void stroke(QPoint from, QPoint to) {
        QTest::mousePress(block_->surface(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) QTest::mouseMove(block_->surface(), from + (to - from) * i / 8);
        QTest::mouseRelease(block_->surface(), Qt::LeftButton, {}, to);
    }
    void choose(const QString& id) {
        QWidget* menu = block_->showContextMenu(block_->surface()->mapToGlobal(QPoint(50, 50)));
        ASSERT_NE(menu, nullptr);
        auto* entry = qobject_cast<QAbstractButton*>(menu->findChild<QWidget*>(id));
        ASSERT_NE(entry, nullptr) << id.toStdString();
        ASSERT_TRUE(entry->isEnabled()) << id.toStdString();
        entry->click();
        QTRY_VERIFY(block_->contextMenu() == nullptr);
    }
    ScriptedDialogs dialogs_;
    QStringList snacks_, toasts_;
};

TEST_F(InkCanvasActionsBlockTest, MarqueeCopyPasteDeleteByKeysTellTheSnackBar) {
    ASSERT_EQ(state_->strokes().size(), 2);
    // The window's own Ctrl+C must not fire while the drawing takes the key.
    int windowCopies = 0;
    auto* shortcut = new QShortcut(QKeySequence::Copy, &window_);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowCopies; });
    state_->setTool(InkTool::select);
    QTest::mousePress(block_->surface(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(block_->surface(), QPoint(200, 200));
    QTest::mouseRelease(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(state_->selectedStrokeIds().size(), 2);
    block_->surface()->setFocus();
    QTest::keyClick(block_->surface(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(block_->surface(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(state_->strokes().size(), 4);
    QTest::keyClick(block_->surface(), Qt::Key_Delete);
    EXPECT_EQ(state_->strokes().size(), 2);
    EXPECT_EQ(snacks_, (QStringList{QStringLiteral("Copied 2 strokes"), QStringLiteral("Pasted 2 strokes"),
                                    QStringLiteral("Deleted 2 strokes")}));
    EXPECT_EQ(windowCopies, 0);
}

TEST_F(InkCanvasActionsBlockTest, ClearFromTheMenuAsksAndUndoBringsTheStrokesBack) {
    choose(QStringLiteral("clear"));
    QTRY_VERIFY(state_->strokes().isEmpty());
    EXPECT_EQ(dialogs_.asked, QStringList{QStringLiteral("Clear all strokes?")});
    EXPECT_EQ(requests_.last().strokeCount, 0);
    choose(QStringLiteral("undo"));
    EXPECT_EQ(state_->strokes().size(), 2);
}

TEST_F(InkCanvasActionsBlockTest, PngExportIsTheDrawingsSizeAndAFailedOneReplacesNothing) {
    QTemporaryDir dir;
    dialogs_.savePath = dir.filePath(QStringLiteral("out.png"));
    choose(QStringLiteral("exportPng"));
    QTRY_COMPARE(snacks_.size(), 1);
    EXPECT_EQ(snacks_.first(), QStringLiteral("Exported to ") + dialogs_.savePath);
    ASSERT_GE(dialogs_.asked.size(), 2);
    EXPECT_TRUE(dialogs_.asked[0].startsWith(QStringLiteral("ink_canvas_")) && dialogs_.asked[0].endsWith(QStringLiteral(".png")));
    EXPECT_EQ(dialogs_.asked[1], QStringLiteral("png"));
    const QImage image(dialogs_.savePath);
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_EQ(image.pixelColor(599, 399).alpha(), 255) << "the file has its paper";
    // Into a folder that is not there: a toast, and nothing written.
    dialogs_.savePath = dir.filePath(QStringLiteral("missing/out.png"));
    choose(QStringLiteral("exportPng"));
    QTRY_COMPARE(toasts_.size(), 1);
    EXPECT_TRUE(toasts_.first().startsWith(QStringLiteral("Export failed: "))) << toasts_.first().toStdString();
    EXPECT_FALSE(QFile::exists(dialogs_.savePath));
    // Cancelled: silent.
    dialogs_.savePath.clear();
    choose(QStringLiteral("exportSvg"));
    QTest::qWait(50);
    EXPECT_EQ(snacks_.size(), 1);
    EXPECT_EQ(toasts_.size(), 1);
}

// The export chooser opens where the previous drawing export went, kept through a cancel.
TEST_F(InkCanvasActionsBlockTest, ExportChooserOpensWhereTheLastExportWent) {
    QTemporaryDir first;
    QTemporaryDir second;
    const auto absolute = [](const QString& f) { return QDir(f).absolutePath(); };
    dialogs_.savePath = first.filePath(QStringLiteral("a.png"));
    choose(QStringLiteral("exportPng"));
    QTRY_COMPARE(snacks_.size(), 1);
    dialogs_.savePath.clear();
    choose(QStringLiteral("exportSvg"));
    dialogs_.savePath = second.filePath(QStringLiteral("b.svg"));
    choose(QStringLiteral("exportSvg"));
    QTRY_COMPARE(snacks_.size(), 2);
    choose(QStringLiteral("exportPng"));
    QTRY_COMPARE(snacks_.size(), 3);
    ASSERT_EQ(dialogs_.saveStarts.size(), 4);
    EXPECT_FALSE(dialogs_.saveStarts[0].isEmpty());
    EXPECT_EQ(absolute(dialogs_.saveStarts[1]), absolute(first.path()));
    EXPECT_EQ(absolute(dialogs_.saveStarts[2]), absolute(first.path())) << "a cancelled chooser moved the folder";
    EXPECT_EQ(absolute(dialogs_.saveStarts[3]), absolute(second.path()));
}

// The export format menu; its JPG entry writes a JPG at the drawing's size.
TEST_F(InkCanvasActionsBlockTest, ExportFormatMenuWritesTheChosenFormat) {
    block_->openExportMenuAt(QPoint(10, 10));
    QWidget* menu = block_->contextMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList ids{QStringLiteral("exportSvg"), QStringLiteral("exportPng"), QStringLiteral("exportJpg")};
    for (const QString& id : ids) {
        auto* entry = qobject_cast<QAbstractButton*>(menu->findChild<QWidget*>(id));
        ASSERT_NE(entry, nullptr) << id.toStdString();
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_FALSE(entry->toolTip().isEmpty());
        EXPECT_FALSE(entry->toolTip().contains(QStringLiteral("ransparent"))) << "the files carry the paper";
    }
    EXPECT_EQ(block_->openExportMenuAt(QPoint(10, 10)), nullptr) << "one menu at a time";
    QTemporaryDir dir;
    dialogs_.savePath = dir.filePath(QStringLiteral("out.jpg"));
    qobject_cast<QAbstractButton*>(menu->findChild<QWidget*>(QStringLiteral("exportJpg")))->click();
    QTRY_COMPARE(snacks_.size(), 1);
    ASSERT_GE(dialogs_.asked.size(), 2);
    EXPECT_EQ(dialogs_.asked[1], QStringLiteral("jpg"));
    QImage image;
    ASSERT_TRUE(image.load(dialogs_.savePath, "JPG"));
    EXPECT_EQ(image.size(), QSize(600, 400));
    // An empty drawing offers nothing to export.
    state_->clearDrawing();
    QTRY_VERIFY(block_->contextMenu() == nullptr);
    QWidget* empty = block_->openExportMenuAt(QPoint(10, 10));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(empty->findChild<QWidget*>(QStringLiteral("exportPng")))->isEnabled());
}

// Tab goes round the drawing and its side rail; the keyboard on a rail button asks the page to
// show it with the status line; Space on More opens its card, whose "Export drawing" has the
// keyboard and opens the format menu.
TEST_F(InkCanvasActionsBlockTest, TabReachesTheRailWhichAsksToBeShown) {
    QList<QRect> revealed;
    block_->setHooks({.flush = [this] { ++flushes_; },
                      .openMenu = {},
                      .showSnack = [this](QString t, int) { snacks_ << t; },
                      .showToast = [this](QString t) { toasts_ << t; },
                      .deleteBlock = {},
                      .reveal = [&revealed](QRect r) { revealed << r; },
                      .questions = std::make_shared<DialogQuestions>()});
    window_.activateWindow();
    block_->surface()->setFocus();
    QTRY_VERIFY(block_->surface()->hasFocus());
    InkSideRail* rail = block_->sideRail();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(block_->findChild<QWidget*>(QStringLiteral("inkToolRow")), nullptr);
    QTest::keyClick(block_->surface(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rail->button(QStringLiteral("pen")));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Pen"));
    ASSERT_FALSE(revealed.isEmpty());
    ASSERT_NE(block_->statusLine(), nullptr);
    QAbstractButton* pen = rail->button(QStringLiteral("pen"));
    EXPECT_EQ(revealed.last(), QRect(pen->mapTo(block_, QPoint(0, 0)), pen->size()) | block_->statusLine()->geometry())
        << "the button and the status line";
    EXPECT_TRUE(state_->editing()) << "the rail is part of the drawing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), block_->surface());
    QTest::keyClick(block_->surface(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("More")) << "round to the side rail's last";
    // After a press on the height grip the block holds the keyboard; Tab stays in the drawing.
    block_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(block_->hasFocus());
    QTest::keyClick(block_, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Pen"));
    EXPECT_TRUE(state_->editing());
    for (int i = 0; i < 40 && QApplication::focusWidget()->accessibleName() != QLatin1String("More"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("More"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String("inkMoreExport"));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Export drawing"));
    EXPECT_TRUE(state_->editing()) << "the card keeps edit mode";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(block_->contextMenu() != nullptr);
    EXPECT_NE(block_->contextMenu()->findChild<QWidget*>(QStringLiteral("exportJpg")), nullptr);
    EXPECT_TRUE(state_->editing());
}

// The rail's More card on an empty drawing: both rows disabled, Escape closes it and keeps edit mode.
TEST_F(InkCanvasActionsBlockTest, TheMoreCardOfAnEmptyDrawingOffersNothing) {
    state_->clearDrawing();
    window_.activateWindow();
    block_->surface()->setFocus();
    QTRY_VERIFY(block_->surface()->hasFocus());
    ASSERT_NE(block_->sideRail(), nullptr);
    QAbstractButton* more = block_->sideRail()->button(QStringLiteral("more"));
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    QAbstractButton* exportRow = nullptr;
    QTRY_VERIFY((exportRow = window_.findChild<QAbstractButton*>(QStringLiteral("inkMoreExport"))) != nullptr);
    auto* clearRow = window_.findChild<QAbstractButton*>(QStringLiteral("inkMoreClear"));
    ASSERT_NE(clearRow, nullptr);
    EXPECT_FALSE(exportRow->isEnabled());
    EXPECT_FALSE(clearRow->isEnabled());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window_.findChild<QAbstractButton*>(QStringLiteral("inkMoreExport")), nullptr);
    EXPECT_TRUE(state_->editing());
}

// Escape on a button of the rail leaves edit mode and the keyboard with the drawing.
TEST_F(InkCanvasActionsBlockTest, EscapeOnTheRailLeavesEditing) {
    window_.activateWindow();
    block_->surface()->setFocus();
    QTRY_VERIFY(block_->surface()->hasFocus());
    QTest::keyClick(block_->surface(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), block_->surface());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(state_->editing());
    EXPECT_EQ(QApplication::focusWidget(), block_->surface());
}

TEST_F(InkCanvasActionsBlockTest, ShiftF10OpensTheEditingMenuAtTheCentre) {
    block_->surface()->setFocus();
    QTest::keyClick(block_->surface(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(block_->contextMenu(), nullptr);
    EXPECT_NE(block_->contextMenu()->findChild<QWidget*>(QStringLiteral("toggleEditing")), nullptr);
    EXPECT_NE(block_->contextMenu()->findChild<QWidget*>(QStringLiteral("clear")), nullptr);
}

TEST_F(InkCanvasActionsBlockTest, EscapeClosesTheMenuAndNothingElse) {
    window_.activateWindow();
    block_->surface()->setFocus();
    QTRY_VERIFY(block_->surface()->hasFocus());
    QTest::keyClick(block_->surface(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(block_->contextMenu(), nullptr);
    QWidget* entry = QApplication::focusWidget();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(block_->contextMenu()->isAncestorOf(entry));
    QTest::keyClick(entry, Qt::Key_Escape);
    QTRY_VERIFY(block_->contextMenu() == nullptr);
    // Only the menu went: the drawing is still being edited, with the keyboard back on it.
    EXPECT_TRUE(state_->editing());
    EXPECT_EQ(QApplication::focusWidget(), block_->surface());
}

TEST_F(InkCanvasActionsBlockTest, TextBoxTypedByKeysAndInputMethodThenEnter) {
    state_->setTool(InkTool::text);
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    InkTextBoxField* field = block_->surface()->textField();
    ASSERT_NE(field, nullptr);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Hello "));
    QInputMethodEvent im(QString(), {});
    im.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(field, &im);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(state_->draftText(), QStringLiteral("Hello 你好\n"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(block_->surface()->textField(), nullptr);
    ASSERT_EQ(state_->entities().size(), 1);
    const TextBoxEntity* box = state_->entities().first().as<TextBoxEntity>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, QStringLiteral("Hello 你好\n"));
    // Its accessible text is the field's.
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(220, 210));
    field = block_->surface()->textField();
    ASSERT_NE(field, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->text(0, 5), QStringLiteral("Hello"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(state_->entities().size(), 1);
}

// The open box's own menu: its entries follow the selection, each works on the box's text, and
// the drawing stays in edit mode with the keyboard back in the box.
TEST_F(InkCanvasActionsBlockTest, TextMenuCutsCopiesPastesAndSelectsAll) {
    state_->setTool(InkTool::text);
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    InkTextBoxField* field = block_->surface()->textField();
    ASSERT_NE(field, nullptr);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("ink note"));
    auto entry = [](QWidget* menu, const char* id) {
        return qobject_cast<QAbstractButton*>(menu->findChild<QWidget*>(QString::fromLatin1(id)));
    };
    // Nothing selected: only paste and select all.
    QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier);
    QWidget* menu = field->textMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(entry(menu, "cut")->isEnabled());
    EXPECT_FALSE(entry(menu, "copy")->isEnabled());
    EXPECT_TRUE(entry(menu, "paste")->isEnabled());
    ASSERT_TRUE(entry(menu, "selectAll")->isEnabled());
    entry(menu, "selectAll")->click();
    QTRY_VERIFY(field->textMenu() == nullptr);
    QTRY_VERIFY(field->cursor().hasSelection());
    EXPECT_TRUE(state_->editing()) << "the menu taking the keyboard leaves edit mode on";
    // Cut the whole text, then paste it twice at the end.
    menu = field->openTextMenuAt(field->mapToGlobal(QPoint(5, 5)));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(entry(menu, "cut")->isEnabled());
    entry(menu, "cut")->click();
    QTRY_VERIFY(field->textMenu() == nullptr);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ink note"));
    EXPECT_TRUE(field->document().toPlainText().isEmpty());
    field->runTextMenuEntry(QStringLiteral("paste"));
    field->runTextMenuEntry(QStringLiteral("paste"));
    EXPECT_EQ(field->document().toPlainText(), QStringLiteral("ink noteink note"));
    EXPECT_TRUE(field->hasFocus());
    // A right press on the box opens the same menu.
    QTest::mousePress(field, Qt::RightButton, {}, field->cursorRectInWidget().center().toPoint());
    EXPECT_NE(field->textMenu(), nullptr);
    qobject_cast<rich::BlockCleanMenu*>(field->textMenu())->closeWith(std::nullopt);
    QTRY_VERIFY(field->textMenu() == nullptr);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(state_->entities().size(), 1);
    EXPECT_EQ(state_->entities().first().as<TextBoxEntity>()->text, QStringLiteral("ink noteink note"));
}

TEST_F(InkCanvasActionsBlockTest, TextTypedIntoAnOpenBoxSurvivesTheBlockGoing) {
    state_->setTool(InkTool::text);
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_NE(block_->surface()->textField(), nullptr);
    QTest::keyClicks(block_->surface()->textField(), QStringLiteral("kept"));
    delete block_;
    block_ = nullptr;
    ASSERT_EQ(state_->entities().size(), 1);
    EXPECT_EQ(state_->entities().first().as<TextBoxEntity>()->text, QStringLiteral("kept"));
}

TEST_F(InkCanvasActionsBlockTest, TheToolbarStylesTheOpenBoxAndTheFieldKeepsTheKeyboard) {
    state_->setTool(InkTool::text);
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    InkTextToolbar* bar = block_->surface()->textToolbar();
    ASSERT_NE(bar, nullptr);
    QTRY_VERIFY(block_->surface()->textField()->hasFocus());
    auto button = [bar](const char* name) {
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->accessibleName() == QLatin1String(name)) return b;
        return static_cast<QToolButton*>(nullptr);
    };
    ASSERT_NE(button("Bold"), nullptr);
    // Pressed as a pointer does: the toolbar's buttons hand the keyboard to the box, never to
    // the surface under them.
    QTest::mouseClick(button("Bold"), Qt::LeftButton);
    EXPECT_TRUE(block_->surface()->textField()->hasFocus());
    button("Larger")->click();
    button("Align right")->click();
    EXPECT_EQ(state_->textDraft()->fontWeight, 700);
    EXPECT_EQ(state_->textDraft()->fontSize, 20);
    EXPECT_EQ(state_->textDraft()->textAlign, 2);
    EXPECT_TRUE(block_->surface()->textField()->hasFocus());
    // The font panel: searched, picked, closed; the box gets the family.
    button("Font")->click();
    ASSERT_NE(bar->fontPanel(), nullptr);
    QTest::keyClicks(bar->fontPanel()->search(), QStringLiteral("conso"));
    QAbstractButton* consolas = nullptr;
    QTRY_VERIFY([&] {
        for (QAbstractButton* b : bar->fontPanel()->findChildren<QAbstractButton*>())
            if (b->accessibleName() == QLatin1String("Consolas")) consolas = b;
        return consolas != nullptr;
    }());
    consolas->click();
    EXPECT_EQ(state_->textDraft()->fontFamily, QStringLiteral("Consolas"));
    EXPECT_EQ(bar->fontPanel(), nullptr);
    QTest::keyClicks(block_->surface()->textField(), QStringLiteral("Styled"));
    QTest::keyClick(block_->surface()->textField(), Qt::Key_Return);
    ASSERT_EQ(state_->entities().size(), 1);
    const TextBoxEntity* box = state_->entities().first().as<TextBoxEntity>();
    EXPECT_EQ(box->fontWeight, 700);
    EXPECT_EQ(box->fontFamily, QStringLiteral("Consolas"));
    EXPECT_EQ(box->text, QStringLiteral("Styled"));
}

TEST_F(InkCanvasActionsBlockTest, TheFontPanelTakesEscapeAndReturnWithoutLosingTheBox) {
    state_->setTool(InkTool::text);
    QTest::mouseClick(block_->surface(), Qt::LeftButton, {}, QPoint(200, 200));
    InkTextToolbar* bar = block_->surface()->textToolbar();
    ASSERT_NE(bar, nullptr);
    QTRY_VERIFY(block_->surface()->textField()->hasFocus());
    QTest::keyClicks(block_->surface()->textField(), QStringLiteral("typed"));
    bar->toggleFontPanel();
    ASSERT_NE(bar->fontPanel(), nullptr);
    QTRY_VERIFY(bar->fontPanel()->search()->hasFocus());
    // Escape closes the panel only: the box stays open with its text and gets the keyboard.
    QTest::keyClick(bar->fontPanel()->search(), Qt::Key_Escape);
    QTRY_VERIFY(bar->fontPanel() == nullptr);
    ASSERT_TRUE(state_->textDraft().has_value());
    EXPECT_TRUE(state_->editing());
    QTRY_VERIFY(block_->surface()->textField()->hasFocus());
    EXPECT_EQ(block_->surface()->textField()->document().toPlainText(), QStringLiteral("typed"));
    // Return with nothing matching keeps the panel for another search; with a match it picks
    // the first font listed.
    bar->toggleFontPanel();
    ASSERT_NE(bar->fontPanel(), nullptr);
    QTest::keyClicks(bar->fontPanel()->search(), QStringLiteral("zzz"));
    QTest::keyClick(bar->fontPanel()->search(), Qt::Key_Return);
    ASSERT_NE(bar->fontPanel(), nullptr);
    EXPECT_EQ(state_->textDraft()->fontFamily, std::nullopt);
    bar->fontPanel()->search()->clear();
    QTest::keyClicks(bar->fontPanel()->search(), QStringLiteral(" NOTO "));
    QTest::keyClick(bar->fontPanel()->search(), Qt::Key_Return);
    QTRY_VERIFY(bar->fontPanel() == nullptr);
    EXPECT_EQ(state_->textDraft()->fontFamily, QStringLiteral("Noto Sans CJK SC"));
    QTRY_VERIFY(block_->surface()->textField()->hasFocus());
    QTest::keyClick(block_->surface()->textField(), Qt::Key_Return);
    ASSERT_EQ(state_->entities().size(), 1);
    const TextBoxEntity* box = state_->entities().first().as<TextBoxEntity>();
    EXPECT_EQ(box->text, QStringLiteral("typed"));
    EXPECT_EQ(box->fontFamily, QStringLiteral("Noto Sans CJK SC"));
}

}  // namespace
}  // namespace skerrow
