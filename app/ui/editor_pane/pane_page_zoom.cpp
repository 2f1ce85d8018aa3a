#include "ui/editor_pane/pane_page_zoom.h"

#include "models/note_model.h"

#include <cmath>

namespace skerrow {

page::PageSettings pageSettingsOf(const AppSettings& s) {
    page::PageSettings p;
    p.sizeMode = s.pageSizeMode;
    p.paperPreset = s.pagePaperPreset;
    p.orientation = s.pageOrientation;
    p.widthMm = s.pageWidthMm;
    p.heightMm = s.pageHeightMm;
    p.marginTopMm = s.pageMarginTopMm;
    p.marginRightMm = s.pageMarginRightMm;
    p.marginBottomMm = s.pageMarginBottomMm;
    p.marginLeftMm = s.pageMarginLeftMm;
    return p;
}

PanePageZoom::PanePageZoom() : zoom_(std::make_unique<ScaleValue>(1.0)) {}

void PanePageZoom::follow(std::shared_ptr<NoteEntry> entry) {
    note_ = std::move(entry);
    const double stored = note_ ? note_->meta.pageZoom : 1.0;
    const double z = std::isfinite(stored) ? page::clampZoom(stored) : 1.0;
    pinchStartZoom_.reset();
    if (std::abs(z - zoom_->value()) > 0) zoom_->setValue(z);
}

bool PanePageZoom::set(double z) {
    const double clamped = page::clampZoom(z);
    if (std::abs(clamped - zoom_->value()) < page::kZoomEpsilon) return false;
    zoom_->setValue(clamped);
    if (note_) {
        note_->meta.pageZoom = clamped;
        note_->dirty = true;
    }
    if (onStored) onStored();
    return true;
}

void PanePageZoom::pinchUpdate(double scale) {
    if (!pinchStartZoom_) return;
    if (const auto z = page::pinchZoom(*pinchStartZoom_, scale)) set(*z);
}

}  // namespace skerrow
