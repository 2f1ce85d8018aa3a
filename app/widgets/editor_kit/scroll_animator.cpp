#include "widgets/editor_kit/scroll_animator.h"

#include <algorithm>
#include <cmath>

namespace skerrow::kit {

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

ScrollAnimator::ScrollAnimator(std::function<int()> value, std::function<void(int)> setValue)
    : value_(std::move(value)), setValue_(std::move(setValue)) {}

void ScrollAnimator::animateTo(std::function<double()> target, double viewport, qint64 duration) {
    duration_ = std::max<qint64>(1, duration);
    target_ = std::move(target);
    const int now = value_();
    const double goal = target_();
    if (std::isnan(goal)) {
        stop();
        return;
    }
    const double far = jumpViewports * std::max(viewport, 1.0);
    if (std::abs(goal - now) > far) {
        // Land one viewport short of the goal, on the side we come from, and glide the rest.
        const int near = int(std::lround(goal + (goal > now ? -viewport : viewport)));
        setValue_(near);
    }
    from_ = value_();
    lastSet_ = int(from_);
    startMs_ = Clock::current().nowMs();
    if (std::lround(goal) == lastSet_) {
        stop();
        return;
    }
    if (!timer_.isActive()) timer_.startPeriodic(frameMs, [this] { frame(); });
}

void ScrollAnimator::stop() {
    timer_.stop();
    target_ = nullptr;
}

std::optional<double> ScrollAnimator::target() const {
    if (!isActive() || !target_) return std::nullopt;
    const double y = target_();
    if (std::isnan(y)) return std::nullopt;
    return y;
}

void ScrollAnimator::frame() {
    if (!target_ || value_() != lastSet_) {
        stop();  // someone else scrolled: theirs wins
        return;
    }
    const double t = double(Clock::current().nowMs() - startMs_) / double(duration_);
    const double goal = target_();
    if (std::isnan(goal)) {
        stop();  // the target is gone
        return;
    }
    const int next = t >= 1.0 ? int(std::lround(goal)) : int(std::lround(from_ + (goal - from_) * easeOutCubic(t)));
    setValue_(next);
    // The scroll range may cut the goal short: what the bar took is where we are.
    lastSet_ = value_();
    if (t >= 1.0) stop();
}

}  // namespace skerrow::kit
