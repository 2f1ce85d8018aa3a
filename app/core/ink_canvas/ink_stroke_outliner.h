#pragma once

// The outline of a variable-width stroke: the input points are pulled towards
// their predecessors (streamline), points closer than the smoothing distance are
// skipped, each point gets a radius from its pressure (simulated from the step
// length when the stylus gives none), the sides are offset along the smoothed
// normal and joined by round caps (the end cap only once the stroke is
// complete). The result is one closed outline whose points all lie within
// size / 2 of the smoothed centre line.

#include <QPointF>
#include <optional>
#include <vector>

namespace skerrow {

struct OutlineInputPoint {
    double x = 0.0;
    double y = 0.0;
    std::optional<double> pressure;  // 0..1
};

struct StrokeOutlineOptions {
    double size = 2.5;        // the widest diameter
    double thinning = 0.5;    // 0: constant width; 1: the radius follows the pressure fully
    double smoothing = 0.5;   // points closer than size x smoothing to the last kept one are skipped
    double streamline = 0.5;  // 0: follow the input; towards 1: pulled strongly towards the previous point
    bool simulatePressure = true;
    bool complete = false;  // a finished stroke gets its end cap
};

// Points on each round cap, its two ends left out.
inline constexpr int kStrokeOutlineCapPoints = 7;

// Empty for no points; a closed polygon otherwise (the last point is not repeated). One kept
// sample gives a circle of 2 x (kStrokeOutlineCapPoints + 1) points; n >= 2 give the n left
// side points in order, the end cap when complete, the n right side points backwards, then the
// start cap. Sample i's side points depend only on samples i - 1 .. i + 1, and samples only on
// the input up to them, so an outline that grows keeps all but its last side points.
std::vector<QPointF> strokeOutline(const std::vector<OutlineInputPoint>& points, const StrokeOutlineOptions& options);

}  // namespace skerrow
