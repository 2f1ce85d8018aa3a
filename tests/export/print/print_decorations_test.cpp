// Decorations on printed pages: anchored ones follow their block's rectangle on its page, free
// ones go to the page their document position falls on.

#include "export/print/print_decorations.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

Decoration anchored(const QString& id, const QString& block, AnchorRelation rel, double dx, double dy) {
    Decoration d;
    d.id = id;
    d.kind = DecorationKind::stickyNote;
    d.anchor.blockId = block;
    d.anchor.rel = rel;
    d.anchor.dx = dx;
    d.anchor.dy = dy;
    return d;
}

Decoration free(const QString& id, double x, double y) {
    Decoration d;
    d.id = id;
    d.kind = DecorationKind::stickyNote;
    d.anchor.dx = x;
    d.anchor.dy = y;
    return d;
}

TEST(PrintDecorationsTest, AnchoredFollowTheirBlockFreeGoByPage) {
    const QHash<QString, QRectF> rects{{QStringLiteral("b1"), QRectF(16, 100, 300, 40)}};
    const QList<Decoration> all = {anchored("before", "b1", AnchorRelation::before, 5, 10),
                                   anchored("after", "b1", AnchorRelation::after, 5, 10),
                                   anchored("elsewhere", "b9", AnchorRelation::after, 0, 0), free("p0", 30, 200),
                                   free("p1", 30, 750)};
    const auto page0 = computeDecorationPlacementsForPage(rects, all, 0, 698);
    QHash<QString, QPointF> at;
    for (const DecorationPlacement& p : page0) at.insert(p.decoration.id, p.position);
    EXPECT_EQ(at.size(), 3);  // the one whose block is elsewhere and the next page's are left out
    EXPECT_EQ(at.value("before"), QPointF(21, 90));
    EXPECT_EQ(at.value("after"), QPointF(21, 150));
    EXPECT_EQ(at.value("p0"), QPointF(30, 200));
    const auto page1 = computeDecorationPlacementsForPage({}, all, 1, 698);
    ASSERT_EQ(page1.size(), 1u);
    EXPECT_EQ(page1[0].decoration.id, QStringLiteral("p1"));
    EXPECT_NEAR(page1[0].position.y(), 750 - 698, 1e-9);
    // The editor's own page height and top margin decide the page, and a measured position wins.
    const auto byEditor = computeDecorationPlacementsForPage({}, all, 0, 698, {{QStringLiteral("p1"), QPointF(10, 400)}}, 0, 1000);
    EXPECT_EQ(byEditor.size(), 2u);
    EXPECT_EQ(computeDecorationPlacementsForPage({}, {free("m", 0, 650)}, 1, 698, {}, 60).size(), 1u);
}

TEST(PrintDecorationsTest, PlacedStickyNotePaintsAtItsPosition) {
    QImage page(400, 400, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    paintDecorationPlacements(p, {{free("n", 0, 0), QPointF(200, 200)}}, QStringLiteral("#FFFFFF"));
    p.end();
    EXPECT_NE(page.pixelColor(260, 260), QColor(Qt::white));  // inside the 120 x 120 note
    EXPECT_EQ(page.pixelColor(100, 100), QColor(Qt::white));
}

}  // namespace
}  // namespace skerrow::print
