#pragma once

// The pane's page: the geometry read from the effective settings, and the note's page zoom
// (stored per note as its page zoom) with the pinch, the Ctrl+wheel steps and the font-size
// steps that go through it.

#include "config/app_settings.h"
#include "core/editor/page_geometry.h"
#include "utils/app_api.h"
#include "widgets/common/scaled_layout_box.h"

#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class NoteEntry;

SKERROW_APP_API page::PageSettings pageSettingsOf(const AppSettings& s);

class SKERROW_APP_API PanePageZoom {
public:
    PanePageZoom();

    // The observable zoom (1 = 100 %), for the page and the zoom control.
    ScaleValue* zoom() const { return zoom_.get(); }
    double value() const { return zoom_->value(); }
    // The shown note and its stored zoom, clamped (1 when absent).
    void follow(std::shared_ptr<NoteEntry> note);
    // Clamps to 0.25..4; a change of 0.001 or more is published, stored in the note's
    // metadata and marks the note dirty; then onStored runs. Answers whether it changed.
    bool set(double zoom);
    bool bump(double delta) { return set(value() + delta); }
    // One Ctrl+wheel notch (a downward delta zooms out).
    bool wheelStep(double verticalDelta) { return bump(page::wheelZoomDelta(verticalDelta)); }
    void pinchStart() { pinchStartZoom_ = value(); }
    void pinchUpdate(double scale);
    void pinchEnd() { pinchStartZoom_.reset(); }
    bool pinching() const { return pinchStartZoom_.has_value(); }

    std::function<void()> onStored;

private:
    std::shared_ptr<NoteEntry> note_;
    std::unique_ptr<ScaleValue> zoom_;
    std::optional<double> pinchStartZoom_;
};

}  // namespace skerrow
