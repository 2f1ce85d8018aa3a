// Which decoration a point reaches: scaled boxes, turned boxes, z order and Alt's pick cycle,
// and the ids pasted copies get.

#include "core/decoration/decoration_hit_test.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace skerrow;

namespace {

TEST(DecorationHitTest, ABoxScalesAboutTheCentreOfItsUnscaledBox) {
    // A sticky note of 120 x 120 at scale 2: 240 x 240, its top-left 60 left of and above the anchor.
    EXPECT_EQ(decorationVisualBox({100, 200}, {120, 120}, 2), QRectF(40, 140, 240, 240));
    EXPECT_EQ(decorationVisualBox({100, 200}, {36, 36}, 1), QRectF(100, 200, 36, 36));
    EXPECT_EQ(decorationVisualBox({0, 0}, {100, 20}, 0.5), QRectF(25, 5, 50, 10));
}

TEST(DecorationHitTest, ATurnedStripIsHitAlongItsLengthNotInItsEmptyCorners) {
    // A tape strip 200 x 20 centred at (100, 10), turned 45 degrees.
    const QRectF strip(0, 0, 200, 20);
    const double turn = std::numbers::pi / 4;
    struct Case {
        QPointF at;
        bool upright, turned;
    };
    const Case cases[] = {
        {{100, 10}, true, true},    // the centre
        {{5, 10}, true, false},     // the upright box's left end: empty once turned
        {{190, 15}, true, false},   // the right end likewise
        {{160, 70}, false, true},   // along the turned strip, below the upright box
        {{40, -50}, false, true},   // and above it
        {{200, 10}, false, false},  // the right edge is outside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decorationBoxContains(strip, 0, c.at), c.upright) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(decorationBoxContains(strip, turn, c.at), c.turned) << c.at.x() << "," << c.at.y();
    }
    EXPECT_TRUE(decorationBoxContains(strip, 0, {0, 0})) << "left and top edges are inside";
}

TEST(DecorationHitTest, TheTopmostUnlockedDecorationIsHit) {
    const QList<PlacedDecoration> placed = {
        {QStringLiteral("low"), QRectF(0, 0, 100, 100), 0, 1, false},
        {QStringLiteral("high"), QRectF(50, 50, 100, 100), 0, 5, false},
        {QStringLiteral("same-z-later"), QRectF(0, 0, 40, 40), 0, 1, false},
        {QStringLiteral("locked"), QRectF(0, 0, 300, 300), 0, 9, true},
    };
    EXPECT_EQ(hitTestDecorations(placed, {60, 60}), QStringLiteral("high"));
    EXPECT_EQ(hitTestDecorations(placed, {10, 10}), QStringLiteral("same-z-later")) << "equal z: the later one lies above";
    EXPECT_EQ(hitTestDecorations(placed, {45, 45}), QStringLiteral("low"));
    EXPECT_EQ(hitTestDecorations(placed, {250, 250}), std::nullopt) << "a locked decoration lets the press through";
}

TEST(DecorationHitTest, AltPicksWalkDownAStackAndWrap) {
    const QList<PlacedDecoration> placed = {
        {QStringLiteral("z1"), QRectF(0, 0, 50, 50), 0, 1, false},
        {QStringLiteral("z3"), QRectF(10, 10, 50, 50), 0, 3, false},
        {QStringLiteral("z2"), QRectF(5, 5, 50, 50), 0, 2, false},
        {QStringLiteral("alone"), QRectF(200, 200, 20, 20), 0, 0, false},
    };
    QString selected;
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
        const std::optional<QString> next = cyclePickAt(placed, {20, 20}, selected);
        ASSERT_TRUE(next);
        selected = *next;
        walked << selected;
    }
    EXPECT_EQ(walked, (QStringList{"z3", "z2", "z1", "z3"}));
    EXPECT_EQ(cyclePickAt(placed, {20, 20}, QStringLiteral("alone")), QStringLiteral("z3")) << "the selected is elsewhere: the top";
    EXPECT_EQ(cyclePickAt(placed, {210, 210}, QString()), std::nullopt) << "one under the pointer: a plain click";
    EXPECT_EQ(cyclePickAt(placed, {500, 500}, QString()), std::nullopt);
}

TEST(DecorationHitTest, PastedIdsAreMadeUnique) {
    const QSet<QString> taken = {QStringLiteral("d-5"), QStringLiteral("d-5-2"), QStringLiteral("x")};
    EXPECT_EQ(uniqueDecorationId(QStringLiteral("d-7"), taken), QStringLiteral("d-7"));
    EXPECT_EQ(uniqueDecorationId(QStringLiteral("d-5"), taken), QStringLiteral("d-5-3"));
    EXPECT_EQ(uniqueDecorationId(QStringLiteral("x"), taken), QStringLiteral("x-2"));
}

TEST(DecorationHitTest, OnlyADecorationPulledUpIntoACanvasBlockIsMarked) {
    struct Case {
        AnchorRelation rel;
        double dy;
        const char* blockId;
        std::optional<QString> type;
        bool marked;
    };
    const Case cases[] = {
        {AnchorRelation::after, -10, "b1", QStringLiteral("canvas"), true},
        {AnchorRelation::after, -0.5, "b1", QStringLiteral("ink_canvas"), true},
        {AnchorRelation::after, 0, "b1", QStringLiteral("canvas"), false},    // below the block
        {AnchorRelation::after, 12, "b1", QStringLiteral("ink_canvas"), false},
        {AnchorRelation::before, -10, "b1", QStringLiteral("canvas"), false},
        {AnchorRelation::overlay, -10, "b1", QStringLiteral("canvas"), false},
        {AnchorRelation::after, -10, "b1", QStringLiteral("paragraph"), false},
        {AnchorRelation::after, -10, "b1", std::nullopt, false},              // the block is gone
        {AnchorRelation::after, -10, "", QStringLiteral("canvas"), false},
        {AnchorRelation::free, -10, nullptr, QStringLiteral("canvas"), false},
    };
    for (const Case& c : cases) {
        Decoration d;
        d.id = QStringLiteral("d");
        d.anchor.rel = c.rel;
        d.anchor.dy = c.dy;
        if (c.blockId) d.anchor.blockId = QString::fromLatin1(c.blockId);
        EXPECT_EQ(isVisuallyInsideCanvasBlock(d, c.type), c.marked)
            << int(c.rel) << " dy " << c.dy << " block '" << (c.blockId ? c.blockId : "none") << "' " << c.type.value_or("?").toStdString();
    }
}

}  // namespace
