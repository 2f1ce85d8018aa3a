#include "core/ink_canvas/ink_selection_rules.h"

#include "core/ink_canvas/ink_canvas_painter.h"

#include <gtest/gtest.h>
#include <numbers>

namespace skerrow {
namespace {

InkStroke line(qint64 id, QPointF a, QPointF b, int layer = 0, double width = 2) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 4; ++i) {
        const double t = i / 4.0;
        pts.push_back({.x = a.x() + (b.x() - a.x()) * t, .y = a.y() + (b.y() - a.y()) * t, .pressure = 0.5});
    }
    return InkStroke{.id = id, .layerId = layer, .width = width, .points = InkPointList(std::move(pts))};
}

InkEntity fill(qint64 id, QRectF r, int layer = 0) {
    return ShapeFillEntity{.id = id, .layerId = layer, .color = 0x80FFCC00u,
                           .polygon = {{r.left(), r.top()}, {r.right(), r.top()}, {r.right(), r.bottom()}, {r.left(), r.bottom()}}};
}

InkEntity textBox(qint64 id, QRectF r, int layer = 0, double fontSize = 18) {
    return TextBoxEntity{.id = id, .layerId = layer, .fontSize = fontSize, .bbox = {r.left(), r.top(), r.right(), r.bottom()}, .text = "hi"};
}

const QList<InkLayer> kLayers{InkLayer{.id = 0, .name = "base"}, InkLayer{.id = 1, .name = "hidden", .visible = false},
                              InkLayer{.id = 2, .name = "locked", .locked = true}};

TEST(InkSelectionRules, MarqueeTakesEditableItemsOverlappingWithArea) {
    // Stroke bounds grow by width + 2 = 4 on every side.
    const QList<InkStroke> strokes{line(1, {10, 10}, {20, 10}), line(2, {30, 30}, {40, 30}, 1), line(3, {30, 30}, {40, 30}, 2),
                                   line(4, {30, 30}, {40, 30}, 9), line(5, {100, 100}, {110, 100})};
    const QList<InkEntity> entities{fill(10, {50, 50, 10, 10}), textBox(11, {0, 0, 60, 60}), fill(12, {0, 0, 0, 0}),
                                    StrokeEntity{.id = 13, .points = {{.x = 5, .y = 5}}}};
    const InkSelectionRules rules(kLayers, 11);
    const InkSelectionIds got = rules.marquee({60, 60}, {0, 0}, strokes, entities);  // corners in either order
    EXPECT_EQ(got.strokes, (QSet<qint64>{1, 4}));  // hidden and locked layers never; an unlisted layer counts
    EXPECT_EQ(got.entities, (QSet<qint64>{10}));   // not the text under edit, the empty fill or a stroke entity
    // Touching an edge is not overlapping: stroke 5's bounds start at 96.
    EXPECT_TRUE(rules.marquee({0, 0}, {96, 96}, {strokes[4]}, {}).empty());
    EXPECT_EQ(rules.marquee({0, 0}, {96.5, 96.5}, {strokes[4]}, {}).strokes, QSet<qint64>{5});
}

TEST(InkSelectionRules, LassoCountsOnlyTheCentreOfTheBounds) {
    const QList<QPointF> loop{{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    // A long stroke crossing the loop whose centre is outside; a small one inside.
    const QList<InkStroke> strokes{line(1, {40, 25}, {200, 25}), line(2, {20, 20}, {25, 25})};
    const QList<InkEntity> entities{fill(10, {40, 40, 30, 30}), textBox(11, {-60, -60, 140, 140})};
    const InkSelectionRules rules({});
    const InkSelectionIds got = rules.lasso(loop, strokes, entities);
    EXPECT_EQ(got.strokes, QSet<qint64>{2});
    EXPECT_EQ(got.entities, QSet<qint64>{11});  // mostly outside, centre inside
    EXPECT_TRUE(rules.lasso({{0, 0}, {50, 50}}, strokes, entities).empty());
}

TEST(InkSelectionRules, PointInPolygonIsEvenOdd) {
    const QList<QPointF> star{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(inkPointInPolygon({5, 5}, star));
    EXPECT_FALSE(inkPointInPolygon({15, 5}, star));
    EXPECT_FALSE(inkPointInPolygon({5, 5}, {{0, 0}, {10, 10}}));
    // A self-crossing bow tie: the crossing point's neighbourhood alternates.
    const QList<QPointF> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_TRUE(inkPointInPolygon({1, 5}, bow));
    EXPECT_FALSE(inkPointInPolygon({5, 1}, bow));
    EXPECT_EQ(inkPolygonBounds({}), QRectF(0, 0, 0, 0));
}

TEST(InkSelectionRules, UnionPressGesturesAndTheActionBar) {
    const QList<InkStroke> strokes{line(1, {100, 100}, {200, 100})};
    const QList<InkEntity> entities{fill(10, {150, 150, 50, 50})};
    const InkSelectionIds ids{{1}, {10}};
    const std::optional<QRectF> u = inkSelectedUnionBounds(ids, strokes, entities);
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, QRectF(QPointF(96, 96), QPointF(204, 200)));
    EXPECT_FALSE(inkSelectedUnionBounds({}, strokes, entities));
    EXPECT_TRUE(inkPointInSelectedBounds({88, 88}, u));    // grown by 8, left and top inclusive
    EXPECT_FALSE(inkPointInSelectedBounds({212, 150}, u));  // right exclusive

    const QRectF bar = inkActionBarRect(*u, {}, {2000, 1500});
    EXPECT_EQ(bar, QRectF(150 - 72, 96 - 76, 144, 36));
    EXPECT_EQ(inkActionBarRect(QRectF(5, 10, 20, 20), {}, {2000, 1500}).topLeft(), QPointF(0, 0));  // kept inside
    EXPECT_EQ(inkActionBarRect(QRectF(1990, 600, 10, 10), {}, {2000, 1500}).left(), 2000 - 144);
    // On screen the handles keep their size, and so does the bar's clearance: 76 pixels above the
    // selection at any zoom, clear of the rotate handle's reach (24 + 12) and the top edge's handles.
    struct Case {
        QRectF u;
        double scale;
        QPointF topLeft;
    };
    for (const Case& c : {Case{QRectF(300, 200, 100, 40), 1.0, QPointF(278, 124)},
                          Case{QRectF(300, 200, 100, 12), 0.31, QPointF(278, 124)},
                          Case{QRectF(300, 30, 100, 12), 0.31, QPointF(278, 42 + 12 + 4)},  // below: no room above
                          Case{QRectF(-50, 300, 40, 40), 1.0, QPointF(0, 224)}}) {          // inside the view
        const QRectF bar = inkActionBarViewRect(c.u, {800, 600});
        EXPECT_NEAR(bar.left(), c.topLeft.x(), 1e-9) << c.scale;
        EXPECT_NEAR(bar.top(), c.topLeft.y(), 1e-9) << c.scale;
        EXPECT_EQ(bar.size(), QSizeF(144, 36));
        // In view pixels: the rectangle is already on screen, so a unit of 1.
        const QRectF reach = bar.adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
        for (int h = int(SelectionHandle::scaleTopLeft); h <= int(SelectionHandle::rotate); ++h)
            EXPECT_FALSE(reach.contains(handlePosition(SelectionHandle(h), c.u)))
                << "the bar covers " << selectionHandleName(SelectionHandle(h)).toStdString() << " at zoom " << c.scale;
        EXPECT_FALSE(bar.intersects(c.u)) << "the bar covers the selection at zoom " << c.scale;
    }

    SelectionHandle h = SelectionHandle::none;
    const struct {
        QPointF p;
        bool primary;
        bool lasso;
        InkSelectPress want;
    } cases[] = {
        {{150, 150}, false, false, InkSelectPress::ignored},
        {bar.center(), true, false, InkSelectPress::actionBar},  // the bar takes its press: no marquee
        {{204, 200}, true, false, InkSelectPress::handle},       // a handle wins over the bounds
        {{150, 150}, true, false, InkSelectPress::move},
        {{600, 600}, true, false, InkSelectPress::newMarquee},
        {{600, 600}, true, true, InkSelectPress::newLasso},
    };
    for (const auto& c : cases) EXPECT_EQ(inkSelectPressGesture(c.p, c.primary, ids, u, bar, c.lasso, &h), c.want) << c.p.x();
    inkSelectPressGesture({204, 200}, true, ids, u, bar, false, &h);
    EXPECT_EQ(h, SelectionHandle::scaleBottomRight);
    EXPECT_EQ(inkSelectPressGesture({150, 150}, true, {}, std::nullopt, std::nullopt, false), InkSelectPress::newMarquee);
}

TEST(InkSelectionCommits, AMoveReplacesTheSelectedItemsInPlaceWithOneDiff) {
    const QList<InkStroke> strokes{line(1, {0, 0}, {10, 0}), line(2, {50, 50}, {60, 50}), line(3, {0, 0}, {5, 5})};
    const QList<InkEntity> entities{fill(10, {0, 0, 10, 10}), textBox(11, {20, 20, 30, 10}), textBox(12, {0, 0, 5, 5})};
    const InkSelectionIds ids{{2}, {10, 11}};
    EXPECT_FALSE(inkCommitMove({0, 0}, ids, strokes, entities));
    EXPECT_FALSE(inkCommitMove({5, 5}, {}, strokes, entities));
    const std::optional<InkSelectionCommit> c = inkCommitMove({5, -3}, ids, strokes, entities);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->strokes.size(), 3);
    EXPECT_EQ(c->strokes[0], strokes[0]);  // unselected, in place
    EXPECT_EQ(c->strokes[1].id, 2);
    EXPECT_EQ(c->strokes[1].points[0].x, 55);
    EXPECT_EQ(c->strokes[1].points[0].y, 47);
    EXPECT_EQ(c->strokes[1].points[0].pressure, strokes[1].points[0].pressure);
    EXPECT_EQ(c->entities[1].as<TextBoxEntity>()->bbox.left, 25);
    EXPECT_EQ(c->entities[0].as<ShapeFillEntity>()->polygon[0], (InkVertex{5, -3}));
    EXPECT_EQ(c->entities[2], entities[2]);
    // One undo step: the new versions added, the old removed (strokes first); old and new stroke areas repainted.
    ASSERT_EQ(c->diff.added.size(), 3);
    EXPECT_EQ(c->diff.removed[0], InkEntity(StrokeEntity::fromStroke(strokes[1])));
    EXPECT_EQ(c->diff.removed[1], entities[0]);
    EXPECT_EQ(c->invalidated, (QList<QRectF>{InkCanvasPainter::strokeBoundsOf(strokes[1]), InkCanvasPainter::strokeBoundsOf(c->strokes[1])}));
    // Only fills and text boxes: still a commit, the stroke list unchanged.
    const std::optional<InkSelectionCommit> entitiesOnly = inkCommitMove({1, 1}, {{}, {11}}, strokes, entities);
    ASSERT_TRUE(entitiesOnly);
    EXPECT_EQ(entitiesOnly->strokes, strokes);
    EXPECT_TRUE(entitiesOnly->invalidated.isEmpty());
}

TEST(InkSelectionCommits, TransformsClampWidthsAndFontSizesAndMirror) {
    const QList<InkStroke> strokes{line(1, {0, 0}, {100, 0}, 0, 2), line(2, {0, 0}, {100, 100}, 0, 40)};
    const QList<InkEntity> entities{textBox(11, {0, 0, 100, 50}, 0, 18), fill(10, {0, 0, 10, 10})};
    const InkSelectionIds all{{1, 2}, {10, 11}};
    EXPECT_FALSE(inkCommitTransform({}, all, strokes, entities));  // identity
    EXPECT_FALSE(inkCommitTransform({.scaleX = 2}, {{99}, {}}, strokes, entities));

    const struct {
        InkTransform t;
        double width1, width2, font;
    } cases[] = {
        {{.scaleX = 0.1, .scaleY = 0.1}, 0.25, 4, 2},           // 2 × 0.1 = 0.2 → 0.25; 18 × 0.1 = 1.8 → 2
        {{.scaleX = 3, .scaleY = 2}, 4, 64, 36},                // the smaller factor; 80 → 64
        {{.scaleX = -0.5, .scaleY = 1}, 1, 20, 9},              // mirrored: the absolute value
        {{.scaleX = 100, .scaleY = 100}, 64, 64, 512},
        {{.rotation = std::numbers::pi / 12}, 2, 40, 18},       // a rotation keeps widths
    };
    for (const auto& c : cases) {
        const std::optional<InkSelectionCommit> got = inkCommitTransform(c.t, all, strokes, entities);
        ASSERT_TRUE(got);
        EXPECT_DOUBLE_EQ(got->strokes[0].width, c.width1);
        EXPECT_DOUBLE_EQ(got->strokes[1].width, c.width2);
        EXPECT_DOUBLE_EQ(got->entities[0].as<TextBoxEntity>()->fontSize, c.font);
        EXPECT_EQ(got->diff.added.size(), 4);
        EXPECT_EQ(got->diff.removed.size(), 4);
    }
    // Mirroring about a pivot at x = 100 flips x; a text box's rotation accumulates.
    const std::optional<InkSelectionCommit> mirrored = inkCommitTransform({.pivot = {100, 0}, .scaleX = -1}, all, strokes, entities);
    ASSERT_TRUE(mirrored);
    EXPECT_DOUBLE_EQ(mirrored->strokes[0].points[0].x, 200);
    const std::optional<InkSelectionCommit> turned = inkCommitTransform({.rotation = 0.5}, {{}, {11}}, strokes, entities);
    ASSERT_TRUE(turned);
    EXPECT_DOUBLE_EQ(turned->entities[0].as<TextBoxEntity>()->rotation, 0.5);
    EXPECT_EQ(turned->strokes, strokes);
}

}  // namespace
}  // namespace skerrow
