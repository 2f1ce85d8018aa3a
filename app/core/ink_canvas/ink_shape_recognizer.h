#pragma once

// Turns a freshly drawn stroke into a clean shape when one fits: a straight
// line, an axis-aligned rectangle, a triangle, a regular polygon of five to
// eight sides, a circle or an axis-aligned ellipse. Only x and y are examined.

#include "models/ink_canvas/ink_entity.h"

#include <QPointF>
#include <optional>
#include <vector>

namespace skerrow {

class InkShapeRecognizer {
public:
    static constexpr double cornerAngleThreshold = 0.7330382858376184;  // 42 degrees

    // The stroke with its points replaced by the shape's (x and y only), or none when nothing fits.
    static std::optional<InkStroke> recognize(const InkStroke& stroke);

private:
    using Points = std::vector<QPointF>;
    struct Box {
        double left, top, width, height;
    };
    static double arcLength(const Points& pts);
    static Box bbox(const Points& pts);
    static std::optional<Points> tryLine(const Points& pts, double arc, double chord);
    static std::optional<Points> tryRectangle(const Points& pts, const Box& box);
    static std::optional<Points> tryTriangle(const Points& resampled, const std::vector<int>& corners);
    static std::optional<Points> tryRegularPolygon(const Points& resampled, const std::vector<int>& corners,
                                                   const Box& box);
    static std::optional<Points> tryCircle(const Points& pts, const Box& box);
    static std::optional<Points> tryEllipse(const Points& pts, const Box& box);
    static Points resampleClosed(const Points& pts);
    static std::vector<int> findCornerIndices(const Points& resampled);
    static Points samplePolygon(const Points& vertices);
};

}  // namespace skerrow
