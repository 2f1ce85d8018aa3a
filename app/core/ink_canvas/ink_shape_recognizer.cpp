#include "core/ink_canvas/ink_shape_recognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

constexpr int kResampleCount = 96;
constexpr double kTwoPi = 2 * std::numbers::pi;

double dist(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

}  // namespace

std::optional<InkStroke> InkShapeRecognizer::recognize(const InkStroke& stroke) {
    if (stroke.points.size() < 10) return std::nullopt;
    Points pts;
    pts.reserve(stroke.points.size());
    for (const InkPoint& p : stroke.points) pts.emplace_back(p.x, p.y);
    const Box box = bbox(pts);
    if (std::hypot(box.width, box.height) < 32) return std::nullopt;
    const double arc = arcLength(pts);
    if (!(arc > 0)) return std::nullopt;
    const double chord = dist(pts.front(), pts.back());
    const double ratio = chord / arc;

    std::optional<Points> shape;
    if (ratio > 0.6) {
        shape = tryLine(pts, arc, chord);
    } else if (ratio < 0.18) {
        shape = tryRectangle(pts, box);
        if (!shape) {
            const Points resampled = resampleClosed(pts);
            const std::vector<int> corners = findCornerIndices(resampled);
            if (corners.size() == 3) shape = tryTriangle(resampled, corners);
            else if (corners.size() >= 5 && corners.size() <= 8) shape = tryRegularPolygon(resampled, corners, box);
        }
        if (!shape) shape = tryCircle(pts, box);
        if (!shape) shape = tryEllipse(pts, box);
    }
    if (!shape) return std::nullopt;
    InkStroke out = stroke;
    std::vector<InkPoint> generated;
    generated.reserve(shape->size());
    for (const QPointF& p : *shape) generated.push_back({.x = p.x(), .y = p.y()});
    out.points = InkPointList(std::move(generated));
    return out;
}

double InkShapeRecognizer::arcLength(const Points& pts) {
    double l = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) l += dist(pts[i - 1], pts[i]);
    return l;
}

InkShapeRecognizer::Box InkShapeRecognizer::bbox(const Points& pts) {
    double l = pts[0].x(), r = l, t = pts[0].y(), b = t;
    for (const QPointF& p : pts) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return {l, t, r - l, b - t};
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryLine(const Points& pts, double arc, double chord) {
    if (!(chord > 0) || arc / chord > 1.12) return std::nullopt;
    const QPointF a = pts.front(), d = pts.back() - pts.front();
    double worst = 0;
    for (const QPointF& p : pts) worst = std::max(worst, std::abs(cross(d, p - a)) / chord);
    if (worst / chord > 0.07) return std::nullopt;
    Points out;
    for (int i = 0; i <= 24; ++i) out.push_back(a + d * (i / 24.0));
    return out;
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryRectangle(const Points& pts, const Box& box) {
    if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
    const double longer = std::max(box.width, box.height), shorter = std::min(box.width, box.height);
    if (shorter / longer < 0.25) return std::nullopt;
    const double right = box.left + box.width, bottom = box.top + box.height;
    std::size_t outliers = 0;
    for (const QPointF& p : pts) {
        const double d = std::min({std::abs(p.x() - box.left), std::abs(p.x() - right), std::abs(p.y() - box.top),
                                   std::abs(p.y() - bottom)});
        if (d > 0.08 * longer) ++outliers;
    }
    if (double(outliers) / double(pts.size()) > 0.12) return std::nullopt;
    const QPointF corners[4] = {{box.left, box.top}, {right, box.top}, {right, bottom}, {box.left, bottom}};
    int start = 0;
    for (int i = 1; i < 4; ++i)
        if (dist(corners[i], pts.front()) < dist(corners[start], pts.front())) start = i;
    const QPointF probe = pts.size() > 1 ? pts[1] : pts.back();
    const int step = dist(corners[(start + 1) % 4], probe) > dist(corners[(start + 3) % 4], probe) ? 3 : 1;
    Points out;
    for (int side = 0; side < 4; ++side) {
        const QPointF a = corners[(start + step * side) % 4], b = corners[(start + step * (side + 1)) % 4];
        for (int j = 0; j < 13; ++j) out.push_back(a + (b - a) * (j / 13.0));
    }
    out.push_back(corners[start]);
    return out;
}

InkShapeRecognizer::Points InkShapeRecognizer::resampleClosed(const Points& pts) {
    const double arc = arcLength(pts);
    if (!(arc > 0)) return pts;
    const double spacing = arc / kResampleCount;
    Points out{pts.front()};
    double next = spacing;  // arc distance of the next point
    double walked = 0;
    for (std::size_t i = 1; i < pts.size() && int(out.size()) < kResampleCount; ++i) {
        const double seg = dist(pts[i - 1], pts[i]);
        if (seg <= 0) continue;
        while (next <= walked + seg && int(out.size()) < kResampleCount) {
            out.push_back(pts[i - 1] + (pts[i] - pts[i - 1]) * ((next - walked) / seg));
            next += spacing;
        }
        walked += seg;
    }
    while (int(out.size()) < kResampleCount) out.push_back(pts.back());
    return out;
}

std::vector<int> InkShapeRecognizer::findCornerIndices(const Points& r) {
    const int n = int(r.size());
    if (n < 12) return {};
    std::vector<double> angle(std::size_t(n), 0.0);
    std::vector<int> candidates;
    for (int i = 0; i < n; ++i) {
        const QPointF a = r[std::size_t(i)] - r[std::size_t((i - 5 + n) % n)];
        const QPointF b = r[std::size_t((i + 5) % n)] - r[std::size_t(i)];
        const double la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
        if (la > 0 && lb > 0)
            angle[std::size_t(i)] = std::acos(std::clamp(QPointF::dotProduct(a, b) / (la * lb), -1.0, 1.0));
        if (angle[std::size_t(i)] >= cornerAngleThreshold) candidates.push_back(i);
    }
    if (candidates.empty()) return {};
    std::vector<int> reps;
    int rep = candidates[0], previous = candidates[0];
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        const int c = candidates[k];
        if (((c - previous) % n + n) % n <= 6) {
            if (angle[std::size_t(c)] > angle[std::size_t(rep)]) rep = c;
        } else {
            reps.push_back(rep);
            rep = c;
        }
        previous = c;
    }
    reps.push_back(rep);
    if (reps.size() >= 2 && ((reps.front() - reps.back()) % n + n) % n <= 6) {
        if (angle[std::size_t(reps.back())] > angle[std::size_t(reps.front())])
            reps.erase(reps.begin());
        else
            reps.pop_back();
    }
    std::sort(reps.begin(), reps.end());
    return reps;
}

InkShapeRecognizer::Points InkShapeRecognizer::samplePolygon(const Points& v) {
    Points out;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const QPointF a = v[k], b = v[(k + 1) % v.size()];
        for (int j = 0; j < 12; ++j) out.push_back(a + (b - a) * (j / 12.0));
    }
    out.push_back(v.front());
    return out;
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryTriangle(const Points& r,
                                                                            const std::vector<int>& corners) {
    if (corners.size() != 3) return std::nullopt;
    const Points v{r[std::size_t(corners[0])], r[std::size_t(corners[1])], r[std::size_t(corners[2])]};
    if (std::abs(cross(v[1] - v[0], v[2] - v[0])) / 2 < 200) return std::nullopt;
    return samplePolygon(v);
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryRegularPolygon(const Points& r,
                                                                                 const std::vector<int>& corners,
                                                                                 const Box& box) {
    if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
    const std::size_t n = corners.size();
    double sum = 0, shortest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < n; ++k) {
        const double side = dist(r[std::size_t(corners[k])], r[std::size_t(corners[(k + 1) % n])]);
        sum += side;
        shortest = std::min(shortest, side);
    }
    const double mean = sum / double(n);
    if (!(mean > 0) || shortest / mean < 0.55) return std::nullopt;
    const QPointF centre(box.left + box.width / 2, box.top + box.height / 2);
    double radius = 0;
    for (int c : corners) radius += dist(r[std::size_t(c)], centre);
    radius /= double(n);
    const QPointF first = r[std::size_t(corners[0])] - centre;
    const double start = std::atan2(first.y(), first.x());
    Points v;
    for (std::size_t j = 0; j < n; ++j) {
        const double a = start + double(j) * kTwoPi / double(n);
        v.push_back(centre + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return samplePolygon(v);
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryCircle(const Points& pts, const Box& box) {
    const double longer = std::max(box.width, box.height), shorter = std::min(box.width, box.height);
    if (!(longer > 0) || shorter / longer < 0.7) return std::nullopt;
    const QPointF c(box.left + box.width / 2, box.top + box.height / 2);
    double r = 0;
    for (const QPointF& p : pts) r += dist(p, c);
    r /= double(pts.size());
    if (!(r > 0)) return std::nullopt;
    double sq = 0;
    for (const QPointF& p : pts) sq += (dist(p, c) - r) * (dist(p, c) - r);
    if (std::sqrt(sq / double(pts.size())) / r > 0.18) return std::nullopt;
    const double a0 = std::atan2(pts.front().y() - c.y(), pts.front().x() - c.x());
    Points out;
    for (int i = 0; i <= 48; ++i) {
        const double a = a0 + i * kTwoPi / 48;
        out.push_back(c + QPointF(std::cos(a), std::sin(a)) * r);
    }
    return out;
}

std::optional<InkShapeRecognizer::Points> InkShapeRecognizer::tryEllipse(const Points& pts, const Box& box) {
    if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
    const double a = box.width / 2, b = box.height / 2;
    if (std::min(a, b) / std::max(a, b) < 0.28) return std::nullopt;
    const QPointF c(box.left + a, box.top + b);
    double err = 0;
    for (const QPointF& p : pts) err += std::abs(std::hypot((p.x() - c.x()) / a, (p.y() - c.y()) / b) - 1);
    if (err / double(pts.size()) > 0.18) return std::nullopt;
    const double a0 = std::atan2(pts.front().y() - c.y(), pts.front().x() - c.x());
    Points out;
    for (int i = 0; i <= 48; ++i) {
        const double t = a0 + i * kTwoPi / 48;
        out.emplace_back(c.x() + a * std::cos(t), c.y() + b * std::sin(t));
    }
    return out;
}

}  // namespace skerrow
