#include "core/layout/edge_path.h"

#include "core/layout/path_measure.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

double len(const QPointF& v) { return std::hypot(v.x(), v.y()); }
double dist2(const QPointF& a, const QPointF& b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QPointF controlOffset(const QPointF& p, ConnectionSide side, double distance) {
    return p + sideDirection(side) * distance;
}

double clampMid(double a, double b, double shift) {
    const double lo = std::min(a, b), hi = std::max(a, b), mid = (a + b) / 2;
    if (hi - lo < 56) return mid;
    return std::clamp(mid + shift, lo + 28, hi - 28);
}

EdgeCurve polyline(const QList<QPointF>& points, QPointF startTangent, QPointF endTangent) {
    QPainterPath path;
    path.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    return {path, startTangent, endTangent};
}

EdgeCurve straightPath(const QPointF& start, const QPointF& end) {
    const QPointF t = normalizedVector(end - start);
    return polyline({start, end}, t, t);
}

EdgeCurve bezierPath(const QPointF& start, ConnectionSide startSide, const QPointF& end, ConnectionSide endSide) {
    const double d = isHorizontalSide(startSide) ? std::fabs(end.x() - start.x()) : std::fabs(end.y() - start.y());
    const double control = d < 80 ? d / 2 : 40;
    const QPointF c1 = controlOffset(start, startSide, control);
    const QPointF c2 = controlOffset(end, endSide, control);
    QPainterPath path;
    path.moveTo(start);
    path.cubicTo(c1, c2, end);
    return {path, normalizedVector(c1 - start), normalizedVector(end - c2)};
}

EdgeCurve bracketPath(const QPointF& start, ConnectionSide startSide, const QPointF& end) {
    const QPointF u = sideDirection(startSide);
    const QPointF delta = end - start;
    const double p = std::fabs(delta.x() * u.x() + delta.y() * u.y());
    const double stub = std::clamp(0.3 * p, 20.0, 100.0);
    const QPointF p1 = start + u * stub;
    const QPointF bend = isHorizontalSide(startSide) ? QPointF(p1.x(), end.y()) : QPointF(end.x(), p1.y());
    return polyline({start, p1, bend, end}, u, normalizedVector(end - bend));
}

EdgeCurve orthogonalPath(const QPointF& s, ConnectionSide startSide, const QPointF& e, ConnectionSide endSide,
                         double channelOffset) {
    const bool h1 = isHorizontalSide(startSide), h2 = isHorizontalSide(endSide);
    const QPointF dirStart = sideDirection(startSide);
    const QPointF xDir(s.x() <= e.x() ? 1 : -1, 0);
    const QPointF yDir(0, s.y() <= e.y() ? 1 : -1);
    if (h1 && h2 && std::fabs(s.y() - e.y()) < 8) return polyline({s, e}, xDir, xDir);
    if (!h1 && !h2 && std::fabs(s.x() - e.x()) < 8) return polyline({s, e}, yDir, yDir);
    if (h1 && !h2) return polyline({s, QPointF(e.x(), s.y()), e}, dirStart, yDir);
    if (h2 && !h1) return polyline({s, QPointF(s.x(), e.y()), e}, dirStart, xDir);
    if (h1 && h2) {
        if (std::fabs(s.x() - e.x()) >= 56) {
            const double m = clampMid(s.x(), e.x(), channelOffset);
            return polyline({s, QPointF(m, s.y()), QPointF(m, e.y()), e}, dirStart, QPointF(e.x() >= m ? 1 : -1, 0));
        }
        return straightPath(s, e);
    }
    if (std::fabs(s.y() - e.y()) >= 56) {
        const double m = clampMid(s.y(), e.y(), channelOffset);
        return polyline({s, QPointF(s.x(), m), QPointF(e.x(), m), e}, dirStart, QPointF(0, e.y() >= m ? 1 : -1));
    }
    return straightPath(s, e);
}

QList<QPointF> simplifyOrthogonal(const QList<QPointF>& points) {
    if (points.size() < 3) return points;
    QList<QPointF> out{points.first()};
    for (int i = 1; i < points.size() - 1; ++i) {
        const QPointF& cur = points[i];
        const QPointF& last = out.last();
        const QPointF& next = points[i + 1];
        const bool vertical = std::fabs(cur.x() - last.x()) < 16 && std::fabs(next.x() - cur.x()) < 16;
        const bool horizontal = std::fabs(cur.y() - last.y()) < 16 && std::fabs(next.y() - cur.y()) < 16;
        if (!vertical && !horizontal) out.push_back(cur);
    }
    out.push_back(points.last());
    return out;
}

QPainterPath smoothSpline(const QList<QPointF>& p, const QPointF& endTangent, const QPointF& startTangent) {
    QPainterPath path;
    path.moveTo(p.first());
    if (p.size() == 2) {
        path.lineTo(p[1]);
        return path;
    }
    const int n = int(p.size());
    for (int i = 0; i <= n - 2; ++i) {
        const double d = len(p[i + 1] - p[i]);
        const QPointF before = i == 0 ? p[1] - startTangent * d : p[i - 1];
        const QPointF after = i == n - 2 ? p[i] + endTangent * d : p[i + 2];
        path.cubicTo(p[i] + (p[i + 1] - before) / 6, p[i + 1] - (after - p[i]) / 6, p[i + 1]);
    }
    return path;
}

QPointF axisDirection(double from, double to, bool horizontal) {
    const double sign = to > from ? 1 : -1;
    return horizontal ? QPointF(sign, 0) : QPointF(0, sign);
}

EdgeCurve routedPath(const QPointF& start, ConnectionSide startSide, const QPointF& end, ConnectionSide endSide,
                     const QList<QPointF>& waypoints, const QString& style) {
    QList<QPointF> points{start};
    points.append(waypoints);
    points.push_back(end);
    std::optional<QPointF> startTangent, endTangent;
    QPainterPath path;
    if (style == QLatin1String("orthogonal")) {
        points = simplifyOrthogonal(points);
        path.moveTo(points.first());
        const int last = int(points.size()) - 1;
        for (int i = 1; i <= last; ++i) {
            const QPointF prev = points[i - 1], cur = points[i];
            if (dist2(prev, cur) < 0.5) continue;
            bool horizontalFirst;
            if (i == last)
                horizontalFirst = !isHorizontalSide(endSide);
            else if (i == 1)
                horizontalFirst = isHorizontalSide(startSide);
            else
                horizontalFirst = false;
            const QPointF elbow = horizontalFirst ? QPointF(cur.x(), prev.y()) : QPointF(prev.x(), cur.y());
            path.lineTo(elbow);
            path.lineTo(cur);
            if (i == 1)
                startTangent = horizontalFirst ? axisDirection(prev.x(), cur.x(), true)
                                               : axisDirection(prev.y(), cur.y(), false);
            if (i == last)
                endTangent = horizontalFirst ? axisDirection(prev.y(), cur.y(), false)
                                             : axisDirection(prev.x(), cur.x(), true);
        }
    } else if (style == QLatin1String("straight") || style == QLatin1String("bracket")) {
        path.moveTo(points.first());
        for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    } else {
        startTangent = sideDirection(startSide);
        endTangent = -sideDirection(endSide);
        path = smoothSpline(points, *endTangent, *startTangent);
    }
    if (!startTangent) {
        QPointF p = points.size() > 1 ? points[1] : end;
        for (int i = 1; i < points.size(); ++i)
            if (dist2(points[i], start) > 0.5) {
                p = points[i];
                break;
            }
        startTangent = normalizedVector(p - start);
    }
    if (!endTangent) {
        QPointF q = points.size() > 1 ? points[points.size() - 2] : start;
        for (int i = int(points.size()) - 2; i >= 0; --i)
            if (dist2(points[i], end) > 0.5) {
                q = points[i];
                break;
            }
        endTangent = normalizedVector(end - q);
    }
    return {path, *startTangent, *endTangent};
}

}  // namespace

QPointF normalizedVector(const QPointF& v) {
    const double l = len(v);
    return l > 0.001 ? v / l : QPointF(1, 0);
}

EdgeCurve buildEdgeCurve(const QPointF& start, ConnectionSide startSide, const QPointF& end, ConnectionSide endSide,
                         const QString& style, const QList<QPointF>& waypoints, double channelOffset) {
    if (!waypoints.isEmpty()) return routedPath(start, startSide, end, endSide, waypoints, style);
    if (style == QLatin1String("straight")) return straightPath(start, end);
    if (style == QLatin1String("orthogonal")) return orthogonalPath(start, startSide, end, endSide, channelOffset);
    if (style == QLatin1String("bracket")) return bracketPath(start, startSide, end);
    return bezierPath(start, startSide, end, endSide);
}

QPainterPath buildChordArrow(const QPointF& base, const QPointF& tip, double size) {
    const QPointF u = normalizedVector(tip - base);
    const QPointF n(-u.y(), u.x());
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(base + n * (0.38 * size));
    path.lineTo(base - n * (0.38 * size));
    path.closeSubpath();
    return path;
}

QPainterPath buildTangentArrow(const QPointF& tip, const QPointF& direction) {
    const QPointF base = tip - direction * 8;
    const QPointF n(-direction.y(), direction.x());
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(base + n * 3.04);
    path.lineTo(base - n * 3.04);
    path.closeSubpath();
    return path;
}

bool isPointNearEdgePath(const QPainterPath& path, const QPointF& point, double tolerance) {
    const double tol2 = tolerance * tolerance;
    for (const PathContour& contour : measurePath(path)) {
        const double length = contour.length();
        const int n = std::clamp(int(std::ceil(length / 4)), 4, 200);
        for (int i = 0; i <= n; ++i)
            if (dist2(contour.pointAt(i * length / n), point) <= tol2) return true;
    }
    return false;
}

}  // namespace skerrow
