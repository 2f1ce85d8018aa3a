#include "ui/sidebar/clock_fade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>

namespace skerrow::sidebar {

ClockFade::ClockFade(QWidget* target, qint64 durationMs, double opacity)
    : widget_(target), effect_(new QGraphicsOpacityEffect(target)), durationMs_(std::max<qint64>(1, durationMs)) {
    target->setGraphicsEffect(effect_);
    setOpacity(opacity);
}

double ClockFade::opacity() const { return effect_ ? effect_->opacity() : to_; }

void ClockFade::stop() {
    running_ = false;
    ++*generation_;
}

void ClockFade::scheduleStep() {
    Clock::current().schedule(kStepMs, [this, weak = std::weak_ptr<quint64>(generation_), at = *generation_] {
        const std::shared_ptr<quint64> g = weak.lock();
        if (!g || *g != at) return;
        step();
    });
}

void ClockFade::setOpacity(double opacity) {
    stop();
    from_ = to_ = opacity;
    if (effect_) effect_->setOpacity(opacity);
}

void ClockFade::fadeTo(double opacity) {
    if (opacity == to_ && (running() || this->opacity() == opacity)) return;
    if (!widget_ || !widget_->isVisible()) return setOpacity(opacity);
    from_ = this->opacity();
    to_ = opacity;
    startMs_ = Clock::current().nowMs();
    stop();
    running_ = true;
    scheduleStep();
}

void ClockFade::step() {
    if (!effect_ || !widget_ || !widget_->isVisible()) return setOpacity(to_);
    const double t = std::clamp(double(Clock::current().nowMs() - startMs_) / double(durationMs_), 0.0, 1.0);
    effect_->setOpacity(from_ + (to_ - from_) * t);
    if (t >= 1) stop();
    else scheduleStep();
}

}  // namespace skerrow::sidebar
