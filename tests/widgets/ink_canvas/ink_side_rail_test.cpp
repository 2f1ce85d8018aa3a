#include "widgets/ink_canvas/ink_side_rail.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "test_support.h"
#include "widgets/ink_canvas/ink_canvas_block.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"
#include "widgets/ink_canvas/ink_color_popover.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QTest>

#include "gtest_qtry.h"

#include <algorithm>
#include <memory>

namespace skerrow {
namespace {

struct NullStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_rail"));
    }
    // The host's recent colours, kept for the process as the application's are; none when
    // keepsRecent is off.
    InkRecentColors* recentColors() override {
        static InkRecentColors recent(SettingsService::instance());
        return keepsRecent ? &recent : nullptr;
    }
    bool keepsRecent = true;
};

class InkSideRailTest : public ::testing::Test {
protected:
    InkSideRailTest() {
        AppPaths::setAppDataDirOverride(dir_.path());
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        a.embedHeight = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        window_.resize(300, 900);
        rail_ = new InkSideRail(state_, &window_);
        rail_->setGeometry(0, 0, InkSideRail::kWidth, 900);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    ~InkSideRailTest() override { AppPaths::setAppDataDirOverride({}); }

    void load() { state_->startLoad(); }
    QAbstractButton* b(const char* id) const { return rail_->button(QString::fromLatin1(id)); }
    bool shown(const char* id) const { return !b(id)->isHidden(); }
    // Presses a rail button by the keyboard, as Tab and Space would.
    void space(const char* id) {
        b(id)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b(id), Qt::Key_Space);
        QApplication::processEvents();
    }

    test::TempDir dir_;
    NullStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QWidget window_;
    InkSideRail* rail_ = nullptr;
};

TEST_F(InkSideRailTest, ChipsAndLitButtonsFollowTheTool) {
    load();
    struct Case {
        InkTool tool;
        bool color, width;
        const char* lit;  // the one lit tool button
    };
    const Case cases[] = {
        {InkTool::pen, true, true, "pen"},          {InkTool::highlighter, true, true, "highlighter"},
        {InkTool::marker, true, true, "morePens"},  {InkTool::eraserVector, false, false, "eraserVector"},
        {InkTool::eraserPixel, false, false, "eraserPixel"}, {InkTool::select, false, false, "select"},
        {InkTool::fill, true, false, "fill"},       {InkTool::text, true, false, "text"},
    };
    const char* toolButtons[] = {"pen", "highlighter", "morePens", "eraserVector", "eraserPixel", "select", "fill", "text"};
    for (const Case& c : cases) {
        state_->setTool(c.tool);
        SCOPED_TRACE(inkToolName(c.tool).toStdString());
        EXPECT_EQ(shown("color"), c.color);
        EXPECT_EQ(shown("width"), c.width);
        EXPECT_EQ(!rail_->findChild<QWidget*>(QStringLiteral("inkRailDivider_chips"))->isHidden(), c.color);
        for (const char* id : toolButtons) EXPECT_EQ(b(id)->isChecked(), qstrcmp(id, c.lit) == 0) << id;
    }
    // A second press on an active eraser, fill or text returns to the pen.
    state_->setTool(InkTool::eraserVector);
    b("eraserVector")->click();
    EXPECT_EQ(state_->tool(), InkTool::pen);
    b("eraserPixel")->click();
    EXPECT_EQ(state_->tool(), InkTool::eraserPixel);
    EXPECT_EQ(b("select")->accessibleName(), QStringLiteral("Select · Rectangle select"));
}

TEST_F(InkSideRailTest, NothingActsWhileTheDrawingIsNotReady) {
    for (const char* id : {"pen", "morePens", "color", "width", "layers", "undo", "settings"}) EXPECT_FALSE(b(id)->isEnabled()) << id;
    rail_->openColorPopover(QPoint(10, 10));
    rail_->openMorePensMenu();
    EXPECT_EQ(rail_->openPopover(), nullptr);
    load();
    EXPECT_TRUE(b("pen")->isEnabled());
    EXPECT_FALSE(b("undo")->isEnabled());  // nothing to undo yet
}

TEST_F(InkSideRailTest, ThePresetLightsMorePensUntilAPenButtonIsPressed) {
    load();
    EXPECT_TRUE(b("pen")->isChecked());
    EXPECT_FALSE(b("morePens")->isChecked());
    space("morePens");
    InkPopover* menu = rail_->openPopover();
    ASSERT_NE(menu, nullptr);
    auto* liner = menu->findChild<QAbstractButton*>(QStringLiteral("inkPreset_liner"));
    ASSERT_NE(liner, nullptr);
    EXPECT_EQ(liner->accessibleName(), QStringLiteral("Liner 1.2px"));
    liner->click();
    QApplication::processEvents();
    EXPECT_EQ(state_->tool(), InkTool::pen);
    EXPECT_EQ(state_->prefsFor(InkTool::pen), (InkToolPrefs{0xFF111111u, 1.2}));
    EXPECT_FALSE(b("pen")->isChecked());
    EXPECT_TRUE(b("morePens")->isChecked());
    b("pen")->click();
    EXPECT_TRUE(b("pen")->isChecked());
    EXPECT_FALSE(b("morePens")->isChecked());
    EXPECT_DOUBLE_EQ(state_->prefsFor(InkTool::pen).width, 1.2);
    // The menu marks the preset the current tool matches.
    space("morePens");
    ASSERT_NE(rail_->openPopover(), nullptr);
    EXPECT_TRUE(rail_->openPopover()->findChild<QAbstractButton*>(QStringLiteral("inkPreset_liner"))->isChecked());
    EXPECT_FALSE(rail_->openPopover()->findChild<QAbstractButton*>(QStringLiteral("inkPreset_marker"))->isChecked());
    rail_->openPopover()->close();
}

TEST_F(InkSideRailTest, AHexTypedInTheColourPopoverIsTheToolsColourAndRecent) {
    load();
    space("color");
    InkPopover* pop = rail_->openPopover();
    ASSERT_NE(pop, nullptr);
    auto* hex = pop->findChild<QLineEdit*>(QStringLiteral("inkHexField"));
    ASSERT_NE(hex, nullptr);
    EXPECT_TRUE(hex->hasFocus());
    EXPECT_EQ(hex->text(), QStringLiteral("#111111"));
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("#E5393"));
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFF111111u);  // five digits: no colour yet
    QTest::keyClicks(hex, QStringLiteral("5"));
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFFE53935u);  // live, before the commit
    EXPECT_FALSE(storage_.recentColors()->colors().contains(0xFFE53935u));
    QTest::keyClick(hex, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(rail_->openPopover() == nullptr || !rail_->openPopover()->isVisible());
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFFE53935u);
    EXPECT_EQ(state_->prefsFor(InkTool::pencil).color, 0xFF2C2C2Cu);
    QTRY_VERIFY(!storage_.recentColors()->colors().isEmpty());
    EXPECT_EQ(storage_.recentColors()->colors().front(), 0xFFE53935u);
    // Opened again: the colour is under "Recent" too, and the card grew, not the window.
    space("color");
    ASSERT_NE(rail_->openPopover(), nullptr);
    int swatches = 0;
    for (QWidget* w : rail_->openPopover()->findChildren<QWidget*>())
        swatches += w->isVisible() && w->accessibleName() == QLatin1String("#E53935");
    EXPECT_EQ(swatches, 2);
    EXPECT_EQ(window_.size(), QSize(300, 900));
    rail_->openPopover()->close();
}

TEST_F(InkSideRailTest, EscapeKeepsLiveColoursButRemembersNothing) {
    load();
    const QList<quint32> before = storage_.recentColors()->colors();
    space("color");
    InkPopover* pop = rail_->openPopover();
    ASSERT_NE(pop, nullptr);
    auto* picker = pop->findChild<InkColorPickerSurface*>();
    ASSERT_NE(picker, nullptr);
    picker->applyHsv(InkHsv{120, 1, 1});
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFF111111u);  // a drag applies when it ends
    picker->endDrag();
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFF00FF00u);
    QTest::keyClick(pop, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFF00FF00u);
    EXPECT_EQ(storage_.recentColors()->colors(), before);
}

// A host that keeps no recent colours: the picker shows none, and a committed colour still applies.
TEST_F(InkSideRailTest, WithoutRecentColoursThePickerStillCommits) {
    storage_.keepsRecent = false;
    load();
    space("color");
    InkPopover* pop = rail_->openPopover();
    ASSERT_NE(pop, nullptr);
    auto* hex = pop->findChild<QLineEdit*>(QStringLiteral("inkHexField"));
    ASSERT_NE(hex, nullptr);
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("#1E88E5"));
    QTest::keyClick(hex, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(state_->prefsFor(InkTool::pen).color, 0xFF1E88E5u);
    space("color");
    ASSERT_NE(rail_->openPopover(), nullptr);
    for (QWidget* w : rail_->openPopover()->findChildren<QWidget*>())
        EXPECT_FALSE(w->isVisible() && w->accessibleName() == QLatin1String("#1E88E5")) << "a recent swatch shows";
    rail_->openPopover()->close();
}

TEST_F(InkSideRailTest, TheWidthPopoverSetsOnlyTheCurrentToolsWidth) {
    load();
    state_->pickPenPreset(QStringLiteral("marker"));
    space("width");
    InkPopover* pop = rail_->openPopover();
    ASSERT_NE(pop, nullptr);
    auto* surface = pop->findChild<InkWidthPickerSurface*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->field()->text(), QStringLiteral("8.00"));
    QAbstractButton* thick = nullptr;
    for (auto* chip : surface->findChildren<QAbstractButton*>())
        if (chip->text() == QStringLiteral("Thick")) thick = chip;
    ASSERT_NE(thick, nullptr);
    thick->click();
    QApplication::processEvents();
    EXPECT_EQ(state_->prefsFor(InkTool::marker), (InkToolPrefs{0xFF3478F6u, 5.5}));
    EXPECT_EQ(state_->prefsFor(InkTool::pen), (InkToolPrefs{0xFF111111u, 2.5}));
    // A typed width above the range commits the greatest; the field keeps what was typed until then.
    space("width");
    surface = rail_->openPopover()->findChild<InkWidthPickerSurface*>();
    surface->field()->setFocus();
    surface->field()->selectAll();
    QTest::keyClicks(surface->field(), QStringLiteral("25"));
    EXPECT_EQ(surface->field()->text(), QStringLiteral("25"));
    EXPECT_EQ(surface->slider()->value(), 2000);
    QTest::keyClick(surface->field(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(state_->prefsFor(InkTool::marker).width, 20);
}

// A rail too short for its tools (the part of a drawing a short window shows) scrolls them: an
// arrow at each end takes the pointer there, each press bringing the next tools into the rail's
// view, and a tool the keyboard reaches scrolls into it. A rail tall enough shows no arrows.
TEST_F(InkSideRailTest, EveryToolOfAShortRailIsReachedByItsArrowsAndByTheKeyboard) {
    load();
    QWidget* port = rail_->viewport();
    const auto inView = [&](QWidget* w) { return port->rect().contains(QRect(w->mapTo(port, QPoint(0, 0)), w->size())); };
    // Every button the rail shows, in order (Undo and Redo, disabled, are no tab stops).
    QList<QWidget*> tools;
    for (QAbstractButton* button : rail_->widget()->findChildren<QAbstractButton*>())
        if (!button->isHidden()) tools.append(button);
    std::sort(tools.begin(), tools.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(tools.size(), 19);
    for (const int height : {900, 560, 300, 120}) {
        SCOPED_TRACE(height);
        rail_->setGeometry(0, 0, InkSideRail::kWidth, height);
        QApplication::processEvents();
        QAbstractButton* up = rail_->scroller(false);
        QAbstractButton* down = rail_->scroller(true);
        ASSERT_TRUE(up && down);
        const bool fits = height == 900;
        EXPECT_EQ(up->isVisible(), !fits);
        EXPECT_EQ(down->isVisible(), !fits);
        QSet<QWidget*> seen;
        const auto look = [&] {
            for (QWidget* w : tools)
                if (inView(w)) seen.insert(w);
        };
        look();
        if (!fits) {
            // Screen readers find the arrows among the rail's children.
            QStringList names;
            QAccessibleInterface* group = QAccessible::queryAccessibleInterface(rail_);
            ASSERT_NE(group, nullptr);
            for (int i = 0; i < group->childCount(); ++i)
                if (QAccessibleInterface* child = group->child(i)) names << child->text(QAccessible::Name);
            EXPECT_TRUE(names.contains(QStringLiteral("Scroll tools up"))) << names.join(", ").toStdString();
            EXPECT_TRUE(names.contains(QStringLiteral("Scroll tools down"))) << names.join(", ").toStdString();
            EXPECT_FALSE(up->isEnabled()) << "at the top";
            EXPECT_FALSE(inView(tools.last()));
            // The arrows never cover a tool: they stand outside the rail's view.
            EXPECT_FALSE(QRect(up->mapTo(rail_, QPoint(0, 0)), up->size()).intersects(QRect(port->mapTo(rail_, QPoint(0, 0)), port->size())));
            int presses = 0;
            while (down->isEnabled() && presses < 40) {
                QTest::mouseClick(down, Qt::LeftButton);
                ++presses;
                look();
            }
            EXPECT_LT(presses, 40);
            EXPECT_TRUE(up->isEnabled());
            EXPECT_TRUE(inView(tools.last())) << "More at the bottom";
            while (up->isEnabled() && presses-- > 0) QTest::mouseClick(up, Qt::LeftButton);
            EXPECT_TRUE(inView(tools.first())) << "the pen back at the top";
        }
        EXPECT_EQ(seen.size(), tools.size()) << "tools never in the rail's view by the pointer";
        // By the keyboard, from the last tool up: each one it reaches shows.
        const QList<QWidget*> stops = rail_->tabStops();
        for (qsizetype i = stops.size() - 1; i >= 0; --i) {
            stops[i]->setFocus(Qt::BacktabFocusReason);
            EXPECT_TRUE(inView(stops[i])) << stops[i]->accessibleName().toStdString();
        }
    }
}

TEST_F(InkSideRailTest, ErasersKeepTheirRecordingEntryAndNoPickerChangesIt) {
    load();
    state_->setTool(InkTool::eraserVector);
    EXPECT_FALSE(state_->setToolColor(0xFFFF0000u));
    EXPECT_FALSE(state_->setToolWidth(9));
    EXPECT_EQ(state_->prefsFor(InkTool::eraserVector), (InkToolPrefs{0x00000000u, 24.0}));
    EXPECT_EQ(state_->penTools().prefsFor(InkTool::eraserVector), InkToolPrefs{});  // what a chip would show
    rail_->openColorPopover(QPoint(10, 10));
    EXPECT_EQ(rail_->openPopover(), nullptr);
}

TEST(InkPopoverPlacement, StaysEightUnitsInsideTheWindow) {
    const QRect window(100, 100, 800, 600);  // right edge 899, bottom 699
    struct Case {
        QPoint wanted;
        QPoint placed;
    };
    const Case cases[] = {
        {{300, 200}, {300, 200}},  // fits
        {{850, 650}, {600, 400}},  // pushed back from the right and bottom
        {{50, 20}, {108, 108}},    // pulled in from the left and top
    };
    for (const Case& c : cases) EXPECT_EQ(InkPopover::placeInside(c.wanted, QSize(292, 292), window), c.placed);
    EXPECT_DOUBLE_EQ(inkActiveAlphaForPaper(Qt::white), 0.12);
    EXPECT_DOUBLE_EQ(inkActiveAlphaForPaper(QColor(0x20, 0x20, 0x20)), 0.2);
}

TEST(InkCanvasBlockRail, AWideBlockEditingShowsTheRailBesideTheCanvas) {
    S::load(QLocale(QLocale::English));
    NullStorage storage;
    InkCanvasAttrs a;
    a.width = 600;
    a.height = 400;
    a.embedHeight = 300;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b2"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(800, 700);
    auto* block = new InkCanvasBlock(state, &window);
    block->setGeometry(0, 0, 600, block->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(block->sideRail(), nullptr);
    state->setEditing(true);
    ASSERT_NE(block->sideRail(), nullptr);
    EXPECT_EQ(block->surface()->x(), InkSideRail::kWidth);
    EXPECT_EQ(block->surface()->width(), 600 - InkSideRail::kWidth);
    // Tab from the drawing goes into the rail.
    block->surface()->setFocus();
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == block->sideRail()->button(QStringLiteral("pen"));
    }
    EXPECT_TRUE(reached);
    block->resize(300, block->height());
    EXPECT_EQ(block->sideRail(), nullptr);
    EXPECT_EQ(block->surface()->x(), 0);
}

// A short rail scrolls: Shift+Tab from the drawing (the block's own Tab ring) brings its last
// button into the rail's view, and Tab back to the first one.
TEST(InkCanvasBlockRail, TheKeyboardOnARailButtonScrollsTheRailToIt) {
    S::load(QLocale(QLocale::English));
    NullStorage storage;
    InkCanvasAttrs a;
    a.width = 600;
    a.height = 400;
    a.embedHeight = 200;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b3"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(800, 700);
    auto* block = new InkCanvasBlock(state, &window);
    block->setGeometry(0, 0, 600, block->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    state->setEditing(true);
    InkSideRail* rail = block->sideRail();
    ASSERT_NE(rail, nullptr);
    QApplication::processEvents();
    auto shown = [rail](QAbstractButton* b) {
        const QRect r(b->mapTo(rail->viewport(), QPoint(0, 0)), b->size());
        return rail->viewport()->rect().contains(r);
    };
    QAbstractButton* more = rail->button(QStringLiteral("more"));
    ASSERT_NE(more, nullptr);
    ASSERT_FALSE(shown(more)) << "a 228-high rail holds fewer buttons than it has";
    window.activateWindow();
    block->surface()->setFocus();
    QTRY_VERIFY(block->surface()->hasFocus());
    QTest::keyClick(block->surface(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), more);
    EXPECT_TRUE(shown(more));
    QTest::keyClick(more, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), block->surface());
    QTest::keyClick(block->surface(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rail->button(QStringLiteral("pen")));
    EXPECT_TRUE(shown(rail->button(QStringLiteral("pen"))));
}

}  // namespace
}  // namespace skerrow
namespace skerrow {
// Every shown button draws its icon or chip in the paper's ink, on light and on dark paper.
TEST(InkSideRailLook, EveryButtonShowsItsIconInTheInk) {
    for (const QColor paper : {QColor(Qt::white), QColor(0x1E, 0x1E, 0x1E)}) {
        InkCanvasAttrs a;
        a.width = 600;
        a.height = 400;
        auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, nullptr);
        state->startLoad();
        QWidget w;
        w.resize(60, 900);
        auto* rail = new InkSideRail(state, &w);
        rail->setPaperColor(paper);
        state->followPaper(paper);  // as the block does: light ink on dark paper
        rail->setGeometry(0, 0, InkSideRail::kWidth, 900);
        w.show();
        QApplication::processEvents();
        const QImage picture = rail->grab().toImage();
        const bool light = paper.lightnessF() > 0.5;
        for (QWidget* stop : rail->tabStops()) {
            const QRect box(stop->mapTo(rail, QPoint(0, 0)), stop->size());
            int inked = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const int l = qGray(picture.pixel(x, y));
                    inked += light ? l < 140 : l > 150;
                }
            EXPECT_GT(inked, 8) << stop->accessibleName().toStdString() << (light ? " on light paper" : " on dark paper");
        }
    }
}
}  // namespace skerrow
