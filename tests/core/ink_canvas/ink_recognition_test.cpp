#include "core/ink_canvas/ink_fill_region.h"
#include "core/ink_canvas/ink_shape_recognizer.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace skerrow {
namespace {

constexpr double kPi = std::numbers::pi;

InkStroke strokeOf(std::vector<QPointF> pts, double width = 3) {
    std::vector<InkPoint> points;
    for (const QPointF& p : pts) points.push_back({.x = p.x(), .y = p.y(), .pressure = 0.5});
    return InkStroke{.id = 42, .layerId = 3, .tool = InkTool::marker, .color = 0xFF00FF00u, .width = width,
                     .points = InkPointList(std::move(points)), .textured = true};
}

std::vector<QPointF> polyline(std::vector<QPointF> corners, int perSide) {
    std::vector<QPointF> out;
    for (std::size_t k = 0; k + 1 < corners.size(); ++k)
        for (int j = 0; j < perSide; ++j) out.push_back(corners[k] + (corners[k + 1] - corners[k]) * (double(j) / perSide));
    out.push_back(corners.back());
    return out;
}

std::vector<QPointF> circle(QPointF c, double rx, double ry, int n, double from = 0, double sweep = 2 * kPi) {
    std::vector<QPointF> out;
    for (int i = 0; i <= n; ++i) {
        const double a = from + sweep * i / n;
        out.emplace_back(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
    }
    return out;
}

std::vector<QPointF> regular(int sides, QPointF c, double r, int perSide) {
    std::vector<QPointF> corners;
    for (int k = 0; k <= sides; ++k) {
        const double a = -kPi / 2 + 2 * kPi * k / sides;
        corners.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return polyline(corners, perSide);
}

std::size_t snappedSize(const std::vector<QPointF>& pts) {
    const auto r = InkShapeRecognizer::recognize(strokeOf(pts));
    return r ? r->points.size() : 0;
}

TEST(InkShapeRecognizerTest, ShapesByPointCount) {
    struct Case {
        const char* name;
        std::vector<QPointF> pts;
        std::size_t points;  // 0: not snapped
    };
    const Case cases[] = {
        {"line", polyline({{0, 0}, {100, 3}}, 20), 25},
        {"nine points", polyline({{0, 0}, {100, 0}}, 8), 0},
        {"tiny box", polyline({{0, 0}, {20, 20}}, 20), 0},
        {"curved open", circle({100, 100}, 50, 50, 40, 0, kPi), 0},
        {"bulging line", circle({100, 100}, 200, 20, 40, 0.2, 0.4), 0},
        {"rectangle", polyline({{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 2}}, 15), 53},
        {"triangle", polyline({{100, 0}, {200, 170}, {0, 170}, {98, 4}}, 20), 37},
        {"pentagon", regular(5, {200, 200}, 100, 12), 61},
        {"hexagon", regular(6, {200, 200}, 100, 10), 73},
        {"circle", circle({200, 200}, 80, 80, 60), 49},
        {"ellipse", circle({200, 200}, 120, 70, 60), 49},
        {"flat ellipse taken as a rectangle", circle({200, 200}, 150, 60, 60), 53},
    };
    for (const auto& c : cases) EXPECT_EQ(snappedSize(c.pts), c.points) << c.name;
}

TEST(InkShapeRecognizerTest, RectangleStartsAtTheNearestCornerAndFollowsTheDrawing) {
    // Drawn from near the bottom-right corner, upwards first.
    const auto r = InkShapeRecognizer::recognize(
        strokeOf(polyline({{198, 98}, {200, 0}, {0, 0}, {0, 100}, {196, 100}}, 15)));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->points.size(), 53u);
    auto at = [&](std::size_t i) { return QPointF(r->points[i].x, r->points[i].y); };
    EXPECT_EQ(at(0), QPointF(200, 100));
    EXPECT_EQ(at(13), QPointF(200, 0));
    EXPECT_EQ(at(26), QPointF(0, 0));
    EXPECT_EQ(at(39), QPointF(0, 100));
    EXPECT_EQ(at(52), QPointF(200, 100));
    // The stroke keeps its identity; generated points carry x and y only.
    EXPECT_EQ(r->id, 42);
    EXPECT_EQ(r->layerId, 3);
    EXPECT_EQ(r->tool, InkTool::marker);
    EXPECT_TRUE(r->textured);
    EXPECT_FALSE(r->points[5].pressure.has_value());
}

TEST(InkShapeRecognizerTest, RotatedSquareIsNotARectangle) {
    const auto r = InkShapeRecognizer::recognize(strokeOf(polyline({{100, 0}, {200, 100}, {100, 200}, {0, 100}, {99, 1}}, 20)));
    // Four corners skip the polygon tests; the circle or ellipse may take it, never the rectangle's 53 points.
    if (r) {
        EXPECT_EQ(r->points.size(), 49u);
    }
}

TEST(InkShapeRecognizerTest, SmallTriangleAndUnevenPentagon) {
    EXPECT_NE(snappedSize(polyline({{0, 0}, {30, 6}, {0, 12}, {0, 1}}, 20)), 37u);
    auto pentagon = regular(5, {200, 200}, 100, 12);
    // Pull one corner towards its neighbour: one side much shorter than the mean.
    std::vector<QPointF> corners;
    for (int k = 0; k <= 5; ++k) {
        const double a = -kPi / 2 + 2 * kPi * (k == 1 ? 0.5 : k) / 5;
        corners.emplace_back(200 + 100 * std::cos(a), 200 + 100 * std::sin(a));
    }
    EXPECT_NE(snappedSize(polyline(corners, 12)), 61u);
}

// ---- fill regions

InkStroke ring(QPointF c, double r, double gap = 0, double width = 3) {
    return strokeOf(circle(c, r, r, 200, gap / 2, 2 * kPi - gap), width);
}

TEST(FillRegionTest, Statuses) {
    InkStroke eraser = ring({100, 100}, 50);
    eraser.tool = InkTool::eraserPixel;
    struct Case {
        const char* name;
        QList<InkStroke> strokes;
        QPointF tap;
        FillDetectionStatus status;
    };
    const Case cases[] = {
        {"nothing", {}, {0, 0}, FillDetectionStatus::noStrokes},
        {"erasers only", {eraser}, {100, 100}, FillDetectionStatus::noStrokes},
        {"inside", {ring({100, 100}, 50)}, {100, 100}, FillDetectionStatus::success},
        {"gap", {ring({100, 100}, 50, 0.3)}, {100, 100}, FillDetectionStatus::openRegion},
        {"on ink", {ring({100, 100}, 50)}, {150, 100}, FillDetectionStatus::tapOnBarrier},
        {"outside", {ring({100, 100}, 50)}, {10, 10}, FillDetectionStatus::openRegion},
        {"huge", {ring({0, 0}, 2000)}, {0, 0}, FillDetectionStatus::tooLarge},
        {"damaged points", {strokeOf({{qQNaN(), 0}, {1, 1}})}, {0, 0}, FillDetectionStatus::noStrokes},
    };
    for (const auto& c : cases) {
        const auto r = detectFillRegion(c.strokes, c.tap);
        EXPECT_EQ(fillDetectionStatusName(r.status), fillDetectionStatusName(c.status)) << c.name;
        EXPECT_EQ(r.polygon.isEmpty(), c.status != FillDetectionStatus::success) << c.name;
    }
}

TEST(FillRegionTest, PolygonFollowsTheInnerEdgeWithoutHoles) {
    // A ring of radius 50 and width 3: the disc radius is 2.25, so the fill ends about 47.5 from the centre.
    const auto r = detectFillRegion({ring({100, 100}, 50), ring({100, 100}, 10)}, {100, 70});
    ASSERT_EQ(r.status, FillDetectionStatus::success);
    ASSERT_GE(r.polygon.size(), 12);
    for (const QPointF& p : r.polygon) {
        const double d = std::hypot(p.x() - 100, p.y() - 100);
        EXPECT_GT(d, 45.0);
        EXPECT_LT(d, 48.5);
    }
    QPainterPath path;
    path.addPolygon(QPolygonF(r.polygon));
    EXPECT_TRUE(path.contains(QPointF(100, 100)));  // the inner ring makes no hole
}

// Four smoothing passes around the whole ring, then one simplification: the plain form that
// the streamed outline must reproduce on ordinary regions.
QList<QPointF> wholeRingOutline(std::vector<QPointF> pts) {
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<QPointF> next;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const QPointF a = pts[k], b = pts[(k + 1) % pts.size()];
            next.push_back(a * 0.75 + b * 0.25);
            next.push_back(a * 0.25 + b * 0.75);
        }
        pts = std::move(next);
    }
    auto distance = [](QPointF p, QPointF a, QPointF b) {
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        return len == 0 ? std::hypot(p.x() - a.x(), p.y() - a.y())
                        : std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / len;
    };
    std::vector<bool> keep(pts.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, pts.size() - 1}};
    while (!ranges.empty()) {
        const auto [s, e] = ranges.back();
        ranges.pop_back();
        double best = -1;
        std::size_t at = s;
        for (std::size_t i = s + 1; i < e; ++i)
            if (const double d = distance(pts[i], pts[s], pts[e]); d > best) best = d, at = i;
        if (at > s && best > 1.5) {
            keep[at] = true;
            ranges.emplace_back(s, at);
            ranges.emplace_back(at, e);
        }
    }
    QList<QPointF> out;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (keep[i]) out.append(pts[i]);
    return out;
}

// A staircase outline on the lattice: many short runs and corners, like a traced region.
std::vector<QPointF> staircase(int steps) {
    std::vector<QPointF> ring;
    int x = 0, y = 0;
    for (int k = 0; k < steps; ++k) {
        for (int i = 0; i < 1 + k % 3; ++i) ring.emplace_back(x++, y);
        for (int i = 0; i < 1 + k % 2; ++i) ring.emplace_back(x, y++);
    }
    for (; y > 0; --y) ring.emplace_back(x, y);
    for (; x > 0; --x) ring.emplace_back(x, 0);
    return ring;
}

TEST(FillRegionTest, StreamedOutlineEqualsWholeRingSmoothing) {
    for (const std::vector<QPointF>& ring : {staircase(1), staircase(40), staircase(400)})
        EXPECT_EQ(smoothFillOutline(ring), wholeRingOutline(ring)) << ring.size();
    const std::vector<QPointF> tiny{{0, 0}, {1, 0}};
    EXPECT_EQ(smoothFillOutline(tiny), QList<QPointF>(tiny.begin(), tiny.end()));
}

TEST(FillRegionTest, ChunkedOutlineStaysWithinTheTolerance) {
    const std::vector<QPointF> ring = staircase(400);
    const QList<QPointF> whole = wholeRingOutline(ring);
    auto toSegment = [](QPointF p, QPointF a, QPointF b) {
        const QPointF d = b - a;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        const double t = len2 == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0);
        const QPointF q = a + d * t;
        return std::hypot(p.x() - q.x(), p.y() - q.y());
    };
    for (std::size_t chunk : {std::size_t(16), std::size_t(100), std::size_t(4096)}) {
        const QList<QPointF> chunked = smoothFillOutline(ring, chunk);
        EXPECT_EQ(chunked.front(), whole.front()) << chunk;
        EXPECT_EQ(chunked.back(), whole.back()) << chunk;
        // Chunk borders are kept as extra corners; every point of the whole-ring outline
        // still lies within the tolerance of the chunked one.
        for (const QPointF& p : whole) {
            double best = 1e9;
            for (qsizetype k = 0; k + 1 < chunked.size(); ++k) best = std::min(best, toSegment(p, chunked[k], chunked[k + 1]));
            ASSERT_LE(best, 1.5 + 1e-9) << chunk;
        }
    }
}

TEST(FillRegionTest, MazeRegionIsFilledInBoundedSteps) {
    // A serpentine corridor: a box split by 60 walls that leave a gap at alternate ends.
    // Its outline runs to about 170,000 lattice steps, more than two smoothing chunks.
    QList<InkStroke> maze{strokeOf({{0, 0}, {610, 0}, {610, 1400}, {0, 1400}, {0, 0}})};
    for (int k = 1; k <= 60; ++k) {
        const double x = k * 10.0;
        maze.append(k % 2 ? strokeOf({{x, 0}, {x, 1380}}) : strokeOf({{x, 20}, {x, 1400}}));
    }
    const auto r = detectFillRegion(maze, {5, 700});
    ASSERT_EQ(r.status, FillDetectionStatus::success);
    // The corridor folds 61 times: a polygon that follows it keeps at least its turns.
    EXPECT_GT(r.polygon.size(), 4 * 61);
    EXPECT_LT(r.polygon.size(), 200'000);
    for (const QPointF& p : r.polygon) {
        ASSERT_GT(p.x(), 0);
        ASSERT_LT(p.x(), 610);
        ASSERT_GT(p.y(), 0);
        ASSERT_LT(p.y(), 1400);
    }
    QPainterPath path;
    path.addPolygon(QPolygonF(r.polygon));
    EXPECT_TRUE(path.contains(QPointF(605, 700)));    // the far end of the corridor
    EXPECT_FALSE(path.contains(QPointF(10, 700)));    // on a wall
}

}  // namespace
}  // namespace skerrow
