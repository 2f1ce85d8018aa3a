#include "core/layout/path_measure.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

PathContour::PathContour(QPolygonF points) : points_(std::move(points)) {
    cumulative_.reserve(points_.size());
    double sum = 0.0;
    for (int i = 0; i < points_.size(); ++i) {
        if (i > 0) sum += std::hypot(points_[i].x() - points_[i - 1].x(), points_[i].y() - points_[i - 1].y());
        cumulative_.push_back(sum);
    }
}

int PathContour::segmentAt(double distance) const {
    // The first segment whose end reaches the distance.
    auto it = std::lower_bound(cumulative_.begin() + 1, cumulative_.end(), distance);
    if (it == cumulative_.end()) return int(cumulative_.size()) - 2;
    return int(it - cumulative_.begin()) - 1;
}

QPointF PathContour::pointAt(double distance) const {
    if (points_.isEmpty()) return {};
    if (points_.size() == 1) return points_[0];
    distance = std::clamp(distance, 0.0, length());
    const int i = segmentAt(distance);
    const double segLen = cumulative_[i + 1] - cumulative_[i];
    const double t = segLen > 1e-12 ? (distance - cumulative_[i]) / segLen : 0.0;
    return points_[i] + (points_[i + 1] - points_[i]) * t;
}

QPointF PathContour::directionAt(double distance) const {
    if (points_.size() < 2 || length() <= 1e-12) return QPointF(1, 0);
    distance = std::clamp(distance, 0.0, length());
    int i = segmentAt(distance);
    // Skip segments without length, forward first, then backward.
    int j = i;
    while (j < points_.size() - 1 && cumulative_[j + 1] - cumulative_[j] <= 1e-12) ++j;
    if (j >= points_.size() - 1) {
        j = i;
        while (j > 0 && cumulative_[j + 1] - cumulative_[j] <= 1e-12) --j;
    }
    const QPointF d = points_[j + 1] - points_[j];
    const double len = std::hypot(d.x(), d.y());
    return len > 1e-12 ? d / len : QPointF(1, 0);
}

QPainterPath PathContour::extract(double from, double to) const {
    QPainterPath out;
    if (points_.isEmpty()) return out;
    from = std::clamp(from, 0.0, length());
    to = std::clamp(to, 0.0, length());
    if (from >= to) return out;
    out.moveTo(pointAt(from));
    for (int i = 0; i < points_.size(); ++i)
        if (cumulative_[i] > from && cumulative_[i] < to) out.lineTo(points_[i]);
    out.lineTo(pointAt(to));
    return out;
}

QList<PathContour> measurePath(const QPainterPath& path) {
    QList<PathContour> out;
    for (const QPolygonF& poly : path.toSubpathPolygons()) out.push_back(PathContour(poly));
    return out;
}

}  // namespace skerrow
