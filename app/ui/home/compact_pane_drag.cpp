#include "ui/home/compact_pane_drag.h"

#include <algorithm>

namespace skerrow {

void CompactPaneDrag::start(double x, double width, double value) {
    width_ = std::max(1.0, width);
    value_ = value;
    edge_ = x < kLeftEdge;
    rightEdge_ = x > width - kRightEdge;
}

double CompactPaneDrag::update(double dx) {
    if (edge_ && dx > 0) value_ = std::clamp(value_ + dx / width_, 0.0, 1.0);
    return value_;
}

CompactPaneDrag::Release CompactPaneDrag::end(double v) {
    Release out = Release::none;
    if (edge_) out = v > kOpenVelocity || value_ > kOpenValue ? Release::openList : Release::closeList;
    else if (v < kToolboxVelocity && rightEdge_) out = Release::toggleToolbox;
    edge_ = false;
    rightEdge_ = false;
    return out;
}

double compactSlideCurve(double t) {
    const double u = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - u * u * u;
}

double compactScrimOpacity(double value) {
    const double o = 0.35 * value;
    return o > 0.001 ? o : 0.0;
}

}  // namespace skerrow
