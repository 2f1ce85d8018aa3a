#pragma once

// One pointer's step as the ink input sees it, read from Qt's mouse, tablet and
// touch events. Qt's event times are milliseconds; the ink input counts in
// microseconds.

#include <QList>
#include <QPointF>
#include <QTransform>
#include <QtGlobal>
#include <optional>

class QEvent;

namespace skerrow {

enum class InkPointerKind { mouse, touch, stylus, invertedStylus, unknown };
enum class InkPointerPhase { down, move, up, cancel };

struct InkPointerEvent {
    // A touch cancel that names no finger ends every touch pointer.
    static constexpr qint64 kAllPointers = -1;

    InkPointerPhase phase = InkPointerPhase::move;
    qint64 pointerId = 0;
    InkPointerKind kind = InkPointerKind::mouse;
    QPointF position;
    qint64 timestampUs = 0;
    bool primaryButton = false;     // mouse: the left button is held
    std::optional<double> pressure;  // stylus only
    std::optional<double> tilt;      // stylus only, radians from upright
};

// The pointer steps carried by a mouse, tablet or touch event, positions mapped
// through the transform; empty for any other event. Touch points that did not
// move give no step.
QList<InkPointerEvent> inkPointerEvents(const QEvent& event, const QTransform& map = QTransform());

// Angle from upright, in radians, of a pen tilted by the two plane angles Qt reports (degrees).
double inkTiltFromPlaneAngles(double xTiltDegrees, double yTiltDegrees);

}  // namespace skerrow
