#include "ui/sidebar/clock_tween.h"

#include "utils/clock.h"

#include <QEasingCurve>
#include <QPointF>
#include <algorithm>

namespace skerrow::sidebar {

ClockTween::ClockTween(qint64 durationMs, std::function<void(double)> apply)
    : ClockTween(durationMs, std::move(apply), &ClockTween::eased) {}

ClockTween::ClockTween(qint64 durationMs, std::function<void(double)> apply, std::function<double(double)> curve)
    : durationMs_(std::max<qint64>(1, durationMs)), apply_(std::move(apply)), curve_(std::move(curve)) {}

ClockTween::~ClockTween() { ++*generation_; }

double ClockTween::eased(double t) {
    // The usual ease-in-out: a cubic through (0.42, 0) and (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double ClockTween::easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double ClockTween::linear(double t) { return std::clamp(t, 0.0, 1.0); }

void ClockTween::jump(double to) {
    ++*generation_;
    running_ = false;
    from_ = to_ = to;
    apply_(to);
}

void ClockTween::start(double from, double to) {
    ++*generation_;
    from_ = from;
    to_ = to;
    startMs_ = Clock::current().nowMs();
    running_ = true;
    apply_(from);
    scheduleStep();
}

void ClockTween::scheduleStep() {
    Clock::current().schedule(kStepMs, [this, weak = std::weak_ptr<quint64>(generation_), at = *generation_] {
        const std::shared_ptr<quint64> g = weak.lock();
        if (!g || *g != at) return;
        step();
    });
}

void ClockTween::step() {
    const double t = double(Clock::current().nowMs() - startMs_) / double(durationMs_);
    if (t >= 1) {
        running_ = false;
        apply_(to_);
        return;
    }
    apply_(from_ + (to_ - from_) * curve_(t));
    scheduleStep();
}

}  // namespace skerrow::sidebar
