#pragma once

// Measurement along a painter path: length of each contour, the point and
// direction at a distance, and the sub-path between two distances, which
// QPainterPath does not offer. Curves are measured on their flattened form.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

namespace skerrow {

class PathContour {
public:
    explicit PathContour(QPolygonF points);

    double length() const { return cumulative_.isEmpty() ? 0.0 : cumulative_.last(); }
    QPointF pointAt(double distance) const;
    // Unit direction of travel at a distance; (1, 0) on a contour without length.
    QPointF directionAt(double distance) const;
    // The polyline between two distances, clamped to the contour; empty when from >= to.
    QPainterPath extract(double from, double to) const;
    const QPolygonF& points() const { return points_; }

private:
    int segmentAt(double distance) const;

    QPolygonF points_;
    QList<double> cumulative_;  // length up to each point
};

// The contours of a path, in order. Curves are flattened by Qt's own tolerance.
QList<PathContour> measurePath(const QPainterPath& path);

}  // namespace skerrow
