#include "core/layout/edge_bundling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skerrow {

namespace {

double norm(const QPointF& v) { return std::hypot(v.x(), v.y()); }
double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }
int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

struct Pair {
    int index;
    double compatibility;
};

}  // namespace

namespace bundling {

QList<QPointF> resample(const QList<QPointF>& polyline, int n) {
    if (polyline.size() < 2) return polyline;
    std::vector<double> cumulative(polyline.size(), 0.0);
    for (int i = 1; i < polyline.size(); ++i) cumulative[i] = cumulative[i - 1] + norm(polyline[i] - polyline[i - 1]);
    const double total = cumulative.back();
    QList<QPointF> out;
    out.reserve(n + 2);
    out.push_back(polyline.first());
    if (total < 1e-9) {
        for (int j = 0; j < n; ++j) out.push_back(polyline.first());
        out.push_back(polyline.last());
        return out;
    }
    int seg = 1;
    const int last = int(polyline.size()) - 1;
    for (int j = 1; j <= n; ++j) {
        const double want = j * total / (n + 1);
        while (seg < last && cumulative[seg] < want) ++seg;
        const double segLen = cumulative[seg] - cumulative[seg - 1];
        const double t = segLen < 1e-9 ? 0.0 : (want - cumulative[seg - 1]) / segLen;
        out.push_back(polyline[seg - 1] + (polyline[seg] - polyline[seg - 1]) * t);
    }
    out.push_back(polyline.last());
    return out;
}

double visibility(const QPointF& p0, const QPointF& p1, const QPointF& q0, const QPointF& q1) {
    const QPointF v = p1 - p0;
    const double v2 = dot(v, v);
    if (v2 < 1e-9) return 0;
    const double t0 = dot(q0 - p0, v) / v2, t1 = dot(q1 - p0, v) / v2;
    const double lo = std::max(0.0, std::min(t0, t1)), hi = std::min(1.0, std::max(t0, t1));
    if (!(hi > lo)) return 0;
    const QPointF i0 = p0 + v * lo, i1 = p0 + v * hi;
    const double span = norm(i1 - i0);
    if (span < 1e-9) return 0;
    const double d = norm((i0 + i1) / 2 - (q0 + q1) / 2);
    return std::max(0.0, 1 - 2 * d / span);
}

}  // namespace bundling

QHash<QString, QList<QPointF>> bundleEdges(const QList<BundledEdgeInput>& edges) {
    QHash<QString, QList<QPointF>> out;
    if (edges.isEmpty()) return out;
    if (edges.size() > 800) {
        for (const auto& e : edges) out.insert(e.id, {e.start, e.end});
        return out;
    }
    int cycles = 6, iterations = 60;
    if (edges.size() > 300) {
        const double t = std::clamp((double(edges.size()) - 300) / 500, 0.0, 1.0);
        cycles = std::clamp(roundHalfUp(6 - 3 * t), 3, 6);
        iterations = std::clamp(roundHalfUp(60 * (1 - 0.6 * t)), 15, 60);
    }
    std::vector<int> working;
    for (int i = 0; i < edges.size(); ++i) {
        if (norm(edges[i].end - edges[i].start) < 0.001)
            out.insert(edges[i].id, {edges[i].start, edges[i].end});
        else
            working.push_back(i);
    }
    if (working.empty()) return out;
    const int w = int(working.size());
    std::vector<QPointF> start(w), end(w), dir(w), mid(w);
    std::vector<double> length(w);
    for (int k = 0; k < w; ++k) {
        start[k] = edges[working[k]].start;
        end[k] = edges[working[k]].end;
        dir[k] = end[k] - start[k];
        length[k] = norm(dir[k]);
        mid[k] = (start[k] + end[k]) / 2;
    }
    std::vector<std::vector<Pair>> partners(w);
    for (int i = 0; i < w; ++i)
        for (int j = i + 1; j < w; ++j) {
            const double li = length[i], lj = length[j], lavg = (li + lj) / 2;
            const double angle = std::fabs(dot(dir[i], dir[j])) / (li * lj);
            if (angle == 0) continue;
            const double scale = 2 / (lavg / std::min(li, lj) + std::max(li, lj) / lavg);
            const double position = lavg / (lavg + norm(mid[i] - mid[j]));
            const double c0 = angle * scale * position;
            if (c0 < 0.05) continue;  // visibility is at most 1
            const double vis = std::min(bundling::visibility(start[i], end[i], start[j], end[j]),
                                        bundling::visibility(start[j], end[j], start[i], end[i]));
            const double c = c0 * vis;
            if (c >= 0.05) {
                partners[i].push_back({j, c});
                partners[j].push_back({i, c});
            }
        }

    std::vector<QList<QPointF>> lines(w);
    for (int k = 0; k < w; ++k) lines[k] = {start[k], end[k]};
    int p = 1;
    double step = 0.04;
    std::vector<QList<QPointF>> next(w);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int k = 0; k < w; ++k) lines[k] = bundling::resample(lines[k], p);
        for (int it = 0; it < iterations; ++it) {
            for (int k = 0; k < w; ++k) {
                const QList<QPointF>& line = lines[k];
                QList<QPointF>& fresh = next[k];
                fresh = line;
                const double springK = 0.1 / (length[k] * (p + 1));
                for (int q = 1; q <= p; ++q) {
                    const QPointF x = line[q];
                    QPointF force = (line[q - 1] + line[q + 1] - 2 * x) * springK;
                    for (const Pair& pr : partners[k]) {
                        const QPointF d = lines[pr.index][q] - x;
                        const double dl = norm(d);
                        if (dl > 1e-6) force += d / dl * pr.compatibility;
                    }
                    fresh[q] = x + force * step;
                }
            }
            std::swap(lines, next);
        }
        iterations = std::max(15, iterations * 2 / 3);
        p *= 2;
        step /= 2;
    }
    for (int k = 0; k < w; ++k) out.insert(edges[working[k]].id, lines[k]);
    return out;
}

}  // namespace skerrow
