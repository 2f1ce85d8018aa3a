#pragma once

// Hands the pointer events of an ink canvas's viewport to its stroke collector
// (in canvas units) and its multi-finger gesture detector (in viewport units).
// Installed as an event filter on the viewport; the viewport widget must accept
// touch events (Qt::WA_AcceptTouchEvents) for fingers to arrive as touches.
//
// Once a second finger lands, the touches of that session belong to the
// gesture: the collector's stroke is cancelled through the detector and no
// finger of the session starts another stroke.

#include <QObject>
#include <QTransform>
#include <functional>

namespace skerrow {

class InkStrokeCollector;
class InkMultiFingerGestureDetector;

class InkInputRouter : public QObject {
    Q_OBJECT
public:
    // Viewport coordinates to canvas units, read at every event (the view pans and zooms).
    using ToCanvas = std::function<QTransform()>;

    InkInputRouter(InkStrokeCollector* collector, InkMultiFingerGestureDetector* gestures, ToCanvas toCanvas,
                   QObject* parent = nullptr);

    // The collector changes with the tool (none while no drawing tool is active: mouse and
    // stylus events then pass to the viewport).
    void setCollector(InkStrokeCollector* collector) { collector_ = collector; }
    void setGestureDetector(InkMultiFingerGestureDetector* gestures) { gestures_ = gestures; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InkStrokeCollector* collector_;
    InkMultiFingerGestureDetector* gestures_;
    ToCanvas toCanvas_;
};

}  // namespace skerrow
