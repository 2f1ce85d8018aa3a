#pragma once

// Notices the wall clock moving otherwise than time passes: a resume from sleep (the program's
// timers keep to a steady clock, which stood still meanwhile, so those due in between have not
// fired) or the clock set forward or back. Looks every 15 s on the clock facility.

#include "utils/clock.h"

#include <functional>

namespace skerrow {

class ClockJumpWatch {
public:
    static constexpr qint64 kIntervalMs = 15'000;
    // Wall and steady clocks apart by more than this between two looks: a jump (a busy loop moves
    // both alike, so a late look is none).
    static constexpr qint64 kToleranceMs = 30'000;

    // Told how far the wall clock moved beyond the steady one (negative: set back).
    explicit ClockJumpWatch(std::function<void(qint64 jumpMs)> onJump) : onJump_(std::move(onJump)) {}
    void start();
    void stop() { timer_.stop(); }
    bool running() const { return timer_.isActive(); }

private:
    void look();

    std::function<void(qint64)> onJump_;
    Timer timer_;
    qint64 wallMs_ = 0;
    qint64 steadyMs_ = 0;
};

}  // namespace skerrow
