#pragma once

// The widget an ink canvas draws on, as far as input goes: it accepts touch
// events (so fingers arrive as touches, not as synthesised mouse events) and
// hands its mouse, tablet and touch events to the canvas's stroke collector
// and gesture detector through an InkInputRouter, mapped by the view transform.
// Painting is the canvas's business.

#include "core/ink_canvas/ink_input_router.h"
#include "core/ink_canvas/ink_touch_pan_zoom.h"
#include "utils/app_api.h"

#include <QWidget>

namespace skerrow {

class InkStrokeCollector;
class InkMultiFingerGestureDetector;

class SKERROW_APP_API InkInputSurface : public QWidget {
    Q_OBJECT
public:
    explicit InkInputSurface(QWidget* parent = nullptr);

    // None while no drawing tool is active; mouse and stylus events then reach the widget as usual.
    void setCollector(InkStrokeCollector* collector) { router_.setCollector(collector); }
    void setGestureDetector(InkMultiFingerGestureDetector* gestures) { router_.setGestureDetector(gestures); }

    // Canvas units to widget pixels; input is mapped back through its inverse.
    void setViewTransform(const InkViewTransform& view) { view_ = view; }
    const InkViewTransform& viewTransform() const { return view_; }

private:
    InkViewTransform view_;
    InkInputRouter router_;
};

}  // namespace skerrow
