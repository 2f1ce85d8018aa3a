#include "core/ink_canvas/ink_stroke_outliner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

constexpr int kCapSteps = kStrokeOutlineCapPoints + 1;  // steps on a half circle
constexpr double kMinPressure = 0.0;

struct Sample {
    QPointF p;
    double radius;
};

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

QPointF unit(QPointF v) {
    const double l = length(v);
    return l > 0 ? v / l : QPointF(1, 0);
}

// A half circle about `centre` from centre + radius x normal round to centre − radius x normal,
// bulging towards `outward`.
void appendCap(std::vector<QPointF>& out, QPointF centre, double radius, QPointF normal, QPointF outward) {
    const double a0 = std::atan2(normal.y(), normal.x());
    // Turn towards the outward direction.
    const double cross = normal.x() * outward.y() - normal.y() * outward.x();
    const double dir = cross >= 0 ? 1.0 : -1.0;
    for (int k = 1; k < kCapSteps; ++k) {
        const double a = a0 + dir * std::numbers::pi * k / kCapSteps;
        out.emplace_back(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
}

}  // namespace

std::vector<QPointF> strokeOutline(const std::vector<OutlineInputPoint>& points, const StrokeOutlineOptions& options) {
    std::vector<QPointF> out;
    if (points.empty()) return out;
    const double size = std::max(0.0, options.size);
    const double thinning = std::clamp(options.thinning, 0.0, 1.0);
    const double follow = 1.0 - std::clamp(options.streamline, 0.0, 0.95);
    const double minStep = size * std::clamp(options.smoothing, 0.0, 1.0) * 0.5;
    auto radiusFor = [&](double pressure) {
        return size / 2 * (1 - thinning * (1 - std::clamp(pressure, kMinPressure, 1.0)));
    };

    std::vector<Sample> samples;
    samples.reserve(points.size());
    QPointF smoothed(points[0].x, points[0].y);
    double pressure = options.simulatePressure ? 0.5 : points[0].pressure.value_or(0.5);
    samples.push_back({smoothed, radiusFor(pressure)});
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF input(points[i].x, points[i].y);
        const bool last = i + 1 == points.size();
        // A complete stroke ends where the pen lifted.
        const QPointF next = (last && options.complete) ? input : smoothed + (input - smoothed) * follow;
        const double step = length(next - samples.back().p);
        if (step < minStep && !(last && options.complete)) {
            smoothed = next;
            continue;
        }
        if (step <= 0) continue;
        smoothed = next;
        if (options.simulatePressure) {
            // Fast steps thin the line, slow ones thicken it, eased towards the new value.
            const double speed = size > 0 ? std::min(1.0, step / size) : 1.0;
            pressure += ((1 - speed) - pressure) * std::min(1.0, speed * 0.5 + 0.1);
        } else {
            pressure = points[i].pressure.value_or(pressure);
        }
        samples.push_back({smoothed, radiusFor(pressure)});
    }

    if (samples.size() == 1) {
        const double r = samples[0].radius;
        for (int k = 0; k < 2 * kCapSteps; ++k) {
            const double a = std::numbers::pi * k / kCapSteps;
            out.emplace_back(samples[0].p.x() + r * std::cos(a), samples[0].p.y() + r * std::sin(a));
        }
        return out;
    }

    const std::size_t n = samples.size();
    std::vector<QPointF> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = samples[i == 0 ? 0 : i - 1].p;
        const QPointF b = samples[i + 1 == n ? n - 1 : i + 1].p;
        const QPointF d = unit(b - a);
        normals[i] = QPointF(-d.y(), d.x());
    }
    out.reserve(4 * n + 2 * kCapSteps);
    for (std::size_t i = 0; i < n; ++i) out.push_back(samples[i].p + normals[i] * samples[i].radius);
    const QPointF endDir = unit(samples[n - 1].p - samples[n - 2].p);
    if (options.complete) appendCap(out, samples[n - 1].p, samples[n - 1].radius, normals[n - 1], endDir);
    for (std::size_t i = n; i-- > 0;) out.push_back(samples[i].p - normals[i] * samples[i].radius);
    const QPointF startDir = unit(samples[0].p - samples[1].p);
    appendCap(out, samples[0].p, samples[0].radius, -normals[0], startDir);
    return out;
}

}  // namespace skerrow
