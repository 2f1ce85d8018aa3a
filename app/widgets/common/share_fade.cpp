#include "widgets/common/share_fade.h"

#include <algorithm>

namespace skerrow {

ShareFade::ShareFade(double initial, qint64 durationMs, Easing easing, std::function<bool()> seen,
                     std::function<void()> apply)
    : value_(initial),
      target_(initial),
      durationMs_(durationMs),
      easing_(easing),
      seen_(std::move(seen)),
      apply_(std::move(apply)) {}

void ShareFade::moveTo(double target) {
    target_ = target;
    if (!seen_()) {
        timer_.stop();
        value_ = target;
        apply_();
        return;
    }
    from_ = value_;
    startMs_ = Clock::current().nowMs();
    apply_();
    timer_.startPeriodic(16, [this] { tick(); });
}

void ShareFade::land() {
    if (!timer_.isActive()) return;
    timer_.stop();
    value_ = target_;
    apply_();
}

void ShareFade::tick() {
    const double t = std::clamp(double(Clock::current().nowMs() - startMs_) / double(durationMs_), 0.0, 1.0);
    if (!seen_() || t >= 1.0) {
        value_ = target_;
        timer_.stop();
    } else {
        value_ = from_ + (target_ - from_) * easing_(t);
    }
    apply_();
}

}  // namespace skerrow
