#pragma once

// Watches the touch pointers of an ink canvas alongside stroke capture: a
// second finger cancels the stroke the first one began, fingers that move
// become a pan and zoom of the view, and a short still tap of two fingers (undo)
// or of three or more (redo) is reported. Mouse and stylus are ignored.
// Positions are in the viewport's own coordinates.

#include "core/ink_canvas/ink_pointer_event.h"

#include <QPointF>
#include <QTransform>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QEvent;

namespace skerrow {

struct InkMultiFingerGestureParams {
    std::function<void()> onCancelStroke;
    std::function<void()> onTwoFingerTap;
    std::function<void()> onThreeFingerTap;
    std::function<void(QPointF centroid, double distance)> onPanZoomStart;
    std::function<void(QPointF centroid, double distance)> onPanZoomUpdate;
    std::function<void()> onPanZoomEnd;
    qint64 tapWindowMs = 350;
    double movementSlop = 24.0;  // logical pixels of the viewport
};

class InkMultiFingerGestureDetector {
public:
    explicit InkMultiFingerGestureDetector(InkMultiFingerGestureParams params) : params_(std::move(params)) {}

    void onPointerDown(const InkPointerEvent& step);
    void onPointerMove(const InkPointerEvent& step);
    // Also for cancel.
    void onPointerUp(const InkPointerEvent& step);
    // Mouse, tablet and touch events in viewport coordinates. False for other events.
    bool handleEvent(const QEvent& event, const QTransform& map = QTransform());

    int fingersDown() const { return int(tracks_.size()); }
    // More than one finger has touched since the first one of this session landed.
    bool inMultiFingerSession() const { return !tracks_.empty() && maxFingers_ > 1; }

private:
    struct TouchTrack {
        QPointF start;
        QPointF current;
    };

    QPointF centroid() const;
    double fingerDistance() const;
    void finalizeSession();
    void resetSession();
    TouchTrack* track(qint64 pointerId);

    InkMultiFingerGestureParams params_;
    std::vector<std::pair<qint64, TouchTrack>> tracks_;  // in touch-down order
    std::optional<qint64> sessionStartMs_;
    int maxFingers_ = 0;
    double maxTravel_ = 0.0;
    bool strokeCancelled_ = false;
    bool panZoomActive_ = false;
};

}  // namespace skerrow
