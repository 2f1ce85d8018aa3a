// The real selection toolbar's place over its host: above the decoration clear of the handle
// overlay's rotate handle, below it without room, inside the host, and its colour panel beside
// the decoration.

#include "widgets/decorations/decoration_selection_toolbar.h"

#include "config/s.h"
#include "widgets/decorations/decoration_handle_overlay.h"

#include <QApplication>
#include <QPolygonF>
#include <QTransform>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

using namespace skerrow;

namespace {

constexpr double kPi = std::numbers::pi;

Decoration sticker(double rotation = 0) {
    Decoration d;
    d.id = QStringLiteral("d");
    d.kind = DecorationKind::sticker;
    d.resourceId = QStringLiteral("sticker-star");
    d.transform = DecorationTransform(1, rotation);
    return d;
}

class DecorationSelectionToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(1000, 700);
        host.show();
    }
    DecorationSelectionToolbar* barFor(const QRectF& upright, double rotation = 0) {
        bar = std::make_unique<DecorationSelectionToolbar>(&host, decorationToolbarLook(sticker(rotation), upright, Qt::white));
        return bar.get();
    }

    ScopedLocalization english{QStringLiteral("en")};
    QWidget host;
    std::unique_ptr<DecorationSelectionToolbar> bar;
};

TEST_F(DecorationSelectionToolbarTest, TheBarStandsAboveWithRoomBelowWithoutAndInsideTheHost) {
    struct Case {
        const char* what;
        QRectF box;
        int top;  // -1: not checked
    };
    const Case cases[] = {
        {"a top at 94 leaves room above", {400, 94, 36, 36}, 8},
        {"above: its bottom 38 over the box", {400, 300, 36, 36}, 300 - 38 - 48},
        {"a top at 93 has none: 14 under the box", {400, 93, 36, 36}, 93 + 36 + 14},
        {"at the left edge", {0, 300, 36, 36}, 214},
        {"at the right edge", {985, 300, 15, 15}, 214},
        {"below a tall box it stays in the host", {400, 50, 36, 640}, 700 - 48 - 8},
    };
    for (const Case& c : cases) {
        const QRect g = barFor(c.box)->geometry();
        EXPECT_EQ(g.height(), 48) << c.what;
        EXPECT_EQ(g.top(), c.top) << c.what;
        EXPECT_GE(g.left(), 8) << c.what;
        EXPECT_LE(g.left() + g.width(), 1000 - 8) << c.what;
        // Centred on the box unless an edge holds it.
        if (c.box.left() > 300 && c.box.right() < 700) {
            EXPECT_NEAR(g.center().x(), c.box.center().x(), 1) << c.what;
        }
    }
    // New inputs move it.
    DecorationSelectionToolbar::Inputs in = barFor(QRectF(400, 300, 36, 36))->inputs();
    in.box = in.handleBox = QRectF(400, 20, 36, 36);
    bar->setInputs(in);
    EXPECT_EQ(bar->geometry().top(), 20 + 36 + 14);

    // A host too small for the bar keeps its top-left corner in view.
    host.resize(300, 120);
    const QRect small = barFor(QRectF(100, 60, 36, 36))->geometry();
    EXPECT_EQ(small.topLeft(), QPoint(8, 120 - 48 - 8));
}

TEST_F(DecorationSelectionToolbarTest, TheBarMissesTheHandlesAndTheTurnedBox) {
    // A tall strip turned flat: lower than its upright box, whose handles stay where they were.
    struct Case {
        const char* what;
        QRectF upright;
        double rotation;
    };
    const Case cases[] = {
        {"upright", {400, 300, 36, 36}, 0},
        {"a tall strip turned a quarter", {400, 200, 20, 100}, kPi / 2},
        {"a wide strip turned an eighth", {400, 300, 160, 20}, kPi / 4},
        {"near the top, the bar below", {400, 40, 20, 100}, kPi / 2},
    };
    for (const Case& c : cases) {
        DecorationSelectionToolbar* b = barFor(c.upright, c.rotation);
        DecorationHandleOverlay::Inputs hin;
        hin.box = c.upright;
        hin.rotation = c.rotation;
        DecorationHandleOverlay overlay(&host, hin);
        const QRect g = b->geometry();
        for (QWidget* h : overlay.handles()) EXPECT_FALSE(g.intersects(h->geometry())) << c.what;
        EXPECT_FALSE(g.intersects(overlay.tether()->geometry())) << c.what;
        QTransform turn;
        turn.translate(c.upright.center().x(), c.upright.center().y());
        turn.rotateRadians(c.rotation);
        turn.translate(-c.upright.center().x(), -c.upright.center().y());
        EXPECT_FALSE(QRectF(g).intersects(turn.map(QPolygonF(c.upright)).boundingRect())) << c.what;
    }
}

TEST_F(DecorationSelectionToolbarTest, TheColourPanelOpensBesideTheDecoration) {
    struct Case {
        const char* what;
        QRectF box;
        bool right;
    };
    const Case cases[] = {
        {"right, with more room there", {300, 300, 36, 36}, true},
        {"left at the right edge", {900, 300, 36, 36}, false},
    };
    for (const Case& c : cases) {
        QWidget* card = barFor(c.box)->openColorMenu();
        ASSERT_NE(card, nullptr) << c.what;
        const QRect g = card->geometry();
        if (c.right) {
            EXPECT_EQ(g.left(), int(c.box.right()) + 10) << c.what;
        } else {
            EXPECT_EQ(g.left() + g.width(), int(c.box.left()) - 10) << c.what;
        }
        EXPECT_FALSE(QRectF(g).intersects(c.box)) << c.what;
        EXPECT_FALSE(g.intersects(bar->geometry())) << c.what;
        EXPECT_GE(g.top(), 8) << c.what;
        EXPECT_LE(g.top() + g.height(), 700 - 8) << c.what;
    }
}

}  // namespace
