#include "ui/home/compact_layout.h"

#include "config/s.h"
#include "utils/clock.h"

#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace skerrow;

namespace {

// A window with the stack filling it, as the page holds it: the splitter with a sidebar and an
// editor (a button at its left edge), and a more panel. The page's part is played here: a
// release past the thresholds or a click on the scrim changes the state, which the stack follows.
class CompactLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        effects = QApplication::isEffectEnabled(Qt::UI_General);
        QApplication::setEffectEnabled(Qt::UI_General, true);
        window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        auto* split = new QSplitter(Qt::Horizontal);
        sidebar = new QWidget(split);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setMinimumWidth(240);
        editor = new QWidget(split);
        editor->setObjectName(QStringLiteral("editor"));
        edgeButton = new QPushButton(QStringLiteral("B"), editor);
        edgeButton->setGeometry(4, 4, 30, 24);
        QObject::connect(edgeButton, &QPushButton::clicked, [this] { ++edgeClicks; });
        split->addWidget(sidebar);
        split->addWidget(editor);
        split->setChildrenCollapsible(false);
        CompactLayout::Hooks hooks;
        hooks.setListShown = [this](bool shown) {
            asked.push_back(shown);
            stack->follow(true, shown, more);
        };
        hooks.toggleToolbox = [this] { ++toolboxToggles; };
        hooks.sidebarWidth = [] { return 300; };
        stack = new CompactLayout(split, sidebar, editor, std::move(hooks));
        morePanel = new QWidget;
        morePanel->setObjectName(QStringLiteral("more"));
        stack->setMorePanel(morePanel);
        col->addWidget(stack);
        window->resize(kWidth, 700);
        stack->follow(false, true, false);
        window->show();
        QCoreApplication::processEvents();
        stack->follow(true, false, false);  // narrowed: the editor shows
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        window.reset();
        QApplication::setEffectEnabled(Qt::UI_General, effects);
    }
    // The editor's left edge where the value puts it.
    static int editorXFor(double v) { return int(std::lround(compactSlideCurve(v) * kWidth)); }
    int editorX() const { return editor->mapTo(window.get(), QPoint(0, 0)).x(); }
    int sidebarRight() const { return sidebar->mapTo(window.get(), QPoint(sidebar->width(), 0)).x(); }
    int moreX() const { return morePanel->mapTo(window.get(), QPoint(0, 0)).x(); }
    void expectEditorAtRest() {
        EXPECT_FALSE(stack->moving());
        EXPECT_EQ(stack->value(), 0);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(sidebar->isVisible());
        EXPECT_FALSE(morePanel->isVisible());
        EXPECT_FALSE(stack->scrim()->isVisible());
        EXPECT_EQ(editor->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
        EXPECT_EQ(editor->size(), stack->size());
    }
    void expectListAtRest() {
        EXPECT_FALSE(stack->moving());
        EXPECT_EQ(stack->value(), 1);
        EXPECT_TRUE(sidebar->isVisible());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_FALSE(stack->scrim()->isVisible());
        EXPECT_EQ(sidebar->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
        EXPECT_EQ(sidebar->size(), stack->size());
    }
    // The panes abut where the value says, and the scrim dims exactly the editor's part.
    void expectPanesAt(double v) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(sidebar->isVisible());
        EXPECT_EQ(editorX(), editorXFor(v));
        EXPECT_LE(sidebarRight(), editorXFor(v));
        EXPECT_GE(sidebarRight(), editorXFor(v) - stack->splitter()->handleWidth());
        EXPECT_EQ(sidebar->width(), kWidth);
        EXPECT_EQ(editor->width(), kWidth);
        QWidget* scrim = stack->scrim();
        EXPECT_EQ(scrim->isVisible(), compactScrimOpacity(v) > 0);
        if (scrim->isVisible()) {
            EXPECT_EQ(scrim->geometry(), QRect(editorXFor(v), 0, kWidth - editorXFor(v), stack->height()));
        }
    }
    void press(QWidget* w, QPoint windowPos) { QTest::mousePress(w, Qt::LeftButton, {}, w->mapFrom(window.get(), windowPos)); }
    void moveTo(QWidget* w, QPoint windowPos) { QTest::mouseMove(w, w->mapFrom(window.get(), windowPos)); }
    void release(QWidget* w, QPoint windowPos) {
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(window.get(), windowPos));
    }

    static constexpr int kWidth = 500;
    ScopedLocalization localization{QStringLiteral("en")};
    ScopedManualClock clock;
    bool effects = false;
    std::unique_ptr<QWidget> window;
    QWidget* sidebar = nullptr;
    QWidget* editor = nullptr;
    QWidget* morePanel = nullptr;
    QPushButton* edgeButton = nullptr;
    CompactLayout* stack = nullptr;
    bool more = false;
    std::vector<bool> asked;
    int toolboxToggles = 0;
    int edgeClicks = 0;
};

}  // namespace

TEST_F(CompactLayoutTest, ASlideTakes280MsOnTheCurveAndEndsWithOnePane) {
    expectEditorAtRest();
    stack->follow(true, true, false);
    EXPECT_TRUE(stack->moving());
    expectPanesAt(0);
    EXPECT_FALSE(stack->scrim()->isVisible());
    clock->advance(144);
    EXPECT_NEAR(stack->value(), 144.0 / 280, 1e-9);
    expectPanesAt(stack->value());
    clock->advance(128);  // 272 ms: one step short
    EXPECT_TRUE(stack->moving());
    EXPECT_LT(stack->value(), 1);
    clock->advance(16);
    expectListAtRest();
    EXPECT_EQ(stack->splitter()->geometry(), stack->rect());

    // And back: the list leaves to the left over the same time.
    stack->follow(true, false, false);
    clock->advance(144);
    EXPECT_NEAR(stack->value(), 1 - 144.0 / 280, 1e-9);
    expectPanesAt(stack->value());
    clock->advance(144);
    expectEditorAtRest();
}

TEST_F(CompactLayoutTest, ASecondTapMidSlideReversesFromWhereThePanesStand) {
    stack->follow(true, true, false);
    clock->advance(112);  // 0.4 of the way
    const double at = stack->value();
    ASSERT_NEAR(at, 0.4, 1e-9);
    stack->follow(true, false, false);
    EXPECT_EQ(stack->value(), at);  // no jump
    EXPECT_TRUE(stack->moving());
    // Back from 0.4 takes 0.4 of the time.
    clock->advance(96);
    EXPECT_NEAR(stack->value(), at - 96.0 / 280, 1e-9);
    expectPanesAt(stack->value());
    clock->advance(16);
    expectEditorAtRest();
    // A third change while it stands still starts afresh.
    stack->follow(true, true, false);
    clock->advance(288);
    expectListAtRest();
}

TEST_F(CompactLayoutTest, AClickOnTheScrimSendsTheListOut) {
    stack->follow(true, true, false);
    clock->advance(160);
    QWidget* scrim = stack->scrim();
    ASSERT_TRUE(scrim->isVisible());
    const double v = stack->value();
    EXPECT_EQ(scrim->accessibleName(), QStringLiteral("Back to the note"));
    QTest::mouseClick(scrim, Qt::LeftButton, {}, scrim->rect().center());
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(stack->value(), v);
    clock->advance(288);
    expectEditorAtRest();
    // Named in the language shown when it comes again.
    ScopedLocalization zh{QStringLiteral("zh")};
    stack->follow(true, true, false);
    clock->advance(160);
    ASSERT_TRUE(scrim->isVisible());
    EXPECT_EQ(scrim->accessibleName(), QStringLiteral("返回笔记"));
}

TEST_F(CompactLayoutTest, GoingWideMidSlideEndsTheMotionAndGivesTheSplitterBack) {
    stack->follow(true, true, false);
    clock->advance(100);
    ASSERT_TRUE(stack->moving());
    stack->follow(false, true, false);
    EXPECT_FALSE(stack->moving());
    EXPECT_FALSE(stack->scrim()->isVisible());
    EXPECT_EQ(stack->splitter()->geometry(), stack->rect());
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(stack->splitter()->sizes().value(0), 300);
    clock->advance(500);  // nothing left to run
    EXPECT_EQ(stack->splitter()->geometry(), stack->rect());
    EXPECT_EQ(stack->splitter()->sizes().value(0), 300);

    // Narrow again mid-way into a slide the other way: the editor, at once.
    stack->follow(true, false, false);
    expectEditorAtRest();
    stack->follow(true, true, false);
    clock->advance(48);
    stack->follow(false, false, false);
    EXPECT_FALSE(stack->moving());
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(stack->splitter()->geometry(), stack->rect());
}

TEST_F(CompactLayoutTest, TheMorePanelSlidesOverTheEditorInTheSidebarsPlace) {
    more = true;
    stack->follow(true, true, true);
    clock->advance(144);
    const int x = editorXFor(stack->value());
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_TRUE(morePanel->isVisible());
    EXPECT_EQ(editorX(), x);
    EXPECT_EQ(moreX(), x - kWidth);
    EXPECT_EQ(stack->scrim()->geometry().left(), x);
    clock->advance(144);
    EXPECT_FALSE(stack->moving());
    EXPECT_TRUE(morePanel->isVisible());
    EXPECT_FALSE(stack->splitter()->isVisible());
    EXPECT_EQ(morePanel->geometry(), stack->rect());
}

TEST_F(CompactLayoutTest, WithoutEffectsOrWhileHiddenThePanesTakeTheirPlaceAtOnce) {
    QApplication::setEffectEnabled(Qt::UI_General, false);
    stack->follow(true, true, false);
    expectListAtRest();
    stack->follow(true, false, false);
    expectEditorAtRest();
    QApplication::setEffectEnabled(Qt::UI_General, true);
    // Hidden halfway: the next step ends it.
    stack->follow(true, true, false);
    clock->advance(64);
    ASSERT_TRUE(stack->moving());
    window->hide();
    clock->advance(16);
    EXPECT_FALSE(stack->moving());
    EXPECT_EQ(stack->value(), 1);
}

// Mouse drags from the edges while the editor shows: the left edge's pulls the list along (its
// release opens it past 0.4 or fast enough, else it slides back), a quick leftward one from the
// right edge toggles the toolbox; what the drag starts on does not see the drag or click.
TEST_F(CompactLayoutTest, EdgeDragsPullTheListAndFlickTheToolbox) {
    struct Case {
        const char* what;
        int startX;
        int moves[3];  // window x after each move, 20 ms apart
        qint64 holdMs;  // still before the release
        bool opens;
        double valueAtRelease;
        int toolbox;
    };
    const Case cases[] = {
        {"from x 39 past 0.4, slowly", 39, {150, 200, 289}, 100, true, 0.5, 0},
        {"from x 39 to 0.3, slowly", 39, {80, 120, 189}, 100, false, 0.3, 0},
        {"a quick flick of a few pixels", 10, {20, 30, 40}, 0, true, 0.06, 0},
        {"from x 40 nothing moves", 40, {150, 200, 290}, 100, false, 0, 0},
        {"a leftward flick from the right edge", 470, {440, 410, 380}, 0, false, 0, 1},
        {"the same flick from the middle", 300, {270, 240, 210}, 0, false, 0, 0},
        {"a leftward drag from the right edge held still before its release", 470, {460, 450, 440}, 100, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stack->follow(true, false, false);
        clock->advance(400);
        expectEditorAtRest();
        asked.clear();
        toolboxToggles = 0;
        const int y = 300;
        press(editor, {c.startX, y});
        for (int x : c.moves) {
            clock->advance(20);
            moveTo(editor, {x, y});
        }
        EXPECT_NEAR(stack->value(), c.valueAtRelease, 1e-9);
        if (c.valueAtRelease > 0) expectPanesAt(stack->value());
        clock->advance(c.holdMs);
        release(editor, {c.moves[2], y});
        EXPECT_EQ(toolboxToggles, c.toolbox);
        EXPECT_EQ(asked, c.opens ? std::vector<bool>{true} : std::vector<bool>{});
        clock->advance(400);
        if (c.opens) expectListAtRest();
        else expectEditorAtRest();
    }
}

TEST_F(CompactLayoutTest, ADragStartedOnAButtonNeitherClicksItNorLeavesItDown) {
    press(edgeButton, {10, 10});
    ASSERT_TRUE(edgeButton->isDown());
    clock->advance(20);
    moveTo(edgeButton, {100, 12});
    EXPECT_TRUE(stack->dragging());
    EXPECT_FALSE(edgeButton->isDown());
    clock->advance(20);
    moveTo(edgeButton, {300, 12});
    release(edgeButton, {300, 12});
    EXPECT_EQ(edgeClicks, 0);
    EXPECT_EQ(asked, std::vector<bool>{true});
    clock->advance(400);
    expectListAtRest();
    // A plain click at the edge still clicks.
    stack->follow(true, false, false);
    clock->advance(400);
    QTest::mouseClick(edgeButton, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(edgeClicks, 1);
}

TEST_F(CompactLayoutTest, WhileTheListShowsDragsDoNothing) {
    stack->follow(true, true, false);
    clock->advance(400);
    expectListAtRest();
    press(sidebar, {10, 300});
    clock->advance(20);
    moveTo(sidebar, {200, 300});
    EXPECT_FALSE(stack->dragging());
    release(sidebar, {200, 300});
    expectListAtRest();
    EXPECT_TRUE(asked.empty());
}

TEST_F(CompactLayoutTest, APageChangeDuringADragEndsItWithoutAnOutcome) {
    press(editor, {10, 300});
    clock->advance(20);
    moveTo(editor, {200, 300});
    ASSERT_TRUE(stack->dragging());
    stack->follow(true, true, false);  // a note list entry opened the list meanwhile
    clock->advance(20);
    moveTo(editor, {20, 300});
    release(editor, {20, 300});
    EXPECT_TRUE(asked.empty());
    clock->advance(400);
    expectListAtRest();
}

TEST_F(CompactLayoutTest, ADragWhoseReleaseWentElsewhereEndsAtTheNextMoveOrPress) {
    for (bool byPress : {false, true}) {
        SCOPED_TRACE(byPress);
        press(editor, {10, 300});
        clock->advance(20);
        moveTo(editor, {110, 300});  // 0.2
        ASSERT_TRUE(stack->dragging());
        // The release never came here; the next event without the button held ends the drag.
        if (byPress) {
            QMouseEvent again(QEvent::MouseButtonPress, QPointF(200, 300), QPointF(editor->mapToGlobal(QPoint(200, 300))),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &again);
        } else {
            QMouseEvent hover(QEvent::MouseMove, QPointF(200, 300), QPointF(editor->mapToGlobal(QPoint(200, 300))),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &hover);
        }
        EXPECT_FALSE(stack->dragging());
        clock->advance(400);
        expectEditorAtRest();
        EXPECT_TRUE(asked.empty());
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(200, 300), QPointF(editor->mapToGlobal(QPoint(200, 300))),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &up);
        QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(200, 300));  // QTest's own button state
    }
}
