#include "core/layout/edge_path.h"

#include "core/layout/path_measure.h"

#include <gtest/gtest.h>

using namespace skerrow;
using S = ConnectionSide;

namespace {

// The path's elements as points (curve control points included).
QList<QPointF> elements(const QPainterPath& path) {
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.push_back(path.elementAt(i));
    return out;
}

void expectPoints(const QList<QPointF>& got, const QList<QPointF>& want) {
    ASSERT_EQ(got.size(), want.size()) << "got " << got.size();
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-6) << "point " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-6) << "point " << i;
    }
}

}  // namespace

TEST(EdgePathTest, StylesWithoutWaypoints) {
    struct Case {
        const char* name;
        QPointF start;
        S startSide;
        QPointF end;
        S endSide;
        QString style;
        double channel;
        QList<QPointF> points;
        QPointF startTangent, endTangent;
    };
    const std::vector<Case> cases = {
        {"bezier far", {0, 0}, S::right, {200, 0}, S::left, "bezier", 0, {{0, 0}, {40, 0}, {160, 0}, {200, 0}}, {1, 0}, {1, 0}},
        {"bezier near", {0, 0}, S::right, {60, 0}, S::left, "bezier", 0, {{0, 0}, {30, 0}, {30, 0}, {60, 0}}, {1, 0}, {1, 0}},
        {"bezier flat top", {0, 0}, S::top, {100, 0}, S::top, "bezier", 0, {{0, 0}, {0, 0}, {100, 0}, {100, 0}}, {1, 0}, {1, 0}},
        {"unknown style", {0, 0}, S::right, {200, 0}, S::left, "wavy", 0, {{0, 0}, {40, 0}, {160, 0}, {200, 0}}, {1, 0}, {1, 0}},
        {"straight", {0, 0}, S::right, {30, 40}, S::left, "straight", 0, {{0, 0}, {30, 40}}, {0.6, 0.8}, {0.6, 0.8}},
        {"ortho case 1", {0, 0}, S::right, {100, 5}, S::left, "orthogonal", 0, {{0, 0}, {100, 5}}, {1, 0}, {1, 0}},
        {"ortho case 2", {0, 100}, S::top, {5, 0}, S::bottom, "orthogonal", 0, {{0, 100}, {5, 0}}, {0, -1}, {0, -1}},
        {"ortho case 3", {0, 0}, S::right, {100, 100}, S::top, "orthogonal", 0, {{0, 0}, {100, 0}, {100, 100}}, {1, 0}, {0, 1}},
        {"ortho case 4", {0, 0}, S::bottom, {100, 100}, S::left, "orthogonal", 0, {{0, 0}, {0, 100}, {100, 100}}, {0, 1}, {1, 0}},
        {"ortho 5a shift 12", {0, 0}, S::right, {100, 100}, S::left, "orthogonal", 12, {{0, 0}, {62, 0}, {62, 100}, {100, 100}}, {1, 0}, {1, 0}},
        {"ortho 5a shift 24", {0, 0}, S::right, {100, 100}, S::left, "orthogonal", 24, {{0, 0}, {72, 0}, {72, 100}, {100, 100}}, {1, 0}, {1, 0}},
        {"ortho 5a 60 wide", {0, 0}, S::right, {60, 100}, S::left, "orthogonal", 24, {{0, 0}, {32, 0}, {32, 100}, {60, 100}}, {1, 0}, {1, 0}},
        {"ortho 5b", {0, 0}, S::right, {40, 100}, S::left, "orthogonal", 0, {{0, 0}, {40, 100}}, {0.371391, 0.928477}, {0.371391, 0.928477}},
        {"ortho 6a", {0, 0}, S::bottom, {100, 100}, S::top, "orthogonal", 0, {{0, 0}, {0, 50}, {100, 50}, {100, 100}}, {0, 1}, {0, 1}},
        {"bracket short", {0, 0}, S::right, {10, 50}, S::left, "bracket", 0, {{0, 0}, {20, 0}, {20, 50}, {10, 50}}, {1, 0}, {-1, 0}},
        {"bracket long", {0, 0}, S::right, {1000, 50}, S::left, "bracket", 0, {{0, 0}, {100, 0}, {100, 50}, {1000, 50}}, {1, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EdgeCurve curve = buildEdgeCurve(c.start, c.startSide, c.end, c.endSide, c.style, {}, c.channel);
        expectPoints(elements(curve.path), c.points);
        EXPECT_NEAR(curve.startTangent.x(), c.startTangent.x(), 1e-5);
        EXPECT_NEAR(curve.startTangent.y(), c.startTangent.y(), 1e-5);
        EXPECT_NEAR(curve.endTangent.x(), c.endTangent.x(), 1e-5);
        EXPECT_NEAR(curve.endTangent.y(), c.endTangent.y(), 1e-5);
    }
    // With ends at 0 and 50 the shift is ignored and the segment lies at 25.
    const EdgeCurve narrow = buildEdgeCurve({0, 0}, S::right, {50, 100}, S::left, "orthogonal", {}, 24);
    expectPoints(elements(narrow.path), {{0, 0}, {50, 100}});
}

TEST(EdgePathTest, Waypoints) {
    // Straight: a waypoint equal to the start takes the tangent from the next distinct point.
    const EdgeCurve straight = buildEdgeCurve({0, 0}, S::right, {100, 0}, S::left, "straight", {{0, 0}, {0, 50}});
    expectPoints(elements(straight.path), {{0, 0}, {0, 50}, {100, 0}});  // Qt drops the zero-length line
    EXPECT_EQ(straight.startTangent, QPointF(0, 1));

    // Orthogonal: (5,50) is dropped, (8,100) kept; elbows follow the sides.
    const EdgeCurve ortho = buildEdgeCurve({0, 0}, S::bottom, {100, 100}, S::left, "orthogonal", {{5, 50}, {8, 100}});
    expectPoints(elements(ortho.path), {{0, 0}, {0, 100}, {8, 100}, {100, 100}});
    EXPECT_EQ(ortho.startTangent, QPointF(0, 1));
    EXPECT_EQ(ortho.endTangent, QPointF(1, 0));

    // Bezier through a waypoint leaves along the start side and enters against the end side.
    const EdgeCurve smooth = buildEdgeCurve({0, 0}, S::right, {200, 0}, S::left, "bezier", {{100, 50}});
    EXPECT_EQ(smooth.startTangent, QPointF(1, 0));
    EXPECT_EQ(smooth.endTangent, QPointF(1, 0));
    const auto pts = elements(smooth.path);
    ASSERT_EQ(pts.size(), 7);
    EXPECT_EQ(pts[3], QPointF(100, 50));
    EXPECT_EQ(pts.last(), QPointF(200, 0));
    // First control point: p0 + (p1 - phantom)/6 with phantom = p1 - startTangent * d.
    const double d = std::hypot(100.0, 50.0);
    EXPECT_NEAR(pts[1].x(), d / 6, 1e-9);
    EXPECT_NEAR(pts[1].y(), 0, 1e-9);
}

TEST(EdgePathTest, ArrowsAndNearness) {
    const QPainterPath chord = buildChordArrow({0, 0}, {10, 0}, 10);
    expectPoints(elements(chord), {{10, 0}, {0, 3.8}, {0, -3.8}, {10, 0}});
    const QPainterPath tangent = buildTangentArrow({10, 0}, {1, 0});
    expectPoints(elements(tangent), {{10, 0}, {2, 3.04}, {2, -3.04}, {10, 0}});

    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    // Samples every 4 units: 48 is one, 50 lies between two.
    EXPECT_TRUE(isPointNearEdgePath(line, {48, 10}, 10));
    EXPECT_FALSE(isPointNearEdgePath(line, {50, 10}, 10));
    EXPECT_FALSE(isPointNearEdgePath(line, {48, 10.5}, 10));
    // A path of length 2 is sampled at n = 4, every half unit.
    QPainterPath shortLine;
    shortLine.moveTo(0, 0);
    shortLine.lineTo(2, 0);
    EXPECT_TRUE(isPointNearEdgePath(shortLine, {0.5, 0}, 0));
    EXPECT_FALSE(isPointNearEdgePath(shortLine, {0.7, 0}, 0.1));
    // A long path is sampled at most 201 times: every 50 units over 10,000.
    QPainterPath longLine;
    longLine.moveTo(0, 0);
    longLine.lineTo(10000, 0);
    EXPECT_TRUE(isPointNearEdgePath(longLine, {50, 0}, 0));
    EXPECT_FALSE(isPointNearEdgePath(longLine, {25, 0}, 10));
}

TEST(PathMeasureTest, ExtractAndDirection) {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    const auto contours = measurePath(path);
    ASSERT_EQ(contours.size(), 1);
    EXPECT_DOUBLE_EQ(contours[0].length(), 20);
    EXPECT_EQ(contours[0].pointAt(15), QPointF(10, 5));
    EXPECT_EQ(contours[0].directionAt(15), QPointF(0, 1));
    expectPoints(elements(contours[0].extract(5, 15)), {{5, 0}, {10, 0}, {10, 5}});
    EXPECT_TRUE(contours[0].extract(12, 12).isEmpty());
}
