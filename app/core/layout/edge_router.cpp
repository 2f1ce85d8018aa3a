#include "core/layout/edge_router.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace skerrow {

namespace {

bool containsHalfOpen(const QRectF& r, const QPointF& p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

double cross(const QPointF& u, const QPointF& v) { return u.x() * v.y() - u.y() * v.x(); }

QRectF grown(const QRectF& r, double m) { return r.adjusted(-m, -m, m, m); }

// The grid cell (column or row) a coordinate offset falls in, held to the grid; the
// clamp happens before the conversion, as a far or non-finite offset has no int.
int cellIndex(double offset, int count) {
    if (!(offset > 0)) return 0;  // NaN included
    return offset < count - 1 ? int(offset) : count - 1;
}

struct QueueEntry {
    double priority;
    quint64 seq;
    int cell;
    bool operator>(const QueueEntry& o) const {
        return priority != o.priority ? priority > o.priority : seq > o.seq;
    }
};

}  // namespace

bool segmentsIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4) {
    const double d1 = cross(p4 - p3, p1 - p3), d2 = cross(p4 - p3, p2 - p3);
    const double d3 = cross(p2 - p1, p3 - p1), d4 = cross(p2 - p1, p4 - p1);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool segmentIntersectsRect(const QPointF& a, const QPointF& b, const QRectF& r) {
    if (std::max(a.x(), b.x()) < r.left() || std::min(a.x(), b.x()) > r.right() ||
        std::max(a.y(), b.y()) < r.top() || std::min(a.y(), b.y()) > r.bottom())
        return false;
    if (containsHalfOpen(r, a) || containsHalfOpen(r, b)) return true;
    const QPointF tl = r.topLeft(), tr = r.topRight(), br = r.bottomRight(), bl = r.bottomLeft();
    return segmentsIntersect(a, b, tl, tr) || segmentsIntersect(a, b, tr, br) || segmentsIntersect(a, b, br, bl) ||
           segmentsIntersect(a, b, bl, tl);
}

bool segmentHitsAny(const QPointF& a, const QPointF& b, const QList<QRectF>& rects) {
    for (const QRectF& r : rects)
        if (segmentIntersectsRect(a, b, r)) return true;
    return false;
}

bool polylineHitsAnyRect(const QList<QPointF>& points, const QList<QRectF>& rects) {
    if (points.size() < 2 || rects.isEmpty()) return false;
    for (int i = 1; i < points.size(); ++i)
        if (segmentHitsAny(points[i - 1], points[i], rects)) return true;
    return false;
}

EdgeRouter::GridShape EdgeRouter::gridFor(double width, double height) const {
    const double s = std::max(std::max(width, height) / options_.maxGridCells, options_.minCellSize);
    const int most = std::max(2, options_.maxGridCells);
    const auto cells = [&](double extent) {
        const double n = std::ceil(extent / s);
        if (!(n > 2)) return 2;  // NaN included
        return n < most ? int(n) : most;
    };
    const int columns = cells(width), rows = cells(height);
    return {s, columns, rows};
}

QList<QPointF> EdgeRouter::route(const QPointF& start, const QPointF& end, const QList<QRectF>& obstacleRects,
                                 const QRectF& sourceRect, const QRectF& targetRect) const {
    const QPointF delta = end - start;
    if (!(delta.x() * delta.x() + delta.y() * delta.y() >= 1)) return {};  // NaN included
    const double margin = options_.obstacleMargin;
    QList<QRectF> obstacles;
    for (const QRectF& r : obstacleRects)
        if (r != sourceRect && r != targetRect) obstacles.push_back(grown(r, margin));
    if (!segmentHitsAny(start, end, obstacles)) return {};

    QRectF region = QRectF(start - QPointF(8, 8), QSizeF(16, 16)).united(QRectF(end - QPointF(8, 8), QSizeF(16, 16)));
    for (const QRectF& r : obstacles) region = region.united(r);
    region = grown(region, 2 * margin);
    // No grid spans a plane beyond the doubles: such an edge stays straight.
    if (!std::isfinite(region.width()) || !std::isfinite(region.height())) return {};
    const GridShape grid = gridFor(region.width(), region.height());
    const double s = grid.cellSize;
    const int cols = grid.columns, rows = grid.rows;
    const double x0 = region.left(), y0 = region.top();

    std::vector<char> blocked(std::size_t(cols) * rows, 0);
    auto markRange = [&](const QRectF& rect, char value) {
        // A box of negative size blocks the cells of its mirror image.
        const QRectF r = rect.normalized();
        const int c0 = cellIndex(std::floor((r.left() - x0) / s), cols);
        const int c1 = cellIndex(std::ceil((r.right() - x0) / s), cols);
        const int r0 = cellIndex(std::floor((r.top() - y0) / s), rows);
        const int r1 = cellIndex(std::ceil((r.bottom() - y0) / s), rows);
        if (c1 < c0) return;  // one side not a number
        for (int row = r0; row <= r1; ++row)
            std::fill(blocked.begin() + row * cols + c0, blocked.begin() + row * cols + c1 + 1, value);
    };
    for (const QRectF& r : obstacles) markRange(r, 1);
    markRange(grown(sourceRect, margin / 2), 0);
    markRange(grown(targetRect, margin / 2), 0);

    auto cellOf = [&](const QPointF& p) {
        const int c = cellIndex(std::floor((p.x() - x0) / s), cols);
        const int r = cellIndex(std::floor((p.y() - y0) / s), rows);
        return r * cols + c;
    };
    const int startCell = cellOf(start), goalCell = cellOf(end);
    if (startCell == goalCell) return {};
    blocked[startCell] = 0;
    blocked[goalCell] = 0;
    const int goalCol = goalCell % cols, goalRow = goalCell / cols;

    const std::size_t cellCount = std::size_t(cols) * rows;
    std::vector<double> cost(cellCount, std::numeric_limits<double>::infinity());
    std::vector<int> parent(cellCount, -1);
    std::vector<signed char> direction(cellCount, -1);
    std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<>> open;
    quint64 seq = 0;
    auto heuristic = [&](int cell) {
        return double(std::abs(cell % cols - goalCol) + std::abs(cell / cols - goalRow));
    };
    cost[startCell] = 0;
    open.push({heuristic(startCell) * s, seq++, startCell});
    static const int dx[4] = {1, 0, -1, 0};
    static const int dy[4] = {0, 1, 0, -1};
    bool reached = false;
    while (!open.empty()) {
        const int c = open.top().cell;
        open.pop();
        if (c == goalCell) {
            reached = true;
            break;
        }
        const int col = c % cols, row = c / cols;
        for (int i = 0; i < 4; ++i) {
            const int nc = col + dx[i], nr = row + dy[i];
            if (nc < 0 || nc >= cols || nr < 0 || nr >= rows) continue;
            const int n = nr * cols + nc;
            if (blocked[n]) continue;
            double step = s;
            if (direction[c] >= 0 && direction[c] != i) step += s * options_.bendPenalty;
            if (cost[c] + step < cost[n]) {
                cost[n] = cost[c] + step;
                parent[n] = c;
                direction[n] = static_cast<signed char>(i);
                open.push({cost[n] + heuristic(n) * s, seq++, n});
            }
        }
    }
    if (!reached) return {};

    std::vector<int> cells;
    for (int c = goalCell; c != -1; c = parent[c]) {
        cells.push_back(c);
        if (c == startCell) break;
        if (cells.size() > cellCount) return {};
    }
    if (cells.back() != startCell) return {};
    std::reverse(cells.begin(), cells.end());

    QList<QPointF> points;
    points.reserve(qsizetype(cells.size()));
    for (int c : cells) points.push_back(QPointF(x0 + (c % cols + 0.5) * s, y0 + (c / cols + 0.5) * s));
    points.first() = start;
    points.last() = end;

    QList<QPointF> corners;
    for (int j = 1; j + 1 < points.size(); ++j) {
        const QPointF a = points[j] - points[j - 1], b = points[j + 1] - points[j];
        if (std::fabs(a.x() * b.y() - a.y() * b.x()) > 0.5) corners.push_back(points[j]);
    }
    QList<QPointF> kept;
    QPointF anchor = start;
    for (int k = 0; k < corners.size(); ++k) {
        const QPointF target = k + 1 < corners.size() ? corners[k + 1] : end;
        if (segmentHitsAny(anchor, target, obstacles)) {
            kept.push_back(corners[k]);
            anchor = corners[k];
        }
    }
    return kept;
}

}  // namespace skerrow
