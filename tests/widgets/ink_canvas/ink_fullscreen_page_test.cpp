#include "widgets/ink_canvas/ink_fullscreen_page.h"
#include "widgets/ink_canvas/ink_side_rail.h"
#include "widgets/ink_canvas/ink_popover.h"

#include "config/s.h"
#include "widgets/color_swatch.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/ink_canvas/ink_decoration_chrome.h"
#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "gtest_qtry.h"
#include <QToolButton>
#include <QVariantAnimation>

namespace skerrow {
namespace {

struct NoStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

class InkFullscreenPageTest : public ::testing::Test {
protected:
    InkFullscreenPageTest() : english_(QStringLiteral("en")) {
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        a.embedHeight = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        window_.resize(800, 600);
        block_ = new InkCanvasBlock(state_, &window_);
        block_->setGeometry(0, 0, 600, block_->sizeHint().height());
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        state_->setEditing(true);
    }
    void stroke() {
        state_->onStrokeComplete(InkStroke{.id = state_->allocateId(),
                                           .points = InkPointList({InkPoint{.x = 1, .y = 1}, InkPoint{.x = 9, .y = 9}})});
    }
    InkFullscreenPage* open() {
        block_->openFullscreen();
        QTest::qWait(5);
        return block_->fullscreenPage();
    }

    ScopedLocalization english_;
    NoStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QWidget window_;
    InkCanvasBlock* block_ = nullptr;
};

// From 500 wide: the side rail on the left, the status line above the drawing; narrower: the
// drawing above the dock, no status line.
TEST_F(InkFullscreenPageTest, WideAndNarrowLayouts) {
    InkFullscreenPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), window_.size());
    ASSERT_TRUE(page->wide());
    ASSERT_TRUE(page->sideRail()->isVisible());
    EXPECT_TRUE(page->statusBar()->isVisible());
    EXPECT_FALSE(page->dock()->isVisible());
    EXPECT_EQ(page->sideRail()->width(), InkSideRail::kWidth);
    EXPECT_EQ(page->sideRail()->height(), page->height());
    EXPECT_EQ(page->statusBar()->geometry().left(), page->sideRail()->geometry().right() + 1);
    EXPECT_EQ(page->surface()->geometry().top(), page->statusBar()->geometry().bottom() + 1);
    EXPECT_EQ(page->statusBar()->height(), 28);
    // The page's rail acts on the same drawing.
    page->sideRail()->button(QStringLiteral("fill"))->click();
    EXPECT_EQ(state_->tool(), InkTool::fill);
    page->sideRail()->button(QStringLiteral("fill"))->click();
    EXPECT_EQ(state_->tool(), InkTool::pen);
    window_.resize(480, 600);
    QTest::qWait(5);
    EXPECT_FALSE(page->wide());
    EXPECT_FALSE(page->statusBar()->isVisible()) << "no status line below 500";
    EXPECT_FALSE(page->sideRail()->isVisible());
    ASSERT_TRUE(page->dock()->isVisible());
    EXPECT_EQ(page->dock()->geometry().bottom(), page->height() - 1);
    EXPECT_EQ(page->surface()->geometry().bottom() + 1, page->dock()->geometry().top());
    // More tools adds the second row: the dock grows from 53 to 105 and the drawing gives way.
    EXPECT_EQ(page->dock()->height(), 53);
    QToolButton* more = page->dock()->button(QStringLiteral("inkMoreTools"));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    page->dock()->heightSlide()->setCurrentTime(page->dock()->heightSlide()->duration());
    EXPECT_TRUE(page->dock()->expanded());
    EXPECT_EQ(page->dock()->height(), 105);
    EXPECT_EQ(more->text(), QStringLiteral("Show fewer"));
    EXPECT_EQ(page->surface()->geometry().bottom() + 1, page->dock()->geometry().top());
    // A button beyond the dock's right edge scrolls into view when it takes the keyboard.
    QToolButton* moreCard = nullptr;
    for (QToolButton* b : page->dock()->findChildren<QToolButton*>(QStringLiteral("inkMore")))
        if (b->isVisible()) moreCard = b;
    ASSERT_NE(moreCard, nullptr);
    window_.resize(300, 600);
    QTest::qWait(5);
    moreCard->setFocus(Qt::TabFocusReason);
    const QRect shown(moreCard->mapTo(page->dock(), QPoint(0, 0)), moreCard->size());
    EXPECT_TRUE(page->dock()->rect().contains(shown)) << shown.x() << " in a dock " << page->dock()->width() << " wide";
    window_.resize(480, 600);
    QTest::qWait(5);
    QToolButton* fill = page->dock()->button(QStringLiteral("inkToolFill"));
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(fill->isVisible());
    QTest::mouseClick(fill, Qt::LeftButton);
    EXPECT_EQ(state_->tool(), InkTool::fill);
    QTest::mouseClick(fill, Qt::LeftButton);
    EXPECT_EQ(state_->tool(), InkTool::pen) << "a second press goes back to the pen";
}

TEST_F(InkFullscreenPageTest, StatusLineFollowsTheDrawingAndItsDoubleClickCloses) {
    InkFullscreenPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->statusBar()->text(), QString::fromUtf8("Pen · 600×400 · No strokes"));
    EXPECT_EQ(page->statusBar()->toolTip(), QStringLiteral("Double-click or press Esc to exit"));
    stroke();
    state_->setTool(InkTool::text);
    EXPECT_TRUE(page->statusBar()->text().startsWith(QStringLiteral("Text · 600×400")));
    EXPECT_TRUE(page->statusBar()->text().endsWith(QStringLiteral("1 stroke")));
    QTest::mouseDClick(page->statusBar(), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_FALSE(block_->fullscreenOpen());
    EXPECT_TRUE(state_->editing()) << "back inline still editing";
}

TEST_F(InkFullscreenPageTest, MorePanelRowsNeedStrokesAndEscapeClearsASelectionFirst) {
    InkFullscreenPage* page = open();
    ASSERT_NE(page, nullptr);
    window_.resize(480, 600);  // the dock, which holds the More card
    QTest::qWait(5);
    page->dock()->setExpanded(true);
    page->dock()->heightSlide()->setCurrentTime(page->dock()->heightSlide()->duration());
    QWidget* panel = page->dock()->openMorePanel();
    ASSERT_NE(panel, nullptr);
    auto* exportRow = panel->findChild<QToolButton*>(QStringLiteral("inkMoreExport"));
    auto* clearRow = panel->findChild<QToolButton*>(QStringLiteral("inkMoreClear"));
    ASSERT_TRUE(exportRow && clearRow);
    EXPECT_FALSE(exportRow->isEnabled()) << "nothing to export on an empty drawing";
    EXPECT_FALSE(clearRow->isEnabled());
    stroke();
    EXPECT_TRUE(exportRow->isEnabled());
    EXPECT_TRUE(clearRow->isEnabled());
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("inkMoreClose")), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_EQ(page->dock()->morePanel(), nullptr);
    // A press inside keeps it; a press or a right click outside closes it.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        panel = page->dock()->openMorePanel();
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::qWait(5);
        EXPECT_EQ(page->dock()->morePanel(), panel) << "a press inside the card";
        QTest::mouseClick(page->surface(), button, {}, QPoint(100, 10));
        QTest::qWait(5);
        EXPECT_EQ(page->dock()->morePanel(), nullptr) << "button " << int(button);
    }
    // Its own button closes it, and does not open it again.
    panel = page->dock()->openMorePanel();
    QToolButton* moreButton = page->dock()->button(QStringLiteral("inkMore"));
    ASSERT_TRUE(panel && moreButton);
    QTest::mouseClick(moreButton, Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_EQ(page->dock()->morePanel(), nullptr);
    // A selected sticker: the first Escape drops it, the second leaves fullscreen.
    Decoration star;
    star.resourceId = QStringLiteral("sticker:star");
    state_->addDecoration(star);
    ASSERT_EQ(state_->selectedDecorationIds().size(), 1);
    page->surface()->setFocus();
    QTest::keyClick(page->surface(), Qt::Key_Escape);
    EXPECT_TRUE(state_->selectedDecorationIds().isEmpty());
    EXPECT_TRUE(block_->fullscreenOpen());
    QTest::keyClick(page->surface(), Qt::Key_Escape);
    QTest::qWait(5);
    EXPECT_FALSE(block_->fullscreenOpen());
}

// While fullscreen the note shows a bar in the drawing's place; its button closes the page.
TEST_F(InkFullscreenPageTest, InlinePlaceholderExits) {
    ASSERT_NE(open(), nullptr);
    InkFullscreenPlaceholder* bar = block_->fullscreenPlaceholder();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(block_));
    EXPECT_EQ(bar->height(), 64);
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Drawing is in fullscreen"));
    EXPECT_FALSE(block_->surface()->isVisibleTo(block_));
    QTest::mouseClick(bar->exitButton(), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_FALSE(block_->fullscreenOpen());
    EXPECT_FALSE(bar->isVisibleTo(block_));
    EXPECT_TRUE(block_->surface()->isVisibleTo(block_));
    EXPECT_GT(block_->height(), 200) << "the block takes its drawing's height again";
}

// The keyboard on the sticker's bar or its panels stays in the drawing when they go (a hidden
// focus would move on to the page's next field and end edit mode).
TEST_F(InkFullscreenPageTest, TheStickersPanelsGoingKeepEditMode) {
    auto* next = new QLineEdit(&window_);  // what follows the drawing on the page
    next->setGeometry(0, 560, 200, 30);
    next->show();
    Decoration star;
    star.resourceId = QStringLiteral("sticker:star");
    const QString id = state_->addDecoration(star);
    QTest::qWait(5);
    DecorationSelectionToolbar* bar = block_->surface()->decorationChrome()->toolbar();
    ASSERT_NE(bar, nullptr);
    QWidget* panel = bar->openColorMenu();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(bar->colorPanel(), nullptr);
    ColorSwatch* start = bar->colorPanel()->swatches().first();  // the clear swatch: no colour yet
    ASSERT_TRUE(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Right);
    ColorSwatch* first = bar->colorPanel()->swatches()[1];
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Space);
    QTest::qWait(5);
    EXPECT_TRUE(state_->editing()) << "a colour chosen by keyboard keeps edit mode";
    EXPECT_FALSE(next->hasFocus());
    EXPECT_TRUE(state_->findDecoration(id)->extras.has_value());
    bar = block_->surface()->decorationChrome()->toolbar();
    ASSERT_NE(bar, nullptr);
    bar->deleteButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->deleteButton(), Qt::Key_Space);
    QTest::qWait(5);
    EXPECT_FALSE(state_->findDecoration(id));
    EXPECT_TRUE(state_->editing()) << "the bar going with its sticker keeps edit mode";
    EXPECT_TRUE(block_->surface()->hasFocus());
}

// Inline, Tab from the drawing goes through the selected sticker's toolbar before the tool row.
TEST_F(InkFullscreenPageTest, TabReachesTheStickersToolbarInline) {
    Decoration star;
    star.resourceId = QStringLiteral("sticker:star");
    state_->addDecoration(star);
    QTest::qWait(5);
    DecorationSelectionToolbar* bar = block_->surface()->decorationChrome()->toolbar();
    ASSERT_NE(bar, nullptr);
    block_->surface()->setFocus();
    QTest::keyClick(block_->surface(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar->colorButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(bar->opacitySlider()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), block_->surface());
    EXPECT_TRUE(state_->editing());
}

// Before the drawing has loaded only the more-tools toggle works.
TEST(InkChromeButtons, OnlyTheMoreToolsToggleBeforeTheDrawingLoads) {
    const ScopedLocalization english(QStringLiteral("en"));
    InkCanvasAttrs a;
    a.strokeBlobId = QStringLiteral("res_ink_x");
    a.strokeCount = 2;
    NoStorage storage;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
    state->startLoad();
    ASSERT_EQ(state->phase(), InkLoadPhase::loading);
    InkChromeButtons dock(state, {}, InkChromeButtons::Layout::dock);
    int enabled = 0;
    for (QToolButton* b : dock.findChildren<QToolButton*>()) {
        if (b->isEnabled()) {
            ++enabled;
            EXPECT_EQ(b->objectName(), QStringLiteral("inkMoreTools"));
        }
    }
    EXPECT_EQ(enabled, 1);
}

// The dock slides between its heights on the animation's clock, stepped here: the page gives
// the drawing what the dock leaves at each step, and the second row shows until it is gone.
TEST_F(InkFullscreenPageTest, DockSlidesBetweenOneRowAndTwo) {
    window_.resize(480, 600);
    InkFullscreenPage* page = open();
    ASSERT_NE(page, nullptr);
    InkChromeButtons* dock = page->dock();
    QVariantAnimation* slide = dock->heightSlide();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->duration(), 180);
    EXPECT_EQ(dock->height(), 53);
    QWidget* fit = dock->findChild<QToolButton*>(QStringLiteral("inkFitAll"));
    ASSERT_NE(fit, nullptr);
    dock->setExpanded(true);
    slide->pause();
    struct Step {
        int ms;
        int height;
    };
    // Ease-out cubic: 1 - (1 - t)^3 of the 52 between the heights.
    for (const Step& st : {Step{0, 53}, Step{45, 83}, Step{60, 90}, Step{135, 104}, Step{180, 105}}) {
        slide->setCurrentTime(st.ms);
        EXPECT_EQ(dock->height(), st.height) << "at " << st.ms << " ms";
        EXPECT_EQ(dock->geometry().bottom(), page->height() - 1);
        EXPECT_EQ(page->surface()->geometry().bottom() + 1, dock->geometry().top()) << "at " << st.ms << " ms";
        EXPECT_TRUE(fit->isVisibleTo(dock)) << "the second row shows from the start";
        // Row 1 keeps its place at the bottom; row 2 comes down above it, cut by the dock's top.
        EXPECT_EQ(dock->button(QStringLiteral("inkUndo"))->parentWidget()->geometry().bottom(), dock->height() - 1);
        EXPECT_EQ(fit->parentWidget()->geometry().bottom(), dock->height() - 53);
    }
    // Folding back half-way starts from where the dock is, and row 2 goes at the end.
    dock->setExpanded(false);
    slide->pause();
    slide->setCurrentTime(0);
    EXPECT_EQ(dock->height(), 105);
    slide->setCurrentTime(60);
    EXPECT_EQ(dock->height(), 68);
    EXPECT_TRUE(fit->isVisibleTo(dock));
    dock->setExpanded(true);  // turned round mid-way
    slide->pause();
    slide->setCurrentTime(0);
    EXPECT_EQ(dock->height(), 68);
    dock->setExpanded(false);
    slide->setCurrentTime(180);
    EXPECT_EQ(dock->height(), 53);
    EXPECT_FALSE(fit->isVisibleTo(dock)) << "the second row is gone once the dock is down";
    EXPECT_EQ(page->surface()->geometry().bottom() + 1, dock->geometry().top());
}

// A row's ends fade into the dock's colour: a checked button at the left edge shows its own
// colour only past the first 4 % of the row.
TEST(InkChromeButtons, RowEndsFadeIntoTheDock) {
    const ScopedLocalization english(QStringLiteral("en"));
    InkCanvasAttrs a;
    a.width = 600;
    a.height = 400;
    NoStorage storage;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage);
    state->startLoad();
    InkChromeButtons dock(state, {}, InkChromeButtons::Layout::dock);
    dock.setPaperColor(Qt::white);
    dock.resize(300, 53);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    ASSERT_EQ(state->tool(), InkTool::pen);
    QToolButton* pen = dock.button(QStringLiteral("inkToolPen"));
    ASSERT_TRUE(pen && pen->isChecked());
    const QRect g(pen->mapTo(&dock, QPoint(0, 0)), pen->size());
    ASSERT_LT(g.left(), 12) << "the pen button starts inside the faded 4 %";
    ASSERT_GT(g.right(), 20);
    const QImage shot = dock.grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const int y = g.top() + 4;  // above the label
    const QColor chrome = shot.pixelColor(int(150 * dpr), int(2 * dpr));  // the dock between buttons
    auto off = [&](int x) {
        const QColor c = shot.pixelColor(int(x * dpr), int(y * dpr));
        return std::abs(c.red() - chrome.red()) + std::abs(c.green() - chrome.green()) + std::abs(c.blue() - chrome.blue());
    };
    const int full = off(g.left() + 16);  // past 4 %: the checked colour whole
    ASSERT_GT(full, 20) << "a checked button stands out from the dock";
    EXPECT_LT(off(g.left() + 2), full * 3 / 4) << "the first 4 % fade";
    EXPECT_LE(off(0), 2) << "the very edge is the dock's colour";
}

// Inline edit mode: from 500 wide the rail, and the status line above the drawing; below,
// the dock under the drawing instead, the block as tall as the drawing and the dock.
TEST_F(InkFullscreenPageTest, InlineStatusLineWideAndDockNarrow) {
    QTest::qWait(5);
    InkStatusBar* line = block_->statusLine();
    ASSERT_NE(line, nullptr);
    InkSideRail* rail = block_->sideRail();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(block_->dock(), nullptr);
    // The rail at the left, beside the status line over the drawing.
    EXPECT_EQ(line->geometry().top(), 0);
    EXPECT_EQ(line->geometry().left(), rail->geometry().right() + 1);
    EXPECT_EQ(rail->geometry().top(), 0);
    EXPECT_EQ(rail->geometry().bottom(), block_->surface()->geometry().bottom());
    EXPECT_EQ(block_->surface()->geometry().top(), line->geometry().bottom() + 1);
    EXPECT_EQ(line->width(), block_->width() - InkSideRail::kWidth);
    // The inline view is fitted to the block's width, so the zoom part shows.
    EXPECT_TRUE(line->text().startsWith(QString::fromUtf8("Pen · 600×400 · "))) << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("% · No strokes"))) << line->text().toStdString();
    EXPECT_EQ(line->toolTip(), QStringLiteral("Double-click to enter fullscreen"));
    QTest::mouseDClick(line, Qt::LeftButton);
    QTest::qWait(5);
    ASSERT_TRUE(block_->fullscreenOpen()) << "a double click on the line opens fullscreen";
    EXPECT_EQ(block_->statusLine(), nullptr) << "the note shows only the placeholder meanwhile";
    block_->closeFullscreen();
    QTest::qWait(5);
    ASSERT_NE(block_->statusLine(), nullptr);

    block_->setGeometry(0, 0, 400, block_->height());
    QTest::qWait(5);
    EXPECT_EQ(block_->statusLine(), nullptr);
    EXPECT_EQ(block_->sideRail(), nullptr) << "narrow: the dock instead of the rail";
    InkChromeButtons* dock = block_->dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(block_->surface()->geometry().top(), 0);
    EXPECT_EQ(dock->geometry().top(), block_->surface()->geometry().bottom() + 1);
    EXPECT_EQ(dock->width(), 400);
    const int oneRow = block_->height();
    EXPECT_EQ(oneRow, 300 + 53 + 16);
    window_.activateWindow();
    block_->surface()->setFocus();
    QTRY_VERIFY(block_->surface()->hasFocus());
    QTest::keyClick(block_->surface(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget()->parentWidget(), dock) << "Tab goes into the dock";
    EXPECT_TRUE(state_->editing());
    block_->surface()->setFocus();
    // A tap in the dock is no tap outside an open text box: it stays open with its text.
    state_->setTool(InkTool::text);
    state_->enterTextEdit(state_->newTextBox(QPointF(50, 50)), false);
    state_->setDraftText(QStringLiteral("Hi"));
    QTest::qWait(5);
    QTest::mouseClick(dock->button(QStringLiteral("inkMoreTools")), Qt::LeftButton);
    dock->heightSlide()->setCurrentTime(dock->heightSlide()->duration());
    QTest::qWait(5);
    EXPECT_TRUE(state_->textDraft().has_value()) << "the dock's tap left the text box open";
    EXPECT_EQ(state_->draftText(), QStringLiteral("Hi"));
    state_->commitTextEdit();
    state_->setTool(InkTool::pen);
    EXPECT_EQ(block_->height(), oneRow + 52) << "the block grows with the dock";
    EXPECT_EQ(dock->geometry().top(), block_->surface()->geometry().bottom() + 1);
    // Wide again and back: the dock comes back with both rows.
    block_->setGeometry(0, 0, 600, block_->height());
    QTest::qWait(5);
    EXPECT_EQ(block_->dock(), nullptr);
    EXPECT_NE(block_->statusLine(), nullptr);
    block_->setGeometry(0, 0, 400, block_->height());
    QTest::qWait(5);
    ASSERT_NE(block_->dock(), nullptr);
    EXPECT_TRUE(block_->dock()->expanded());
    EXPECT_EQ(block_->height(), oneRow + 52);
    QTest::keyClick(block_->surface(), Qt::Key_Escape);
    EXPECT_FALSE(state_->editing());
    EXPECT_EQ(block_->dock(), nullptr);
    EXPECT_EQ(block_->height(), 300 + 16);
}

// Under the pointer outside edit mode a loaded drawing shows "Double-tap to edit" 8 above its
// bottom; not while editing, nor once the pointer has left.
TEST_F(InkFullscreenPageTest, PreviewShowsTheEditHintWhileHovered) {
    state_->setEditing(false);
    QLabel* hint = block_->editHint();
    ASSERT_NE(hint, nullptr);
    QEvent away(QEvent::Leave);  // wherever the platform's pointer starts
    QApplication::sendEvent(block_, &away);
    EXPECT_FALSE(hint->isVisible());
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), block_->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(block_, &enter);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Double-tap to edit"));
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pill lets presses through";
    const QRect sg = block_->surface()->geometry();
    EXPECT_EQ(hint->geometry().bottom(), sg.bottom() - 8);
    EXPECT_LE(std::abs(hint->geometry().center().x() - sg.center().x()), 1);
    state_->setEditing(true);
    EXPECT_FALSE(hint->isVisible()) << "no hint in edit mode";
    state_->setEditing(false);
    EXPECT_TRUE(hint->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(block_, &leave);
    EXPECT_FALSE(hint->isVisible());
}

// The height grip fades in over 150 ms when the pointer comes, out when it goes (stepped here),
// and stays while it is dragged though the pointer has left.
TEST_F(InkFullscreenPageTest, HeightGripShowsWhileHoveredOrDragged) {
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(block_, &away);
    QPropertyAnimation* fade = block_->handleFade();
    ASSERT_NE(fade, nullptr);
    fade->setCurrentTime(fade->duration());
    EXPECT_EQ(block_->handleOpacity(), 0.0) << "hidden away from the pointer";
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), block_->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(block_, &enter);
    EXPECT_EQ(fade->duration(), 150);
    fade->pause();
    fade->setCurrentTime(75);
    EXPECT_NEAR(block_->handleOpacity(), 0.5, 0.01);
    fade->setCurrentTime(150);
    EXPECT_EQ(block_->handleOpacity(), 1.0);
    state_->beginResize(100);
    QApplication::sendEvent(block_, &away);
    fade->setCurrentTime(fade->duration());
    EXPECT_EQ(block_->handleOpacity(), 1.0) << "kept while the drag goes on";
    state_->moveResize(140);
    QTest::mouseRelease(block_, Qt::LeftButton, {}, QPoint(300, block_->height() - 4));
    EXPECT_FALSE(state_->resizing());
    fade->pause();
    fade->setCurrentTime(75);
    EXPECT_NEAR(block_->handleOpacity(), 0.5, 0.01) << "fading out from whole";
    fade->setCurrentTime(150);
    EXPECT_EQ(block_->handleOpacity(), 0.0);
}

}  // namespace
}  // namespace skerrow

namespace skerrow {
namespace {

// The open popover card by its accessible name, if any.
QWidget* openCard(QWidget& window, const QString& name) {
    for (InkPopover* pop : window.findChildren<InkPopover*>())
        if (pop->isVisible() && pop->card()->accessibleName() == name) return pop;
    return nullptr;
}

// The narrow block's dock: the current tool's colour and width chips (colour alone for fill,
// neither for an eraser), the more-pens menu and the drawing settings, each opening its card.
TEST_F(InkFullscreenPageTest, TheDockCarriesTheChipsMorePensAndSettings) {
    block_->setGeometry(0, 0, 400, block_->height());
    QTest::qWait(5);
    InkChromeButtons* dock = block_->dock();
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(block_->sideRail(), nullptr);
    dock->setExpanded(true);
    dock->heightSlide()->setCurrentTime(dock->heightSlide()->duration());
    QToolButton* color = dock->button(QStringLiteral("inkColor"));
    QToolButton* width = dock->button(QStringLiteral("inkWidth"));
    ASSERT_TRUE(color && width);
    EXPECT_EQ(color->accessibleName(), QStringLiteral("Color"));
    EXPECT_EQ(width->accessibleName(), QStringLiteral("Width"));
    struct Case {
        InkTool tool;
        bool color, width;
    };
    for (const Case c : {Case{InkTool::pen, true, true}, Case{InkTool::highlighter, true, true},
                         Case{InkTool::fill, true, false}, Case{InkTool::text, true, false},
                         Case{InkTool::eraserVector, false, false}, Case{InkTool::select, false, false}}) {
        state_->setTool(c.tool);
        EXPECT_EQ(color->isVisible(), c.color) << int(c.tool);
        EXPECT_EQ(width->isVisible(), c.width) << int(c.tool);
    }
    EXPECT_TRUE(dock->button(QStringLiteral("inkSelectMode"))->isVisible()) << "the select tool's mode";
    dock->button(QStringLiteral("inkSelectMode"))->click();
    EXPECT_TRUE(state_->lassoSelect());
    EXPECT_EQ(dock->button(QStringLiteral("inkSelectMode"))->accessibleName(), QStringLiteral("Lasso select"));
    state_->setTool(InkTool::pen);
    EXPECT_FALSE(dock->button(QStringLiteral("inkSelectMode"))->isVisible());

    // The colour chip: the picker, its hex field with the keyboard; a typed colour is the pen's.
    color->click();
    QWidget* picker = openCard(window_, QStringLiteral("Color"));
    ASSERT_NE(picker, nullptr);
    auto* hex = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->accessibleName(), QStringLiteral("Hex colour"));
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("#E53935"));
    QTest::keyClick(hex, Qt::Key_Return);
    QTRY_VERIFY(openCard(window_, QStringLiteral("Color")) == nullptr);
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFFE53935u);
    // The width chip's card.
    width->click();
    EXPECT_NE(openCard(window_, QStringLiteral("Width")), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(openCard(window_, QStringLiteral("Width")) == nullptr);
    // More pens: "Marker" makes the marker the tool, which the dock's pen button then names.
    dock->button(QStringLiteral("inkMorePens"))->click();
    QWidget* pens = openCard(window_, QStringLiteral("More pens"));
    ASSERT_NE(pens, nullptr);
    QAbstractButton* marker = nullptr;
    for (QAbstractButton* b : pens->findChildren<QAbstractButton*>())
        if (b->accessibleName().startsWith(QStringLiteral("Marker "))) marker = b;
    ASSERT_NE(marker, nullptr);
    marker->click();
    EXPECT_EQ(state_->tool(), InkTool::marker);
    EXPECT_EQ(dock->button(QStringLiteral("inkToolPen"))->text(), QStringLiteral("Marker"));
    EXPECT_TRUE(dock->button(QStringLiteral("inkMorePens"))->isChecked());
    // The drawing settings.
    dock->button(QStringLiteral("inkSettings"))->click();
    EXPECT_NE(openCard(window_, QStringLiteral("Drawing settings")), nullptr);
}

}  // namespace
}  // namespace skerrow
