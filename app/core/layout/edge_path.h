#pragma once

// Paths of board edges between two attachment points: bezier, straight,
// orthogonal, bracket, or through waypoints; arrow heads; the hit test.

#include "core/layout/canvas_shape_path.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace skerrow {

struct EdgeCurve {
    QPainterPath path;    // one open contour from start to end
    QPointF startTangent;  // unit direction leaving the start
    QPointF endTangent;    // unit direction arriving at the end (into the end node)
};

// The edge's path for its style ("bezier", "straight", "orthogonal", "bracket";
// any other text draws as "bezier"). With waypoints the style only picks how they
// are joined. channelOffset shifts the middle segment of an orthogonal path.
EdgeCurve buildEdgeCurve(const QPointF& start, ConnectionSide startSide, const QPointF& end, ConnectionSide endSide,
                         const QString& style, const QList<QPointF>& waypoints = {}, double channelOffset = 0.0);

// Arrow heads: a triangle along the chord base -> tip, and a fixed one along a direction.
QPainterPath buildChordArrow(const QPointF& base, const QPointF& tip, double size);
QPainterPath buildTangentArrow(const QPointF& tip, const QPointF& direction);

// Whether some sampled point of the path lies within tolerance of point.
bool isPointNearEdgePath(const QPainterPath& path, const QPointF& point, double tolerance);

// v divided by its length, or (1, 0) for a vector shorter than 0.001.
QPointF normalizedVector(const QPointF& v);

}  // namespace skerrow
