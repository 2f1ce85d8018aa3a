#include "core/ink_canvas/ink_pointer_event.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

// Pointer ids of different devices never collide: the kind goes into the upper bits.
qint64 pointerIdOf(InkPointerKind kind, int id) { return (qint64(kind) + 1) << 32 | quint32(id); }

InkPointerEvent stepFor(const QPointerEvent& event, const QEventPoint& point, InkPointerKind kind, InkPointerPhase phase,
                        const QTransform& map) {
    InkPointerEvent step;
    step.phase = phase;
    step.kind = kind;
    step.pointerId = pointerIdOf(kind, point.id());
    step.position = map.map(point.position());
    step.timestampUs = qint64(event.timestamp()) * 1000;
    return step;
}

QList<InkPointerEvent> fromMouse(const QMouseEvent& e, const QTransform& map) {
    InkPointerPhase phase;
    switch (e.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: phase = InkPointerPhase::down; break;
        case QEvent::MouseButtonRelease: phase = InkPointerPhase::up; break;
        default: phase = InkPointerPhase::move; break;
    }
    if (e.points().isEmpty()) return {};
    InkPointerEvent step = stepFor(e, e.points().first(), InkPointerKind::mouse, phase, map);
    step.pointerId = pointerIdOf(InkPointerKind::mouse, 0);  // one mouse pointer, whatever its point id
    step.primaryButton = (e.buttons() & Qt::LeftButton) != 0;
    return {step};
}

QList<InkPointerEvent> fromTablet(const QTabletEvent& e, const QTransform& map) {
    InkPointerPhase phase = InkPointerPhase::move;
    if (e.type() == QEvent::TabletPress) phase = InkPointerPhase::down;
    if (e.type() == QEvent::TabletRelease) phase = InkPointerPhase::up;
    if (e.points().isEmpty()) return {};
    const InkPointerKind kind =
        e.pointerType() == QPointingDevice::PointerType::Eraser ? InkPointerKind::invertedStylus : InkPointerKind::stylus;
    InkPointerEvent step = stepFor(e, e.points().first(), kind, phase, map);
    step.primaryButton = true;
    step.pressure = e.pressure();
    step.tilt = inkTiltFromPlaneAngles(e.xTilt(), e.yTilt());
    return {step};
}

QList<InkPointerEvent> fromTouch(const QTouchEvent& e, const QTransform& map) {
    QList<InkPointerEvent> steps;
    if (e.type() == QEvent::TouchCancel) {
        for (const QEventPoint& p : e.points()) steps.append(stepFor(e, p, InkPointerKind::touch, InkPointerPhase::cancel, map));
        if (steps.isEmpty()) {
            InkPointerEvent all;
            all.phase = InkPointerPhase::cancel;
            all.kind = InkPointerKind::touch;
            all.pointerId = InkPointerEvent::kAllPointers;
            all.timestampUs = qint64(e.timestamp()) * 1000;
            steps.append(all);
        }
        return steps;
    }
    for (const QEventPoint& p : e.points()) {
        switch (p.state()) {
            case QEventPoint::Pressed: steps.append(stepFor(e, p, InkPointerKind::touch, InkPointerPhase::down, map)); break;
            case QEventPoint::Updated: steps.append(stepFor(e, p, InkPointerKind::touch, InkPointerPhase::move, map)); break;
            case QEventPoint::Released: steps.append(stepFor(e, p, InkPointerKind::touch, InkPointerPhase::up, map)); break;
            default: break;  // stationary or unknown: nothing happened to this finger
        }
    }
    return steps;
}

}  // namespace

double inkTiltFromPlaneAngles(double xTiltDegrees, double yTiltDegrees) {
    const double toRad = std::numbers::pi / 180.0;
    const double tx = std::tan(std::clamp(xTiltDegrees, -89.0, 89.0) * toRad);
    const double ty = std::tan(std::clamp(yTiltDegrees, -89.0, 89.0) * toRad);
    return std::atan(std::hypot(tx, ty));
}

QList<InkPointerEvent> inkPointerEvents(const QEvent& event, const QTransform& map) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: return fromMouse(static_cast<const QMouseEvent&>(event), map);
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: return fromTablet(static_cast<const QTabletEvent&>(event), map);
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: return fromTouch(static_cast<const QTouchEvent&>(event), map);
        default: return {};
    }
}

}  // namespace skerrow
