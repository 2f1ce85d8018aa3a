#pragma once

// Routes an edge around obstacle rectangles: A* on a coarse grid with four
// moves and a bend penalty, reduced to the few bend points that are needed.
// Pure: a router keeps no state between calls.

#include <QList>
#include <QPointF>
#include <QRectF>

namespace skerrow {

struct EdgeRouterOptions {
    int maxGridCells = 200;
    double minCellSize = 16;
    double obstacleMargin = 32;
    bool allowDiagonal = false;  // diagonal moves are not supported; the search is four-way
    double bendPenalty = 8;
};

class EdgeRouter {
public:
    explicit EdgeRouter(EdgeRouterOptions options = {}) : options_(options) {}

    // Bend points of a detour from start to end, without the two ends; empty when
    // the straight segment is clear or no detour exists. Obstacles equal to the
    // source or target rectangle are ignored.
    QList<QPointF> route(const QPointF& start, const QPointF& end, const QList<QRectF>& obstacles,
                         const QRectF& sourceRect, const QRectF& targetRect) const;

    const EdgeRouterOptions& options() const { return options_; }

    struct GridShape {
        double cellSize;
        int columns;
        int rows;
    };
    // The grid the router lays over a region of the given size.
    GridShape gridFor(double width, double height) const;

private:
    EdgeRouterOptions options_;
};

// Segment a-b enters the rectangle (half-open: right and bottom edges are outside).
bool segmentIntersectsRect(const QPointF& a, const QPointF& b, const QRectF& rect);
// Proper crossing of p1-p2 and p3-p4; touching and collinear overlap are not crossings.
bool segmentsIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4);
bool segmentHitsAny(const QPointF& a, const QPointF& b, const QList<QRectF>& rects);
// Any segment between consecutive points enters any rectangle.
bool polylineHitsAnyRect(const QList<QPointF>& points, const QList<QRectF>& rects);

}  // namespace skerrow
