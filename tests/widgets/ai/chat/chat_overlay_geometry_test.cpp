// Placement, clamping, dragging, resizing and the size switch of the floating chat panel.

#include "widgets/ai/chat/chat_overlay_geometry.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ChatOverlayGeometry placed(QSizeF overlay, QPointF saved) {
    ChatOverlayGeometry g;
    g.setOverlaySize(overlay);
    g.place(saved);
    return g;
}

struct PlaceCase {
    const char* name;
    QSizeF overlay;
    QPointF saved;
    QPointF expected;
};

TEST(ChatOverlayGeometry, FirstPlacementFromTheSavedPosition) {
    const PlaceCase cases[] = {
        {"nothing saved", {1600, 900}, {-1, -1}, {1164, 48}},
        {"one coordinate absent", {1600, 900}, {300, -1}, {1164, 48}},
        {"saved inside", {1600, 900}, {200, 120}, {200, 120}},
        {"saved beyond the screen", {1600, 900}, {5000, 5000}, {1180, 340}},
        {"narrow overlay collapses x", {300, 900}, {100, 50}, {0, 50}},
        // Clamped to the corner only because x lay beyond: the default instead.
        {"corner from far right", {300, 900}, {100, 0}, {0, 48}},
        {"saved at the corner", {1600, 900}, {0, 0}, {0, 0}},
    };
    for (const PlaceCase& c : cases) {
        const ChatOverlayGeometry g = placed(c.overlay, c.saved);
        EXPECT_EQ(g.position(), c.expected) << c.name;
        EXPECT_EQ(g.effectiveSize(), QSizeF(420, 560)) << c.name;
        EXPECT_TRUE(g.placed());
    }
}

TEST(ChatOverlayGeometry, ExpandedSizeFollowsTheOverlayWithinItsLimits) {
    EXPECT_EQ(ChatOverlayGeometry::expandedSizeFor({1920, 1080}), QSizeF(800, 810));
    EXPECT_EQ(ChatOverlayGeometry::expandedSizeFor({700, 600}), QSizeF(480, 500));
    EXPECT_EQ(ChatOverlayGeometry::expandedSizeFor({1200, 1000}), QSizeF(660, 750));
}

TEST(ChatOverlayGeometry, ResizeStopsAtItsLimitsAndALaterClampPullsThePanelIn) {
    ChatOverlayGeometry g = placed({1600, 1000}, {1000, 400});
    g.resizeFrom(g.effectiveSize(), {2000, 2000});
    EXPECT_EQ(g.effectiveSize(), QSizeF(800, 900));
    EXPECT_TRUE(g.clampPanel());
    EXPECT_EQ(g.position(), QPointF(792, 92));
    EXPECT_FALSE(g.clampPanel());  // already inside: nothing to report
    g.resizeFrom(g.effectiveSize(), {-2000, -2000});
    EXPECT_EQ(g.effectiveSize(), QSizeF(360, 400));
    // The size switch drops the custom size.
    g.toggleSize();
    EXPECT_FALSE(g.customSize());
    EXPECT_FALSE(g.isCompact());
    EXPECT_EQ(g.effectiveSize(), ChatOverlayGeometry::expandedSizeFor({1600, 1000}));
}

TEST(ChatOverlayGeometry, ExpandingPastTheBottomMovesThePanelUp) {
    ChatOverlayGeometry g = placed({1600, 900}, {100, 325});
    ASSERT_EQ(g.position(), QPointF(100, 325));
    g.toggleSize();  // expanded height 675: the bottom would stand 100 px beyond
    EXPECT_EQ(g.position(), QPointF(100, 217));
    g.toggleSize();
    EXPECT_EQ(g.position(), QPointF(100, 217));  // compact fits: stays

    ChatOverlayGeometry small = placed({900, 520}, {0, 10});
    small.toggleSize();  // 500 high on 520: never above 0
    EXPECT_EQ(small.position().y(), 0);
}

TEST(ChatOverlayGeometry, DragsKeepTheTitleBarAndACapsuleOnScreen) {
    ChatOverlayGeometry g = placed({1600, 900}, {100, 100});
    g.dragPanel({-5000, -5000});
    EXPECT_EQ(g.position(), QPointF(-300, 0));  // 120 px of the 420 px panel stay
    g.dragPanel({10000, 10000});
    EXPECT_EQ(g.position(), QPointF(1480, 856));
    EXPECT_TRUE(g.clampPanel());  // the next rebuild pulls it fully on screen
    EXPECT_EQ(g.position(), QPointF(1172, 332));

    // The capsule has its own spot: the lower right corner until dragged, kept on screen; the
    // panel's position stays where it was.
    const QPointF panel = g.position();
    EXPECT_EQ(g.capsulePosition(), QPointF(1600 - 110 - 24, 900 - 34 - 72));
    g.dragCapsule({10000, 10000});
    EXPECT_EQ(g.capsulePosition(), QPointF(1490, 866));
    g.dragCapsule({-10000, -10000});
    EXPECT_EQ(g.capsulePosition(), QPointF(0, 0));
    EXPECT_EQ(g.position(), panel);
    g.setOverlaySize({300, 200});  // a narrow window keeps the default corner on screen
    g.setCapsulePosition(std::nullopt);
    EXPECT_EQ(g.capsulePosition(), QPointF(300 - 110 - 24, 200 - 34 - 72));
}

}  // namespace
