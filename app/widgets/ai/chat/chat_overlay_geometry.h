#pragma once

// Where the floating chat panel and its capsule stand in the window and how big the panel is:
// first placement from the saved position, clamping, dragging, resizing and the size switch.
// Pure arithmetic in logical pixels; the overlay widget applies the results.

#include "utils/app_api.h"

#include <QPointF>
#include <QSizeF>
#include <optional>

namespace skerrow {

class SKERROW_APP_API ChatOverlayGeometry {
public:
    static constexpr QSizeF kCompact{420, 560};
    static constexpr double kMinWidth = 360, kMaxWidth = 800, kMinHeight = 400, kMaxHeight = 900;
    static constexpr double kCapsuleWidth = 110, kCapsuleHeight = 34;
    static constexpr double kTitleBarHeight = 44;
    static constexpr int kDimAfterMs = 3000;

    static QSizeF expandedSizeFor(QSizeF overlay);

    // The overlay's size changed (the window was resized).
    void setOverlaySize(QSizeF overlay) { overlay_ = overlay; }
    QSizeF overlaySize() const { return overlay_; }

    // The custom size when set, else the compact or expanded size.
    QSizeF effectiveSize() const;
    bool isCompact() const { return compact_; }
    std::optional<QSizeF> customSize() const { return custom_; }
    QPointF position() const { return position_; }
    bool placed() const { return placed_; }

    // The first placement: the saved position (x, y; -1 when absent) pulled on screen, else
    // 16 px from the right edge and 48 px from the top.
    void place(QPointF saved);
    // With the panel shown: 8 px inside the right and bottom edges. Whether it moved.
    bool clampPanel();
    // A title bar drag by delta: at least 120 px stay on screen sideways and the title bar
    // stays reachable.
    void dragPanel(QPointF delta);
    // The capsule has a spot of its own: by default 24 px in from the right edge and 72 px up
    // from the bottom, over the note's empty corner rather than the tabs or the top bar (at the
    // panel's spot it covered a tab's title); a drag moves it there, kept on screen.
    QPointF capsulePosition() const;
    void dragCapsule(QPointF delta);
    void setCapsulePosition(std::optional<QPointF> p) { capsule_ = p; }
    std::optional<QPointF> capsuleSpot() const { return capsule_; }
    void setPosition(QPointF p) { position_ = p; }

    // A resize that started at startSize, the pointer now delta from where it began.
    void resizeFrom(QSizeF startSize, QPointF delta);
    // Compact <-> expanded; the custom size goes and a panel now past the bottom moves up.
    void toggleSize();

private:
    QSizeF overlay_;
    QPointF position_;
    bool placed_ = false;
    bool compact_ = true;
    std::optional<QSizeF> custom_;
    std::optional<QPointF> capsule_;  // where it was dragged
};

}  // namespace skerrow
