#include "core/ink_canvas/ink_erasers.h"
#include "core/ink_canvas/ink_selection_transforms.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace skerrow {
namespace {

InkStroke horizontalStroke(qint64 id, double width = 4, int n = 11, InkTool tool = InkTool::pen) {
    std::vector<InkPoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back({.x = i * 10.0, .y = 0, .pressure = 0.3, .timestamp = qint64(i)});
    return InkStroke{.id = id, .layerId = 2, .tool = tool, .color = 0xFF123456u, .width = width,
                     .points = InkPointList(std::move(pts))};
}

QList<InkPoint> path(std::initializer_list<QPointF> pts) {
    QList<InkPoint> out;
    for (QPointF p : pts) out.append({.x = p.x(), .y = p.y()});
    return out;
}

// ---- erasers

TEST(InkEraserTest, HitTestReach) {
    const QList<InkStroke> strokes{horizontalStroke(1)};
    struct Case {
        const char* name;
        QList<InkPoint> eraser;
        bool hit;
    };
    const Case cases[] = {
        {"13.9 away", path({{50, 13.9}}), true},
        {"14.1 away", path({{50, 14.1}}), false},
        {"beyond the end", path({{114, 0}}), true},
        {"far", path({{300, 300}}), false},
        // Two samples far apart on either side of the stroke: the swipe between them crosses it.
        {"fast swipe", path({{50, -200}, {50, 200}}), true},
        {"swipe beside", path({{-50, -200}, {-50, 200}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InkEraserHitTester::hitStrokes(c.eraser, strokes).size(), c.hit ? 1u : 0u) << c.name;
}

TEST(InkEraserTest, IgnoresErasersAndEmptyStrokesAndHitsSinglePoints) {
    InkStroke dot = horizontalStroke(3, 4, 1);
    const QList<InkStroke> strokes{horizontalStroke(1, 4, 11, InkTool::eraserVector),
                                   horizontalStroke(2, 4, 11, InkTool::eraserPixel), horizontalStroke(4, 4, 0), dot};
    EXPECT_EQ(InkEraserHitTester::hitStrokes(path({{0, 5}}), strokes), std::vector<qint64>{3});
    EXPECT_TRUE(InkEraserHitTester::hitStrokes({}, strokes).empty());
}

TEST(InkEraserTest, SplitPieces) {
    qint64 next = 100;
    auto ids = [&] { return next++; };
    InkStroke pencil = horizontalStroke(1, 2, 11, InkTool::pencil);
    pencil.textured = true;
    // The middle (x = 50) erased with reach 13: points 40, 50, 60 go.
    const auto middle = InkStrokeSplitter::split(path({{50, 0}}), ids, pencil);
    ASSERT_EQ(middle.size(), 2);
    EXPECT_EQ(middle[0].id, 100);
    EXPECT_EQ(middle[1].id, 101);
    EXPECT_EQ(middle[0].points.size(), 4u);
    EXPECT_EQ(middle[1].points.back().x, 100);
    EXPECT_EQ(middle[1].points.front().timestamp, qint64(7));  // points keep their fields
    for (const auto& p : middle) {
        EXPECT_TRUE(p.textured);
        EXPECT_EQ(p.layerId, 2);
        EXPECT_EQ(p.color, 0xFF123456u);
    }
    // One end erased: one piece with a new id.
    const auto end = InkStrokeSplitter::split(path({{0, 0}}), ids, pencil);
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(end[0].id, 102);
    // Untouched: the stroke itself.
    const auto same = InkStrokeSplitter::split(path({{500, 500}}), ids, pencil);
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0], pencil);
    // A lone surviving point disappears; everything erased gives nothing.
    const auto lone = InkStrokeSplitter::split(path({{0, 0}, {100, 0}}), ids, horizontalStroke(5, 2, 3));
    EXPECT_TRUE(lone.isEmpty());
    const auto island = InkStrokeSplitter::split(path({{10, 0}}), ids, horizontalStroke(6, 2, 4));
    ASSERT_EQ(island.size(), 0);  // 0..20 erased; 30 alone is dropped
    EXPECT_TRUE(InkStrokeSplitter::split(path({{0, 0}}), ids, horizontalStroke(7, 2, 0)).isEmpty());
    EXPECT_EQ(InkStrokeSplitter::split({}, ids, pencil).size(), 1);
}

// A swipe across a line at an angle, sampled every `spacing` units, the crossing between samples:
// the hit test and the cut both see the stretch between samples, and the line is cut where the
// swipe passed, however far apart the line's own points are.
TEST(InkEraserTest, SwipeCutsBetweenSamplesAtEveryAngle) {
    const auto line = [](double pointSpacing) {
        std::vector<InkPoint> pts;
        for (double x = 0; x < 400; x += pointSpacing) pts.push_back({.x = x, .y = 0, .timestamp = qint64(x)});
        pts.push_back({.x = 400, .y = 0, .timestamp = 400});
        return InkStroke{.id = 1, .layerId = 1, .tool = InkTool::pen, .color = 0xFF000000u, .width = 4,
                         .points = InkPointList(std::move(pts))};
    };
    const double reach = 14;  // 12 plus half the width
    const QPointF crossing(200, 0);
    struct Case {
        double sampleSpacing, degrees, pointSpacing;
    };
    const Case cases[] = {
        {5, 90, 10},  {40, 90, 10}, {40, 45, 10}, {40, 20, 10}, {80, 90, 10}, {300, 30, 10},
        {40, 90, 40}, {40, 45, 40}, {80, 20, 40}, {5, 90, 400}, {40, 90, 400}, {300, 60, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "samples " << c.sampleSpacing << " apart at " << c.degrees
                                        << " degrees, line points " << c.pointSpacing << " apart");
        const double a = c.degrees * std::numbers::pi / 180;
        const QPointF dir(std::cos(a), std::sin(a));
        QList<InkPoint> swipe;
        // Samples off the crossing by a fraction of their spacing, so none lands on the line.
        for (double t = -160 + 0.37 * c.sampleSpacing; t <= 160 + c.sampleSpacing; t += c.sampleSpacing) {
            const QPointF p = crossing + dir * t;
            swipe.append({.x = p.x(), .y = p.y()});
        }
        const InkStroke stroke = line(c.pointSpacing);
        EXPECT_EQ(InkEraserHitTester::hitStrokes(swipe, {stroke}), std::vector<qint64>{1});
        qint64 next = 10;
        const QList<InkStroke> pieces = InkStrokeSplitter::split(swipe, [&] { return next++; }, stroke);
        ASSERT_EQ(pieces.size(), 2);
        EXPECT_EQ(pieces[0].points.front().x, 0);
        EXPECT_EQ(pieces[1].points.back().x, 400);
        // The gap is the swipe's reach along the line, give or take the spacing of the points kept.
        const double halfGap = reach / std::sin(a);
        const double slack = (c.pointSpacing > reach ? reach / 4 : c.pointSpacing) + 1e-9;
        const double leftEnd = pieces[0].points.back().x, rightStart = pieces[1].points.front().x;
        EXPECT_LE(leftEnd, 200 - halfGap + 1e-9);
        EXPECT_GE(leftEnd, 200 - halfGap - slack);
        EXPECT_GE(rightStart, 200 + halfGap - 1e-9);
        EXPECT_LE(rightStart, 200 + halfGap + slack);
        // A cut end between two samples carries the samples' fields in between.
        EXPECT_NEAR(double(*pieces[0].points.back().timestamp), leftEnd, 1.0);
    }
}

// ---- transforms

const QRectF kRect(QPointF(100, 100), QPointF(200, 150));

TEST(SelectionTransformTest, HandlesAndPivots) {
    EXPECT_EQ(handlePosition(SelectionHandle::rotate, kRect), QPointF(150, 76));
    EXPECT_EQ(pivotForHandle(SelectionHandle::scaleTopLeft, kRect), QPointF(200, 150));
    EXPECT_EQ(pivotForHandle(SelectionHandle::scaleRightEdge, kRect), QPointF(100, 125));
    EXPECT_EQ(pivotForHandle(SelectionHandle::rotate, kRect), QPointF(150, 125));
    EXPECT_EQ(hitHandle({205, 105}, kRect), SelectionHandle::scaleTopRight);
    EXPECT_EQ(hitHandle({150, 80}, kRect), SelectionHandle::rotate);
    EXPECT_EQ(hitHandle({150, 125}, kRect), SelectionHandle::none);
    // Narrow selection: corner before edge.
    const QRectF narrow(QPointF(0, 0), QPointF(10, 100));
    EXPECT_EQ(hitHandle({4, 1}, narrow), SelectionHandle::scaleTopLeft);
    EXPECT_EQ(hitHandle({5, -20}, narrow), SelectionHandle::rotate);
    EXPECT_EQ(selectionHandleName(SelectionHandle::scaleLeftEdge), "SelectionHandle.scaleLeftEdge");
    // At a zoom of 0.25 a drawing unit is a quarter pixel: offset and reach are four times as long.
    EXPECT_EQ(handlePosition(SelectionHandle::rotate, kRect, 4), QPointF(150, 4));
    EXPECT_EQ(handlePosition(SelectionHandle::scaleBottomRight, kRect, 4), QPointF(200, 150));
    EXPECT_EQ(pivotForHandle(SelectionHandle::scaleTopLeft, kRect), QPointF(200, 150));
    EXPECT_EQ(hitHandle({230, 180}, kRect, 4), SelectionHandle::scaleBottomRight);  // 42 units: 10.6 px
    EXPECT_EQ(hitHandle({230, 180}, kRect), SelectionHandle::none);
    EXPECT_EQ(hitHandle({150, 10}, kRect, 4), SelectionHandle::rotate);
    EXPECT_EQ(hitHandle({150, 260}, kRect, 4), SelectionHandle::none);
}

TEST(SelectionTransformTest, ScaleForHandle) {
    using P = std::pair<double, double>;
    EXPECT_EQ(scaleForHandle(SelectionHandle::scaleRightEdge, {100, 125}, {250, 300}, true, kRect), (P{1.5, 1}));
    EXPECT_EQ(scaleForHandle(SelectionHandle::scaleBottomRight, {100, 100}, {50, 200}, false, kRect), (P{-0.5, 2}));
    EXPECT_EQ(scaleForHandle(SelectionHandle::scaleBottomRight, {100, 100}, {50, 200}, true, kRect), (P{-2, 2}));
    const QRectF flat(QPointF(0, 10), QPointF(100, 10));
    EXPECT_EQ(scaleForHandle(SelectionHandle::scaleBottomRight, {0, 10}, {50, 60}, false, flat), (P{0.5, 1}));
    EXPECT_EQ(scaleForHandle(SelectionHandle::rotate, {0, 0}, {50, 60}, false, kRect), (P{1, 1}));
    EXPECT_EQ(lockAspectRatio(0.5, -3), (P{3, -3}));
}

TEST(SelectionTransformTest, SnapRotation) {
    EXPECT_DOUBLE_EQ(snapRotation(true, 0.27), std::numbers::pi / 12);
    EXPECT_DOUBLE_EQ(snapRotation(true, 0.13), 0);
    EXPECT_DOUBLE_EQ(snapRotation(true, -0.27), -std::numbers::pi / 12);
    EXPECT_DOUBLE_EQ(snapRotation(false, 0.27), 0.27);
}

TEST(SelectionTransformTest, TransformsOfEntities) {
    const QPointF q = transformPoint({0, 0}, {10, 0}, std::numbers::pi / 2, 2, 1);
    EXPECT_NEAR(q.x(), 0, 1e-9);
    EXPECT_NEAR(q.y(), 20, 1e-9);
    const InkPointList pts = transformStrokePoints({0, 0}, horizontalStroke(1).points, 0, -1, 1);
    EXPECT_EQ(pts[3].x, -30);
    EXPECT_EQ(pts[3].pressure, 0.3);  // other fields stay

    const TextBoxEntity box{.id = 9, .fontSize = 20, .bbox = {0, 0, 100, 40}, .text = QStringLiteral("hi")};
    const TextBoxEntity scaled = transformTextBox(box, {0, 0}, 0.5, 3, -0.5);
    EXPECT_DOUBLE_EQ(scaled.bbox.width(), 300);
    EXPECT_DOUBLE_EQ(scaled.bbox.height(), 20);
    EXPECT_DOUBLE_EQ(scaled.fontSize, 10);
    EXPECT_DOUBLE_EQ(scaled.rotation, 0.5);
    EXPECT_EQ(scaled.text, "hi");
    EXPECT_DOUBLE_EQ(transformTextBox(box, {0, 0}, 0, 0.01, 0.01).fontSize, 2);
    EXPECT_DOUBLE_EQ(transformTextBox(box, {0, 0}, 0, 100, 100).fontSize, 512);

    const ShapeFillEntity fill{.id = 3, .color = 1, .polygon = {{0, 0}, {10, 0}, {10, 10}}};
    EXPECT_EQ(transformShapeFill(fill, {0, 0}, 0, 2, 2).polygon[2], (InkVertex{20, 20}));
    EXPECT_EQ(translateShapeFill(fill, {0, 0}), fill);
    EXPECT_EQ(translateShapeFill(fill, {1, 2}).polygon[1], (InkVertex{11, 2}));
    EXPECT_EQ(translateTextBox(box, {5, 5}).bbox, (InkRect{5, 5, 105, 45}));
    EXPECT_DOUBLE_EQ(baseWidthScaleFactor(-3, 0.5), 0.5);
}

TEST(SelectionTransformTest, PasteCopies) {
    qint64 next = 50;
    InkStroke pencil = horizontalStroke(1, 2, 3, InkTool::pencil);
    pencil.textured = true;
    const auto first = remapStrokesForPaste([&] { return next++; }, {pencil}, 7);
    const auto second = remapStrokesForPaste([&] { return next++; }, {pencil}, 7);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].id, 50);
    EXPECT_EQ(second[0].id, 51);
    EXPECT_EQ(first[0].points, second[0].points);
    EXPECT_EQ(first[0].points[1].x, 26);
    EXPECT_EQ(first[0].points[1].y, 16);
    EXPECT_EQ(first[0].layerId, 7);
    EXPECT_TRUE(first[0].textured);
}

}  // namespace
}  // namespace skerrow
