#include "core/ink_canvas/ink_input_router.h"

#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"
#include "core/ink_canvas/ink_stroke_collector.h"

#include <QEvent>

namespace skerrow {

InkInputRouter::InkInputRouter(InkStrokeCollector* collector, InkMultiFingerGestureDetector* gestures,
                               ToCanvas toCanvas, QObject* parent)
    : QObject(parent), collector_(collector), gestures_(gestures), toCanvas_(std::move(toCanvas)) {}

bool InkInputRouter::eventFilter(QObject* watched, QEvent* event) {
    const QList<InkPointerEvent> steps = inkPointerEvents(*event);
    if (steps.isEmpty()) return QObject::eventFilter(watched, event);
    // Without a drawing tool, only touches (for the gestures) are ours; the rest goes to the viewport.
    const bool touch = steps.front().kind == InkPointerKind::touch;
    if (!collector_ && !(touch && gestures_)) return QObject::eventFilter(watched, event);
    const QTransform toCanvas = toCanvas_ ? toCanvas_() : QTransform();
    for (const InkPointerEvent& step : steps) {
        // The detector first, so that a second finger cancels the stroke before anything else happens.
        if (gestures_) {
            switch (step.phase) {
                case InkPointerPhase::down: gestures_->onPointerDown(step); break;
                case InkPointerPhase::move: gestures_->onPointerMove(step); break;
                case InkPointerPhase::up:
                case InkPointerPhase::cancel: gestures_->onPointerUp(step); break;
            }
        }
        if (!collector_) continue;
        // A finger landing during a multi-finger session is part of the gesture, not a new stroke.
        if (step.kind == InkPointerKind::touch && step.phase == InkPointerPhase::down && gestures_ &&
            gestures_->inMultiFingerSession())
            continue;
        InkPointerEvent mapped = step;
        mapped.position = toCanvas.map(step.position);
        collector_->handle(mapped);
    }
    // Consumed: no mouse events are synthesised from the tablet or the touch screen.
    event->accept();
    return true;
}

}  // namespace skerrow
