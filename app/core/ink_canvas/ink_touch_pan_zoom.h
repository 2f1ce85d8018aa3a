#pragma once

// The canvas view's response to a two-finger pan and zoom: the view maps canvas
// units to viewport pixels as viewport = canvas * scale + translation.

#include <QPointF>
#include <optional>

namespace skerrow {

struct InkViewTransform {
    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 8.0;

    double scale = 1.0;
    QPointF translation;

    QPointF toViewport(QPointF canvas) const { return canvas * scale + translation; }
    QPointF toCanvas(QPointF viewport) const { return (viewport - translation) / scale; }
    // The same view scaled by factor about a viewport point, which stays where it is.
    InkViewTransform scaledAbout(QPointF focal, double factor) const;
};

// Follows one pan-and-zoom gesture: each update scales the view by the change of the
// fingers' distance (0.5..2 per step; not at all when the scale would leave 0.25..8)
// about the new centroid and moves it with the centroid.
class InkTouchPanZoom {
public:
    void start(QPointF centroid, double distance);
    // The new view, or none without a reference (no gesture started).
    std::optional<InkViewTransform> update(const InkViewTransform& view, QPointF centroid, double distance);
    void end() { reference_.reset(); }
    bool isActive() const { return reference_.has_value(); }

private:
    struct Reference {
        QPointF focal;
        double span = 1.0;
    };
    std::optional<Reference> reference_;
};

}  // namespace skerrow
