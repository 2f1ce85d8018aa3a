#include "core/ink_canvas/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace skerrow {

namespace {
double smoothingFactor(double cutoff, double seconds) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / seconds);
}
}  // namespace

double OneEuroFilter::filter(qint64 timestampUs, double value) {
    if (!previous_ || !previousUs_) {
        previous_ = value;
        previousDerivative_ = 0.0;
        previousUs_ = timestampUs;
        return value;
    }
    const qint64 dt = timestampUs - *previousUs_;
    if (dt <= 0) {
        previous_ = value;  // the derivative is kept
        previousUs_ = timestampUs;
        return value;
    }
    const double seconds = double(dt) / 1'000'000.0;
    const double derivative = (value - *previous_) / seconds;
    const double ad = smoothingFactor(dCutoff_, seconds);
    const double smoothedDerivative = ad * derivative + (1.0 - ad) * previousDerivative_;
    const double cutoff = minCutoff_ + beta_ * std::abs(smoothedDerivative);
    const double a = smoothingFactor(cutoff, seconds);
    const double result = a * value + (1.0 - a) * *previous_;
    previous_ = result;
    previousDerivative_ = smoothedDerivative;
    previousUs_ = timestampUs;
    return result;
}

}  // namespace skerrow
