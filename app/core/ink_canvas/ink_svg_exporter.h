#pragma once

// The strokes of a drawing as an SVG document: one constant-width polyline
// path per stroke, grouped per layer when a layer is translucent. No paper,
// fills, text, pressure or grain.

#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QString>

namespace skerrow {

class InkSvgExporter {
public:
    static QString exportToSvg(const InkCanvasAttrs& attrs, const QList<InkStroke>& strokes);

    // Whole numbers without decimals (2000.0 gives 2000), others with two (2.5 gives 2.50);
    // a value that is not finite is written as 0 so the document stays valid.
    static QString formatNumber(double v);
};

}  // namespace skerrow
