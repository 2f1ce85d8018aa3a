// Where a selected decoration's toolbar and its panels go: above the box clear of the rotate
// handle, below it without room, kept inside the area, and the panels beside the box or over
// and under the bar.

#include "core/decoration/decoration_toolbar_placement.h"
#include "core/ink_canvas/ink_selection_transforms.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace skerrow;

namespace {

constexpr double kPi = std::numbers::pi;
const QSizeF kBar(360, 48);

TEST(DecorationToolbarPlacement, AboveWithRoomBelowWithoutAndClampedIntoTheArea) {
    struct Case {
        const char* what;
        QRectF box;
        QSizeF area;
        QPointF want;
    };
    const Case cases[] = {
        {"a top at 94 leaves room above: the bar's top at 8", {400, 94, 36, 36}, {1000, 700}, {238, 8}},
        {"its bottom 38 over the box: clear of the rotate handle", {400, 300, 36, 36}, {1000, 700}, {238, 214}},
        {"a top at 93 has none: 14 under the box", {400, 93, 36, 36}, {1000, 700}, {238, 143}},
        {"at the left edge", {0, 300, 36, 36}, {1000, 700}, {8, 214}},
        {"at the right edge", {980, 300, 20, 20}, {1000, 700}, {632, 214}},
        {"below a tall box the whole bar stays in the area", {400, 50, 36, 640}, {1000, 700}, {238, 644}},
        {"a viewport smaller than the bar keeps its top-left edges", {100, 60, 36, 36}, {300, 120}, {8, 64}},
    };
    for (const Case& c : cases) EXPECT_EQ(decorationToolbarPosition(c.box, c.area, kBar), c.want) << c.what;
    EXPECT_FALSE(decorationToolbarBelow(QRectF(0, 94, 10, 10)));
    EXPECT_TRUE(decorationToolbarBelow(QRectF(0, 93.5, 10, 10)));
    // A shorter bar needs less room above: the rule follows the bar's own height.
    EXPECT_EQ(decorationToolbarPosition(QRectF(400, 80, 36, 36), {1000, 700}, QSizeF(200, 30)), QPointF(318, 12));
}

TEST(DecorationToolbarPlacement, ATurnedBoxKeepsTheBarClearOfItAndOfTheRotateHandle) {
    struct Case {
        const char* what;
        QRectF upright;
        double rotation;
        QRectF want;
    };
    const Case cases[] = {
        {"upright: the box itself", {100, 200, 40, 40}, 0, {100, 200, 40, 40}},
        // Turned flat, a tall strip is lower than its upright top, where the handles stay.
        {"a tall strip turned a quarter", {100, 200, 20, 100}, kPi / 2, {60, 200, 100, 100}},
        {"a wide strip turned a quarter reaches above", {100, 200, 100, 20}, kPi / 2, {100, 160, 100, 100}},
    };
    for (const Case& c : cases) {
        const QRectF r = decorationToolbarAnchorRect(c.upright, c.rotation);
        EXPECT_NEAR(r.left(), c.want.left(), 1e-9) << c.what;
        EXPECT_NEAR(r.top(), c.want.top(), 1e-9) << c.what;
        EXPECT_NEAR(r.width(), c.want.width(), 1e-9) << c.what;
        EXPECT_NEAR(r.height(), c.want.height(), 1e-9) << c.what;
    }
    // Whatever the turn, the bar misses the turned box and the rotate handle's hit box.
    for (const QRectF& upright : {QRectF(300, 200, 20, 100), QRectF(300, 200, 100, 20), QRectF(300, 200, 36, 36)}) {
        for (double turn : {0.0, kPi / 6, kPi / 4, kPi / 2, 2.5}) {
            const QRectF anchor = decorationToolbarAnchorRect(upright, turn);
            const QRectF bar(decorationToolbarPosition(anchor, {1000, 700}, kBar), kBar);
            const QPointF knob = handlePosition(SelectionHandle::rotate, upright);
            const QRectF knobHit(knob.x() - 12, knob.y() - 12, 24, 24);
            EXPECT_FALSE(bar.intersects(knobHit)) << upright.width() << " turned " << turn;
            EXPECT_LE(bar.bottom(), anchor.top() - 38 + 1e-9) << upright.width() << " turned " << turn;
        }
    }
}

TEST(DecorationToolbarPlacement, APanelGoesBesideTheBoxWhereItFits) {
    const QSizeF colour(240, 244);
    struct Case {
        const char* what;
        QRectF box;
        double areaWidth, heightLimit;
        std::optional<QPointF> want;
    };
    const Case cases[] = {
        {"right, with more room there", {400, 300, 36, 36}, 1000, 700, QPointF(446, 196)},
        {"left near the right edge", {900, 300, 36, 36}, 1000, 700, QPointF(650, 196)},
        {"left with exactly 250 there", {258, 300, 36, 36}, 551, 700, QPointF(8, 196)},
        {"249 on the left and right: no side place", {257, 300, 36, 36}, 550, 700, std::nullopt},
        {"its top kept 8 from the area's top", {400, 10, 36, 36}, 1000, 700, QPointF(446, 8)},
        {"and inside the height limit", {400, 680, 36, 10}, 1000, 700, QPointF(446, 448)},
    };
    for (const Case& c : cases) EXPECT_EQ(decorationSidePanelPlacement(c.box, colour, c.areaWidth, c.heightLimit), c.want) << c.what;
}

TEST(DecorationToolbarPlacement, APanelWithoutASidePlaceSitsAwayFromTheBox) {
    struct Case {
        const char* what;
        QRectF box;
        double barTop, heightLimit, want;
    };
    const Case cases[] = {
        {"over a bar above the box", {400, 400, 36, 36}, 314, 700, 66},
        {"under a bar above the box when over it leaves the area", {400, 300, 36, 36}, 214, 700, 266},
        {"under a bar below the box", {400, 50, 36, 36}, 100, 700, 152},
        {"over a bar below the box when under it does not fit", {400, 50, 36, 250}, 314, 400, 66},
    };
    for (const Case& c : cases) EXPECT_EQ(decorationPanelVerticalTop(c.box, 244, c.barTop, c.heightLimit), c.want) << c.what;
    EXPECT_EQ(decorationPanelCentredLeft(238, 360, 240, 1000), 298) << "centred under the bar";
    EXPECT_EQ(decorationPanelCentredLeft(632, 360, 240, 1000), 692);
    EXPECT_EQ(decorationPanelCentredLeft(-50, 100, 240, 1000), 8);
    EXPECT_EQ(decorationPanelCentredLeft(700, 360, 240, 900), 652) << "kept 8 from the right";
    EXPECT_EQ(decorationPanelCentredLeft(8, 360, 240, 200), 8) << "an area narrower than the panel keeps its left";
}

}  // namespace
