#include "ui/graph/graph_timing.h"

#include <QEasingCurve>
#include <algorithm>

namespace skerrow {

bool graphTimingOnManualClock() { return dynamic_cast<ManualClock*>(&Clock::current()) != nullptr; }

GraphPulse::GraphPulse() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTick_) onTick_();
    });
}

void GraphPulse::start(int intervalMs, std::function<void()> onTick) {
    stop();
    onTick_ = std::move(onTick);
    manual_ = graphTimingOnManualClock();
    if (manual_) {
        clockTimer_.startPeriodic(intervalMs, [this] { onTick_(); });
    } else {
        timer_.start(intervalMs);
    }
}

void GraphPulse::stop() {
    timer_.stop();
    clockTimer_.stop();
}

bool GraphPulse::isActive() const { return timer_.isActive() || clockTimer_.isActive(); }

GraphTween::GraphTween(std::function<void(double)> onValue, std::function<void()> onDone)
    : onValue_(std::move(onValue)), onDone_(std::move(onDone)) {
    anim_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&anim_, &QVariantAnimation::valueChanged, [this](const QVariant& v) {
        if (manual_ || !running_) return;
        value_ = v.toDouble();
        onValue_(value_);
    });
    QObject::connect(&anim_, &QAbstractAnimation::finished, [this] {
        if (!manual_ && running_) finish();
    });
}

void GraphTween::run(double from, double to, int durationMs) {
    stop();
    manual_ = graphTimingOnManualClock();
    durationMs_ = std::max(1, durationMs);
    running_ = true;
    paused_ = false;
    value_ = from;
    anim_.setStartValue(from);
    anim_.setEndValue(to);
    anim_.setDuration(durationMs_);
    if (manual_) {
        startMs_ = Clock::current().nowMs();
        anim_.setCurrentTime(0);
        pulse_.startPeriodic(16, [this] { step(Clock::current().nowMs() - startMs_); });
    } else {
        anim_.start();
    }
}

void GraphTween::step(qint64 elapsedMs) {
    anim_.setCurrentTime(int(std::min<qint64>(elapsedMs, durationMs_)));
    value_ = anim_.currentValue().toDouble();
    onValue_(value_);
    if (elapsedMs >= durationMs_) finish();
}

void GraphTween::finish() {
    pulse_.stop();
    running_ = false;
    paused_ = false;
    value_ = anim_.endValue().toDouble();
    if (onDone_) onDone_();
}

void GraphTween::stop() {
    running_ = false;
    paused_ = false;
    pulse_.stop();
    anim_.stop();
}

void GraphTween::pause() {
    if (!running_ || paused_) return;
    paused_ = true;
    if (manual_) {
        pausedAtMs_ = Clock::current().nowMs();
        pulse_.stop();
    } else {
        anim_.pause();
    }
}

void GraphTween::resume() {
    if (!running_ || !paused_) return;
    paused_ = false;
    if (manual_) {
        startMs_ += Clock::current().nowMs() - pausedAtMs_;
        pulse_.startPeriodic(16, [this] { step(Clock::current().nowMs() - startMs_); });
    } else {
        anim_.resume();
    }
}

}  // namespace skerrow
