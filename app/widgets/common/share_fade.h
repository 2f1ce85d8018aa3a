#pragma once

#include "utils/clock.h"

#include <functional>

namespace skerrow {

// A shown share (0 folded, 1 open) that moves to its target over a fixed time on the clock
// facility, a frame each 16 ms, while its owner is seen; unseen, it lands at once, so nothing
// animates for nobody. `apply` draws the current share after every change.
class ShareFade {
public:
    using Easing = double (*)(double);
    ShareFade(double initial, qint64 durationMs, Easing easing, std::function<bool()> seen,
              std::function<void()> apply);

    double value() const { return value_; }
    double target() const { return target_; }
    bool running() const { return timer_.isActive(); }

    void moveTo(double target);
    // A fade under way ends at its target now (the owner is being hidden).
    void land();

private:
    void tick();

    double value_;
    double target_;
    double from_ = 0;
    qint64 startMs_ = 0;
    qint64 durationMs_;
    Easing easing_;
    std::function<bool()> seen_;
    std::function<void()> apply_;
    Timer timer_;
};

}  // namespace skerrow
