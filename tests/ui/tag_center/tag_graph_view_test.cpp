// The tag map view: an empty vault, the layout and the fit after showing (the animation on a
// manual clock, 16 ticks ending on the target), mode switches that drop pins, physics that
// stops when calm (no timer left) and while hidden and goes on when shown, the 4-pixel drag
// threshold (a short gesture focuses, a long one drags and pins), focus with its related set,
// the search by keys (Ctrl+F, Enter, Escape twice) and the statistics.

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"
#include "ui/tag_center/views/tag_graph_view.h"
#include "utils/clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

void settleUi() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

TagNode tag(const QString& id, const QStringList& parents = {}) { return TagNode::make(id, id, parents); }

struct Rig {
    explicit Rig(const QList<TagNode>& nodes) {
        service.bindLoadedGraph(nodes);
        TagGraphView::Inputs in;
        in.tags = [this] { return &service; };
        in.onFilterNotes = [this](const QString& id) { filtered << id; };
        in.noteCounts = {{"root", 60}, {"a", 3}};
        view = std::make_unique<TagGraphView>(in);
        view->resize(900, 640);
        view->show();
        settleUi();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock->advance(16);
            settleUi();
        }
    }
    ScopedManualClock clock;
    TagServiceV2 service;
    std::unique_ptr<TagGraphView> view;
    QStringList filtered;
};

const QList<TagNode> kTags{tag("root"), tag("a", {"root"}), tag("b", {"root"}), tag("ab", {"a"}), tag("Tab"), tag("abc")};

}  // namespace

TEST(TagGraphView, AnEmptyVaultLaysOutNothing) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig({});
    EXPECT_EQ(rig.view->nodeCount(), 0);
    rig.view->switchToForce();
    EXPECT_FALSE(rig.view->physicsRunning());
    EXPECT_FALSE(rig.view->simulation());
}

TEST(TagGraphView, FitsAfterShowingWithA250msAnimation) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig(kTags);
    EXPECT_EQ(rig.view->nodeCount(), 6);
    ASSERT_TRUE(rig.view->animating());
    const QTransform target = *tagmap::fitTransform(rig.view->layout().bounds, rig.view->size());
    rig.frames(15);
    EXPECT_TRUE(rig.view->animating());
    rig.frames(1);
    EXPECT_FALSE(rig.view->animating());
    EXPECT_EQ(rig.view->viewTransform(), target);
    // Every tag's box lies inside the view after the fit.
    for (const TagNode& n : kTags) EXPECT_TRUE(QRectF(rig.view->rect()).contains(rig.view->boxOnScreen(n.tagId))) << n.tagId.toStdString();
}

TEST(TagGraphView, ForcePhysicsSettlesStopsWhileHiddenAndModesDropPins) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig(kTags);
    rig.view->switchToForce();
    ASSERT_TRUE(rig.view->simulation());
    EXPECT_TRUE(rig.view->physicsRunning());
    rig.frames(3);
    rig.view->hide();
    settleUi();
    EXPECT_FALSE(rig.view->physicsRunning());  // no ticks while hidden
    const int ticks = rig.view->simulation()->tickCount();
    rig.frames(10);
    EXPECT_EQ(rig.view->simulation()->tickCount(), ticks);
    rig.view->show();
    settleUi();
    EXPECT_TRUE(rig.view->physicsRunning());
    for (int i = 0; i < 2000 && rig.view->physicsRunning(); ++i) rig.frames(1);
    EXPECT_FALSE(rig.view->physicsRunning());
    rig.frames(20);  // the fit after settling
    EXPECT_EQ(rig.clock->pendingTimers(), 0);  // a settled view wakes no timer
    rig.view->togglePin(QStringLiteral("a"));
    EXPECT_TRUE(rig.view->hasPinnedNodes());
    EXPECT_EQ(rig.view->pinHint(), QStringLiteral("Pinned (right-click to unpin)"));
    rig.view->switchToForce();  // the current mode: nothing
    EXPECT_TRUE(rig.view->hasPinnedNodes());
    rig.view->switchToHierarchy();
    rig.view->switchToForce();
    EXPECT_FALSE(rig.view->hasPinnedNodes());
}

TEST(TagGraphView, AShortGestureFocusesALongOneDragsAndPins) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig(kTags);
    rig.view->switchToForce();
    for (int i = 0; i < 2000 && rig.view->physicsRunning(); ++i) rig.frames(1);
    rig.frames(20);
    const QPoint at = rig.view->boxOnScreen(QStringLiteral("b")).center().toPoint();
    QTest::mousePress(rig.view.get(), Qt::LeftButton, {}, at);
    QTest::mouseMove(rig.view.get(), at + QPoint(3, 0));
    QTest::mouseRelease(rig.view.get(), Qt::LeftButton, {}, at + QPoint(3, 0));
    EXPECT_EQ(rig.view->focusedTag(), QStringLiteral("b"));
    EXPECT_FALSE(rig.view->hasPinnedNodes());
    EXPECT_EQ(rig.view->related(), (QStringList{"b", "root", "a"}));
    const QPoint at2 = rig.view->boxOnScreen(QStringLiteral("Tab")).center().toPoint();
    QTest::mousePress(rig.view.get(), Qt::LeftButton, {}, at2);
    for (int i = 1; i <= 6; ++i) QTest::mouseMove(rig.view.get(), at2 + QPoint(5 * i, 0));
    EXPECT_TRUE(rig.view->dragging());
    EXPECT_TRUE(rig.view->physicsRunning());
    QTest::mouseRelease(rig.view.get(), Qt::LeftButton, {}, at2 + QPoint(30, 0));
    EXPECT_EQ(rig.view->simulation()->pinnedNodeIds(), QStringList{"Tab"});
    rig.view->resetPins();
    EXPECT_FALSE(rig.view->hasPinnedNodes());
}

TEST(TagGraphView, SearchByKeysAndEscapeInTwoSteps) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig(kTags);
    rig.view->setFocus();
    QTest::keyClick(rig.view.get(), Qt::Key_F, Qt::ControlModifier);
    settleUi();
    ASSERT_TRUE(rig.view->searchVisible());
    EXPECT_TRUE(rig.view->searchField()->hasFocus());
    QTest::keyClicks(rig.view->searchField(), "AB");
    EXPECT_EQ(rig.view->matches(), (QStringList{"ab", "Tab", "abc"}));
    EXPECT_EQ(rig.view->focusedTag(), QStringLiteral("ab"));
    QTest::keyClick(rig.view->searchField(), Qt::Key_Return);
    EXPECT_EQ(rig.view->matchIndex(), 1);
    rig.view->nextMatch();
    rig.view->nextMatch();
    EXPECT_EQ(rig.view->matchIndex(), 0);  // wraps
    rig.view->prevMatch();
    EXPECT_EQ(rig.view->matchIndex(), 2);
    QTest::keyClick(rig.view->searchField(), Qt::Key_Escape);
    settleUi();
    EXPECT_FALSE(rig.view->searchVisible());
    EXPECT_TRUE(rig.view->matches().isEmpty());
    EXPECT_EQ(rig.view->focusedTag(), QStringLiteral("abc"));  // focus mode stays
    QTest::keyClick(rig.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(rig.view->focusedTag());
}

TEST(TagGraphView, StatisticsAndDoubleClickFilter) {
    ScopedLocalization lang(QStringLiteral("en"));
    Rig rig(kTags);
    rig.view->repaint();
    EXPECT_EQ(rig.view->stats().totalTags, 6);
    EXPECT_EQ(rig.view->stats().rootTags, 3);
    ASSERT_EQ(rig.view->stats().overloadedTags.size(), 1);
    rig.frames(16);
    const QPoint at = rig.view->boxOnScreen(QStringLiteral("root")).center().toPoint();
    QTest::mouseDClick(rig.view.get(), Qt::LeftButton, {}, at);
    EXPECT_EQ(rig.filtered, QStringList{"root"});
    EXPECT_EQ(rig.view->statsButton()->accessibleName(), QStringLiteral("Tag Statistics"));
}
