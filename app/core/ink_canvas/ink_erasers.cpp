#include "core/ink_canvas/ink_erasers.h"

#include "core/ink_canvas/ink_canvas_painter.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

namespace skerrow {
namespace {

QPointF at(const InkPoint& p) { return {p.x, p.y}; }

double squaredToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double q = d.x() * d.x() + d.y() * d.y();
    const double t = q > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / q, 0.0, 1.0) : 0.0;
    const QPointF c = a + d * t - p;
    return c.x() * c.x() + c.y() * c.y();
}

double orient(QPointF a, QPointF b, QPointF c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

bool segmentsCross(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

double squaredBetweenSegments(QPointF a, QPointF b, QPointF c, QPointF d) {
    if (segmentsCross(a, b, c, d)) return 0;
    return std::min({squaredToSegment(a, c, d), squaredToSegment(b, c, d), squaredToSegment(c, a, b),
                     squaredToSegment(d, a, b)});
}

bool isEraser(InkTool t) { return t == InkTool::eraserVector || t == InkTool::eraserPixel; }

double reachSquared(const InkStroke& s) {
    const double r = s.width / 2 + kInkEraserRadius;
    return r * r;
}

// Whether a point lies within reach of the eraser path (its segments, or its one point).
bool pointHitsPath(const QList<InkPoint>& path, QPointF p, double r2) {
    if (path.size() == 1) {
        const QPointF d = p - at(path[0]);
        return d.x() * d.x() + d.y() * d.y() <= r2;
    }
    for (qsizetype i = 1; i < path.size(); ++i)
        if (squaredToSegment(p, at(path[i - 1]), at(path[i])) <= r2) return true;
    return false;
}

}  // namespace

bool InkEraserHitTester::pathHitsStroke(const QList<InkPoint>& path, const InkStroke& stroke) {
    if (path.isEmpty() || stroke.points.empty()) return false;
    const double r2 = reachSquared(stroke);
    const auto& pts = stroke.points;
    if (pts.size() == 1) return pointHitsPath(path, at(pts[0]), r2);
    // Each eraser segment (or its single sample) against each stroke segment.
    const qsizetype eraserSegments = std::max<qsizetype>(1, path.size() - 1);
    for (qsizetype e = 0; e < eraserSegments; ++e) {
        const QPointF a = at(path[e]), b = at(path[std::min(e + 1, path.size() - 1)]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            if (squaredBetweenSegments(a, b, at(pts[i - 1]), at(pts[i])) <= r2) return true;
    }
    return false;
}

std::vector<qint64> InkEraserHitTester::hitStrokes(const QList<InkPoint>& path, const QList<InkStroke>& strokes) {
    std::vector<qint64> hits;
    if (path.isEmpty() || strokes.isEmpty()) return hits;
    double l = path[0].x, r = l, t = path[0].y, b = t;
    for (const InkPoint& p : path) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    const QRectF box(QPointF(l - kInkEraserRadius, t - kInkEraserRadius), QPointF(r + kInkEraserRadius, b + kInkEraserRadius));
    for (const InkStroke& s : strokes) {
        if (isEraser(s.tool) || s.points.empty()) continue;
        const QRectF sb = InkCanvasPainter::strokeBoundsOf(s).adjusted(-kInkEraserRadius, -kInkEraserRadius,
                                                                        kInkEraserRadius, kInkEraserRadius);
        const bool overlaps = sb.right() > box.left() && box.right() > sb.left() && sb.bottom() > box.top() &&
                              box.bottom() > sb.top();
        if (overlaps && pathHitsStroke(path, s) && std::find(hits.begin(), hits.end(), s.id) == hits.end())
            hits.push_back(s.id);
    }
    return hits;
}

InkStroke sweptEraserStroke(const InkStroke& eraser) {
    const auto& pts = eraser.points;
    std::vector<InkPoint> out;
    out.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            const InkPoint& a = pts[i - 1];
            const InkPoint& b = pts[i];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const int steps = std::isfinite(length) ? int(std::min(1.0e5, std::ceil(length / kInkEraserRadius))) : 1;
            for (int k = 1; k < steps; ++k) {
                InkPoint p = a;
                const double t = double(k) / steps;
                p.x = a.x + (b.x - a.x) * t;
                p.y = a.y + (b.y - a.y) * t;
                out.push_back(p);
            }
        }
        out.push_back(pts[i]);
    }
    InkStroke swept = eraser;
    swept.points = InkPointList(std::move(out));
    return swept;
}

namespace {

// Whether the eraser path comes within reach of the stroke segment a..b anywhere along it.
bool pathReachesSegment(const QList<InkPoint>& path, QPointF a, QPointF b, double r2) {
    if (path.size() == 1) return squaredToSegment(at(path[0]), a, b) <= r2;
    for (qsizetype i = 1; i < path.size(); ++i)
        if (squaredBetweenSegments(at(path[i - 1]), at(path[i]), a, b) <= r2) return true;
    return false;
}

template <typename T>
InkOptional<T> lerpOptional(InkOptional<T> a, InkOptional<T> b, double t) {
    if (!a.has_value() || !b.has_value()) return a;
    return T(double(*a) + (double(*b) - double(*a)) * t);
}

InkPoint lerpPoint(const InkPoint& a, const InkPoint& b, double t) {
    InkPoint p = a;
    p.x = a.x + (b.x - a.x) * t;
    p.y = a.y + (b.y - a.y) * t;
    p.pressure = lerpOptional(a.pressure, b.pressure, t);
    p.tilt = lerpOptional(a.tilt, b.tilt, t);
    p.timestamp = lerpOptional(a.timestamp, b.timestamp, t);
    return p;
}

// Longest run of interpolated points one stroke segment may get; beyond it the cut is coarser.
constexpr int kMaxCutSteps = 4096;

}  // namespace

QList<InkStroke> InkStrokeSplitter::split(const QList<InkPoint>& path, const std::function<qint64()>& nextId,
                                          const InkStroke& stroke) {
    if (stroke.points.empty()) return {};
    if (path.isEmpty()) return {stroke};
    const double r2 = reachSquared(stroke);
    const double reach = std::sqrt(r2);
    const auto& pts = stroke.points;
    // Each stroke point with whether it is erased. A segment the eraser reaches that is longer
    // than the reach, or whose two ends both lie out of reach (a swipe between two far-apart
    // samples), gets points in between, so the cut falls where the eraser passed.
    std::vector<InkPoint> points;
    std::vector<bool> erased, added;
    points.reserve(pts.size());
    erased.reserve(pts.size());
    added.reserve(pts.size());
    std::size_t erasedCount = 0;
    bool previousErased = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const bool here = pointHitsPath(path, at(pts[i]), r2);
        if (i > 0) {
            const QPointF a = at(pts[i - 1]), b = at(pts[i]);
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (std::isfinite(length) && (length > reach || (!previousErased && !here)) &&
                pathReachesSegment(path, a, b, r2)) {
                const int steps = int(std::clamp(std::ceil(length / (reach / 4)), 2.0, double(kMaxCutSteps)));
                for (int k = 1; k < steps; ++k) {
                    const InkPoint p = lerpPoint(pts[i - 1], pts[i], double(k) / steps);
                    const bool hit = pointHitsPath(path, at(p), r2);
                    points.push_back(p);
                    erased.push_back(hit);
                    added.push_back(true);
                    erasedCount += hit;
                }
            }
        }
        points.push_back(pts[i]);
        erased.push_back(here);
        added.push_back(false);
        erasedCount += here;
        previousErased = here;
    }
    if (erasedCount == 0) return {stroke};
    if (erasedCount == points.size()) return {};
    QList<InkStroke> pieces;
    std::vector<InkPoint> run;
    auto close = [&] {
        if (run.size() >= 2) {
            InkStroke piece = stroke;
            piece.id = nextId();
            piece.points = InkPointList(std::move(run));
            pieces.append(std::move(piece));
        }
        run.clear();
    };
    // An added point survives only as a cut's end: elsewhere it would change how the piece is drawn.
    const auto cutEnd = [&](std::size_t i) {
        return !added[i] || (i > 0 && erased[i - 1]) || (i + 1 < points.size() && erased[i + 1]);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (erased[i])
            close();
        else if (cutEnd(i))
            run.push_back(points[i]);
    }
    close();
    return pieces;
}

}  // namespace skerrow
