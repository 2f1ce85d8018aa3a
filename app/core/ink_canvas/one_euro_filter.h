#pragma once

// The One Euro filter: a low-pass filter whose cutoff rises with speed, so slow
// strokes are smoothed strongly and fast strokes followed closely. Time stamps
// are microseconds; values are canvas units.

#include <QPointF>
#include <QtGlobal>
#include <optional>

namespace skerrow {

class OneEuroFilter {
public:
    explicit OneEuroFilter(double minCutoff = 1.0, double beta = 0.007, double dCutoff = 1.0)
        : minCutoff_(minCutoff), beta_(beta), dCutoff_(dCutoff) {}

    double filter(qint64 timestampUs, double value);

private:
    double minCutoff_;
    double beta_;
    double dCutoff_;
    std::optional<double> previous_;
    double previousDerivative_ = 0.0;
    std::optional<qint64> previousUs_;
};

// One filter for x and one for y, with the same parameters.
class PointSmoother {
public:
    explicit PointSmoother(double minCutoff = 1.0, double beta = 0.007) : x_(minCutoff, beta), y_(minCutoff, beta) {}
    QPointF apply(QPointF position, qint64 timestampUs) {
        return {x_.filter(timestampUs, position.x()), y_.filter(timestampUs, position.y())};
    }

private:
    OneEuroFilter x_;
    OneEuroFilter y_;
};

}  // namespace skerrow
