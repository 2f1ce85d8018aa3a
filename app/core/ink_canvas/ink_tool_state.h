#pragma once

// What the fill and eyedropper tools do with a tap, without their widgets: the fill's outcome
// (a fill to add, or the hint to show) and the eyedropper's sample and apply.

#include "core/ink_canvas/ink_fill_region.h"
#include "core/ink_canvas/ink_raster_exporter.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace skerrow {

// The fill tool's colour when it has no entry of its own: amber at half opacity.
constexpr quint32 kInkDefaultFillArgb = 0x80FFCC00u;

struct InkFillOutcome {
    bool addFill = false;  // the detector's polygon becomes a fill on the active layer
    QString hint;          // else the text the snack bar shows (empty: nothing at all)
};

// A tap of the fill tool: nothing while not editing; a locked layer refuses before detection
// (pass the status of the detection that ran, any value when it did not).
InkFillOutcome inkFillOutcome(bool editing, bool activeLayerLocked, FillDetectionStatus status);
QString inkLockedLayerHint();

// The colour shown at a point, as the user sees it: paper, visible strokes, fills, text boxes
// and decorations with the layers' order and opacities. Only the one pixel at the point
// (rounded and clamped into the drawing; a point that is not finite reads as the origin) is
// rendered, whatever the drawing's size; none for a drawing without area.
std::optional<quint32> inkSampleShownArgbAt(const InkRasterExporter::Input& input, QPointF point);

// The colour the current tool takes from a sample: made opaque; none when nothing was sampled
// or the tool keeps no colour (erasers, select, sticker).
std::optional<quint32> inkEyedropperColor(std::optional<quint32> sampled, bool toolHasColor);

// The eyedropper mode: one sample at a time, and the mode ends with it.
class InkEyedropperState {
public:
    bool active() const { return active_; }
    bool busy() const { return busy_; }
    // Only while editing a loaded drawing.
    bool activate(bool editing, bool loaded);
    void cancel() { active_ = busy_ = false; }
    // A tap: true when a sample should be taken now (the mode is on and no sample runs).
    bool beginSample();
    // The sample's end, a colour or a failure: the mode ends either way.
    void endSample() { active_ = busy_ = false; }

private:
    bool active_ = false;
    bool busy_ = false;
};

}  // namespace skerrow
