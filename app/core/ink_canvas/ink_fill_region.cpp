#include "core/ink_canvas/ink_fill_region.h"

#include "core/ink_canvas/ink_canvas_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace skerrow {
namespace {

constexpr std::uint8_t kEmpty = 0;
constexpr std::uint8_t kBarrier = 1;
constexpr std::uint8_t kFilled = 2;
constexpr double kMargin = 24;
constexpr int kMaxBoundarySteps = 4'000'000;

struct Grid {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> cells;
    std::uint8_t at(int x, int y) const { return cells[std::size_t(x) + std::size_t(w) * std::size_t(y)]; }
    bool filled(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && at(x, y) == kFilled; }
};

void stamp(Grid& g, double cx, double cy, double r) {
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;  // a damaged point stamps nothing
    const int x0 = std::clamp(int(std::floor(cx - r)), 0, g.w - 1), x1 = std::clamp(int(std::ceil(cx + r)), 0, g.w - 1);
    const int y0 = std::clamp(int(std::floor(cy - r)), 0, g.h - 1), y1 = std::clamp(int(std::ceil(cy + r)), 0, g.h - 1);
    for (int i = y0; i <= y1; ++i)
        for (int j = x0; j <= x1; ++j) {
            const double dx = j + 0.5 - cx, dy = i + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) g.cells[std::size_t(j) + std::size_t(g.w) * std::size_t(i)] = kBarrier;
        }
}

void rasterizeStroke(Grid& g, const InkStroke& s, double ox, double oy) {
    const double r = std::max(1.0, s.width * 0.5 + 0.75);
    const double step = std::max(0.5, 0.75 * r);
    const auto& pts = s.points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double x = pts[i].x - ox, y = pts[i].y - oy;
        stamp(g, x, y, r);
        if (i + 1 == pts.size()) break;
        const double nx = pts[i + 1].x - ox, ny = pts[i + 1].y - oy;
        const double d = std::hypot(nx - x, ny - y);
        if (!std::isfinite(d)) continue;
        const auto n = static_cast<long long>(std::ceil(d / step));
        for (long long k = 1; k < n; ++k) {
            const double t = double(k) / double(n);
            stamp(g, x + (nx - x) * t, y + (ny - y) * t, r);
        }
    }
}

// 4-connected fill with an explicit stack. A cell is marked when it is pushed, so every cell
// enters the stack at most once: the stack never outgrows the grid (4 bytes a cell).
bool floodFill(Grid& g, int x, int y) {
    bool touchedBorder = false;
    std::vector<std::uint32_t> stack;
    stack.reserve(1024);
    auto push = [&](int cx, int cy) {
        auto& cell = g.cells[std::size_t(cx) + std::size_t(g.w) * std::size_t(cy)];
        if (cell != kEmpty) return;
        cell = kFilled;
        stack.push_back(std::uint32_t(cx) + std::uint32_t(g.w) * std::uint32_t(cy));
    };
    push(x, y);
    while (!stack.empty()) {
        const std::uint32_t idx = stack.back();
        stack.pop_back();
        const int cx = int(idx % std::uint32_t(g.w)), cy = int(idx / std::uint32_t(g.w));
        if (cx == 0 || cy == 0 || cx == g.w - 1 || cy == g.h - 1) touchedBorder = true;
        if (cx > 0) push(cx - 1, cy);
        if (cx + 1 < g.w) push(cx + 1, cy);
        if (cy > 0) push(cx, cy - 1);
        if (cy + 1 < g.h) push(cx, cy + 1);
    }
    return touchedBorder;
}

// The outer outline of the filled cells, walked on cell corners with the region on the right.
std::vector<QPointF> extractBoundary(const Grid& g) {
    int sx = -1, sy = -1;
    for (int y = 0; y < g.h && sx < 0; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.at(x, y) == kFilled) {
                sx = x;
                sy = y;
                break;
            }
    std::vector<QPointF> out;
    if (sx < 0) return out;
    auto valid = [&](int x, int y, int d) {
        switch (d) {
        case 0: return g.filled(x, y) && !g.filled(x, y - 1);
        case 1: return g.filled(x - 1, y) && !g.filled(x, y);
        case 2: return g.filled(x - 1, y - 1) && !g.filled(x - 1, y);
        default: return g.filled(x, y - 1) && !g.filled(x - 1, y - 1);
        }
    };
    static constexpr int kDx[4] = {1, 0, -1, 0};
    static constexpr int kDy[4] = {0, 1, 0, -1};
    int x = sx, y = sy, d = 0;
    out.emplace_back(x, y);
    for (int steps = 0; steps < kMaxBoundarySteps; ++steps) {
        x += kDx[d];
        y += kDy[d];
        out.emplace_back(x, y);
        if (x == sx && y == sy) break;
        int next = -1;
        for (int turn : {3, 0, 1, 2})
            if (valid(x, y, (d + turn) % 4)) {
                next = (d + turn) % 4;
                break;
            }
        if (next < 0) break;
        d = next;
    }
    return out;
}

// One Chaikin pass over an open run: every point and its successor become the points at a
// quarter and three quarters between them.
void chaikinPass(const std::vector<QPointF>& in, std::vector<QPointF>& out) {
    out.clear();
    for (std::size_t k = 0; k + 1 < in.size(); ++k) {
        const QPointF a = in[k], b = in[k + 1];
        out.push_back(a * 0.75 + b * 0.25);
        out.push_back(a * 0.25 + b * 0.75);
    }
}

double perpendicularDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / len;
}

// Appends the points of pts that Douglas-Peucker retains, the first and the last included.
void douglasPeucker(const std::vector<QPointF>& pts, double tolerance, QList<QPointF>& out) {
    if (pts.size() < 3) {
        for (const QPointF& p : pts) out.append(p);
        return;
    }
    std::vector<bool> keep(pts.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, pts.size() - 1}};
    while (!ranges.empty()) {
        const auto [s, e] = ranges.back();
        ranges.pop_back();
        double best = -1;
        std::size_t at = s;
        for (std::size_t i = s + 1; i < e; ++i) {
            const double d = perpendicularDistance(pts[i], pts[s], pts[e]);
            if (d > best) {
                best = d;
                at = i;
            }
        }
        if (at > s && best > tolerance) {
            keep[at] = true;
            ranges.emplace_back(s, at);
            ranges.emplace_back(at, e);
        }
    }
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (keep[i]) out.append(pts[i]);
}

}  // namespace

QList<QPointF> smoothFillOutline(const std::vector<QPointF>& ring, std::size_t chunkPoints) {
    constexpr double kTolerance = 1.5;
    QList<QPointF> out;
    const std::size_t n = ring.size();
    if (n < 3) {
        std::vector<QPointF> copy(ring);
        douglasPeucker(copy, kTolerance, out);
        return out;
    }
    chunkPoints = std::max<std::size_t>(chunkPoints, 16);
    // The 16 smoothed points that follow ring point q depend only on ring points q .. q + 4
    // (around the ring), so the smoothing runs over blocks of the ring with a four-point tail,
    // each pass open, and gives exactly the points of four passes over the whole closed ring.
    const std::size_t block = std::max<std::size_t>(1, chunkPoints / 16);
    std::vector<QPointF> a, b, chunk;
    chunk.reserve(chunkPoints + 1);
    for (std::size_t start = 0; start < n; start += block) {
        const std::size_t count = std::min(block, n - start);
        a.clear();
        for (std::size_t t = 0; t < count + 4; ++t) a.push_back(ring[(start + t) % n]);
        for (int pass = 0; pass < 4; ++pass) {
            chaikinPass(a, b);
            std::swap(a, b);
        }
        // Douglas-Peucker runs per chunk of smoothed points, neighbouring chunks sharing an end
        // point, so memory stays bounded on a maze-like outline; an outline that fits one chunk
        // is simplified as a whole.
        for (std::size_t k = 0; k < count * 16; ++k) {
            chunk.push_back(a[k]);
            if (chunk.size() == chunkPoints + 1) {
                douglasPeucker(chunk, kTolerance, out);
                out.removeLast();
                chunk.erase(chunk.begin(), chunk.end() - 1);
            }
        }
    }
    douglasPeucker(chunk, kTolerance, out);
    return out;
}

namespace {

// A stroke with a coordinate that is not a number is damage: it bounds nothing.
bool isFinite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

}  // namespace

QString fillDetectionStatusName(FillDetectionStatus status) {
    switch (status) {
    case FillDetectionStatus::success: return QStringLiteral("FillDetectionStatus.success");
    case FillDetectionStatus::noStrokes: return QStringLiteral("FillDetectionStatus.noStrokes");
    case FillDetectionStatus::tapOnBarrier: return QStringLiteral("FillDetectionStatus.tapOnBarrier");
    case FillDetectionStatus::openRegion: return QStringLiteral("FillDetectionStatus.openRegion");
    case FillDetectionStatus::tooLarge: return QStringLiteral("FillDetectionStatus.tooLarge");
    }
    return {};
}

FillDetectionResult detectFillRegion(const QList<InkStroke>& strokes, QPointF tap) {
    QList<InkStroke> barriers;
    for (const InkStroke& s : strokes)
        if (s.tool != InkTool::eraserVector && s.tool != InkTool::eraserPixel && !s.points.empty() &&
            isFinite(InkCanvasPainter::strokeBoundsOf(s)))
            barriers.append(s);
    if (barriers.isEmpty()) return {FillDetectionStatus::noStrokes, {}};
    QRectF bounds(tap, tap);
    for (const InkStroke& s : barriers) bounds = bounds.united(InkCanvasPainter::strokeBoundsOf(s));
    const double ox = bounds.left() - kMargin, oy = bounds.top() - kMargin;
    const double wd = std::max(8.0, std::ceil(bounds.right() + kMargin - ox));
    const double hd = std::max(8.0, std::ceil(bounds.bottom() + kMargin - oy));
    // Also refuses sizes that are not finite (damaged points).
    if (!(wd * hd <= double(kMaxFillCells))) return {FillDetectionStatus::tooLarge, {}};
    Grid g{int(wd), int(hd), std::vector<std::uint8_t>(std::size_t(wd * hd), kEmpty)};
    for (const InkStroke& s : barriers) rasterizeStroke(g, s, ox, oy);
    const double tx = std::floor(tap.x() - ox), ty = std::floor(tap.y() - oy);
    if (!(tx >= 0 && ty >= 0 && tx < g.w && ty < g.h)) return {FillDetectionStatus::openRegion, {}};
    if (g.at(int(tx), int(ty)) == kBarrier) return {FillDetectionStatus::tapOnBarrier, {}};
    if (floodFill(g, int(tx), int(ty))) return {FillDetectionStatus::openRegion, {}};
    std::vector<QPointF> boundary = extractBoundary(g);
    if (boundary.size() < 3) return {FillDetectionStatus::openRegion, {}};
    for (QPointF& p : boundary) p += QPointF(ox, oy);
    return {FillDetectionStatus::success, smoothFillOutline(boundary)};
}

}  // namespace skerrow
