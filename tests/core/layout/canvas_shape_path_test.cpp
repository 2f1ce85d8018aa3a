#include "core/layout/canvas_shape_path.h"

#include "core/layout/path_measure.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
void expectNear(const QPointF& a, const QPointF& b, double tol = 0.01) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}
}  // namespace

TEST(CanvasShapePathTest, ConnectionPointsOfTheSixShapes) {
    const QRectF r(0, 0, 100, 60);
    struct Case {
        std::optional<QString> shape;
        QPointF top, right, bottom, left;
    };
    const std::vector<Case> cases = {
        {"rect", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {"rounded", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {"circle", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {"diamond", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {"capsule", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {"hexagon", {50, 0}, {93.30, 30}, {50, 60}, {6.70, 30}},
        {"triangle", {50, 0}, {100, 30}, {50, 60}, {0, 30}},
        {std::nullopt, {50, 0}, {100, 30}, {50, 60}, {0, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape.value_or("(none)").toStdString());
        const auto all = allConnectionPoints(r, c.shape);
        ASSERT_EQ(all.size(), 4);
        EXPECT_EQ(all[0].first, ConnectionSide::top);
        EXPECT_EQ(all[3].first, ConnectionSide::left);
        expectNear(all[0].second, c.top);
        expectNear(all[1].second, c.right);
        expectNear(all[2].second, c.bottom);
        expectNear(all[3].second, c.left);
    }
}

TEST(CanvasShapePathTest, HitTests) {
    const QRectF r(0, 0, 100, 60);
    struct Case {
        std::optional<QString> shape;
        QPointF p;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"rect", {0, 0}, true},        {"rect", {100, 30}, false},   {"rect", {50, 60}, false},
        {"rounded", {1, 1}, true},     {"capsule", {1, 1}, true},    {"triangle", {99, 59}, true},
        {"circle", {2, 2}, false},     {"circle", {50, 30}, true},   {"hexagon", {3, 30}, false},
        {"hexagon", {50, 30}, true},   {"diamond", {5, 5}, false},   {"diamond", {50, 30}, true},
        {std::nullopt, {-1, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape.value_or("(none)").toStdString());
        EXPECT_EQ(CanvasShapePath::hitTest(c.shape, r, c.p), c.inside) << c.p.x() << "," << c.p.y();
    }
}

TEST(CanvasShapePathTest, InsetsAndOutlines) {
    EXPECT_EQ(CanvasShapePath::shapeInset("diamond"), QMarginsF(54, 32.4, 54, 32.4));
    EXPECT_EQ(CanvasShapePath::shapeInset("hexagon"), QMarginsF(24, 7.2, 24, 7.2));
    EXPECT_EQ(CanvasShapePath::shapeInset("capsule"), QMarginsF(24, 0, 24, 0));
    EXPECT_EQ(CanvasShapePath::shapeInset("oval"), QMarginsF());
    const QRectF r(0, 0, 100, 60);
    // The hexagon's vertical sides stand at cx +- a*cos 30.
    const QRectF hex = CanvasShapePath::hexagonPath(r).boundingRect();
    EXPECT_NEAR(hex.left(), 6.70, 0.01);
    EXPECT_NEAR(hex.right(), 93.30, 0.01);
    EXPECT_EQ(CanvasShapePath::getPath("diamond", r).boundingRect(), r);
    EXPECT_EQ(CanvasShapePath::getPath(std::nullopt, r).boundingRect(), r);
}

TEST(CanvasShapePathTest, AutoSideAndRayBoundary) {
    const QRectF a(0, 0, 20, 20);
    EXPECT_EQ(autoSide(a, a.translated(10, 10)), ConnectionSide::bottom);
    EXPECT_EQ(autoSide(a, a.translated(-10, -10)), ConnectionSide::top);
    EXPECT_EQ(autoSide(a, a.translated(11, -10)), ConnectionSide::right);
    EXPECT_EQ(autoSide(a, a.translated(-11, 10)), ConnectionSide::left);
    EXPECT_EQ(autoSide(a, a), ConnectionSide::top);

    const QRectF box(0, 0, 100, 100);
    const RayHit corner = rayRectBoundary(box, box.center(), QPointF(100, 100));
    expectNear(corner.point, {100, 100});
    EXPECT_EQ(corner.side, ConnectionSide::right);
    const RayHit none = rayRectBoundary(box, box.center(), box.center());
    expectNear(none.point, {100, 50});
    EXPECT_EQ(none.side, ConnectionSide::right);

    const StraightClip clip = clipStraightLine(QRectF(0, 0, 100, 50), QRectF(300, 0, 100, 50));
    expectNear(clip.start, {100, 25});
    expectNear(clip.end, {300, 25});
    EXPECT_EQ(clip.fromSide, ConnectionSide::right);
    EXPECT_EQ(clip.toSide, ConnectionSide::left);
    EXPECT_EQ(connectionSideText(ConnectionSide::left), "ConnectionSide.left");
    EXPECT_EQ(parseConnectionSide(QStringLiteral("Left")), std::nullopt);
}

TEST(CanvasShapePathTest, DashPath) {
    struct Case {
        double length;
        std::vector<std::pair<double, double>> dashes;
    };
    const std::vector<Case> cases = {{15, {{0, 6}, {10, 15}}}, {6, {{0, 6}}}, {26, {{0, 6}, {10, 16}, {20, 26}}}};
    for (const auto& c : cases) {
        QPainterPath line;
        line.moveTo(0, 0);
        line.lineTo(c.length, 0);
        const auto contours = measurePath(dashPath(line));
        ASSERT_EQ(contours.size(), qsizetype(c.dashes.size())) << c.length;
        for (std::size_t i = 0; i < c.dashes.size(); ++i) {
            EXPECT_NEAR(contours[i].points().first().x(), c.dashes[i].first, 1e-9);
            EXPECT_NEAR(contours[i].points().last().x(), c.dashes[i].second, 1e-9);
        }
    }
}
