#pragma once

// Force-directed edge bundling: straight edges become polylines whose points
// are drawn towards the matching points of compatible edges. Pure and
// deterministic.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

namespace skerrow {

struct BundledEdgeInput {
    QString id;
    QPointF start;
    QPointF end;
};

// Edge id -> polyline from start to end. Above 800 edges every edge stays straight.
QHash<QString, QList<QPointF>> bundleEdges(const QList<BundledEdgeInput>& edges);

namespace bundling {
// n interior points evenly spaced along the polyline, plus its two ends.
QList<QPointF> resample(const QList<QPointF>& polyline, int n);
// How well segment q faces segment p, in [0, 1].
double visibility(const QPointF& p0, const QPointF& p1, const QPointF& q0, const QPointF& q1);
}  // namespace bundling

}  // namespace skerrow
