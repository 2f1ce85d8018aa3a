#include "core/ink_canvas/ink_touch_pan_zoom.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

InkViewTransform InkViewTransform::scaledAbout(QPointF focal, double factor) const {
    return InkViewTransform{scale * factor, focal - (focal - translation) * factor};
}

void InkTouchPanZoom::start(QPointF centroid, double distance) {
    reference_ = Reference{centroid, std::max(1.0, distance)};
}

std::optional<InkViewTransform> InkTouchPanZoom::update(const InkViewTransform& view, QPointF centroid, double distance) {
    if (!reference_) return std::nullopt;
    double factor = std::clamp(std::max(1.0, distance) / reference_->span, 0.5, 2.0);
    if (!std::isfinite(factor)) factor = 1.0;
    const double next = view.scale * factor;
    if (next < InkViewTransform::kMinScale || next > InkViewTransform::kMaxScale) factor = 1.0;
    InkViewTransform result = view.scaledAbout(centroid, factor);
    result.translation += centroid - reference_->focal;
    reference_ = Reference{centroid, std::max(1.0, distance)};
    return result;
}

}  // namespace skerrow
