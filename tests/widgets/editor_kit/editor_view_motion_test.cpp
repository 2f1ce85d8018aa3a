// Animated scrolling (on the manual clock) and drag and drop of text.

#include <QScrollBar>
#include <gtest/gtest.h>

#include "editor_kit_fixture.h"
#include "utils/clock.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

QString lines(int n) {
    QStringList parts;
    for (int i = 0; i < n; ++i) parts << QString("P:line %1").arg(i);
    return parts.join(" / ");
}

int scrollValue(ViewFixture& f) { return f.view.verticalScrollBar()->value(); }

}  // namespace

TEST(EditorScrollTest, CaretToTheEndGlidesInOverTheClock) {
    ScopedManualClock clock;
    ViewFixture f(lines(400), {500, 300});
    f.place("0:0");
    QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.selection(), "399:8");
    ASSERT_TRUE(f.view.isScrollAnimating());
    const double goal = f.view.scrollTarget();
    // Far away: the view jumped to within a page of the goal and glides the rest.
    const int first = scrollValue(f);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, goal);
    EXPECT_GE(first, goal - f.view.viewport()->height() - 1);
    clock->advance(ScrollAnimator::frameMs * 2);
    const int moving = scrollValue(f);
    EXPECT_GT(moving, first);
    EXPECT_LT(moving, goal);
    clock->advance(ScrollAnimator::durationMs);
    EXPECT_FALSE(f.view.isScrollAnimating());
    const QRectF caret = f.view.caretRectInViewport();
    EXPECT_TRUE(QRectF(f.view.viewport()->rect()).contains(caret)) << caret.top();
    EXPECT_GT(caret.top(), f.view.viewport()->height() / 2);  // shown at the bottom, not the top
}

TEST(EditorScrollTest, ProgrammaticScrollEasesOutAndCanBeRedirectedOrOverruled) {
    ScopedManualClock clock;
    ViewFixture f(lines(120), {500, 300});
    const double top = f.view.documentLayout().blockRect(20).top();
    f.view.scrollToNode("n20");
    EXPECT_EQ(scrollValue(f), 0);  // nothing moves before the first frame
    clock->advance(ScrollAnimator::durationMs / 2);
    // Ease-out: past 80 % of the way at half the time, short of the end.
    EXPECT_GT(scrollValue(f), 0.8 * top);
    EXPECT_LT(scrollValue(f), top);
    clock->advance(ScrollAnimator::durationMs);
    // The goal is asked again every frame: blocks passed over replaced estimated heights.
    EXPECT_EQ(scrollValue(f), int(std::lround(f.view.documentLayout().blockRect(20).top())));

    // A new target mid-way takes over from where the view is.
    f.view.scrollToY(600);
    clock->advance(48);
    f.view.scrollToY(100);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_EQ(scrollValue(f), 100);

    // The user's own scroll wins over a running animation.
    f.view.scrollToY(900);
    clock->advance(32);
    f.view.verticalScrollBar()->setValue(7);
    clock->advance(ScrollAnimator::durationMs * 2);
    EXPECT_EQ(scrollValue(f), 7);
    EXPECT_FALSE(f.view.isScrollAnimating());

    // Jumps and reduced motion take effect at once; targets stay inside the range.
    f.view.scrollToY(50, ScrollMode::jump);
    EXPECT_EQ(scrollValue(f), 50);
    f.view.setSmoothScrolling(false);
    f.view.scrollToY(1e9);
    EXPECT_EQ(scrollValue(f), f.view.verticalScrollBar()->maximum());
    f.view.scrollToY(-40);
    EXPECT_EQ(scrollValue(f), 0);
}

TEST(EditorScrollTest, PageDownScrollsThePageAndTheCaretKeepsItsPlace) {
    ScopedManualClock clock;
    ViewFixture f(lines(200), {500, 300});
    f.place("3:2");
    const double before = f.view.caretRectInViewport().top();
    QTest::keyClick(&f.view, Qt::Key_PageDown);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_NEAR(scrollValue(f), 0.9 * f.view.viewport()->height(), 2);
    const auto sel = f.composer.selection();
    ASSERT_TRUE(sel);
    EXPECT_GT(f.doc.indexOf(sel->extent.nodeId), 3);
    EXPECT_NEAR(f.view.caretRectInViewport().top(), before, f.view.caretRectInViewport().height());
    QTest::keyClick(&f.view, Qt::Key_PageUp);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_EQ(scrollValue(f), 0);
    // Within a block of where it stood (the page's edge may fall in a block's padding).
    EXPECT_NEAR(f.view.caretRectInViewport().top(), before, f.view.documentLayout().blockRect(3).height() + 1);

    // A block deleted while the view glides towards it: the glide ends where it is.
    f.view.scrollToNode("n150");
    clock->advance(32);
    f.editor.execute(DeleteNodeRequest{"n150"});
    const int at = scrollValue(f);
    clock->advance(ScrollAnimator::durationMs);
    EXPECT_EQ(scrollValue(f), at);
}
