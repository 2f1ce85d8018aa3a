#include "services/reminders/clock_jump_watch.h"

namespace skerrow {

void ClockJumpWatch::start() {
    wallMs_ = Clock::current().nowMs();
    steadyMs_ = Clock::current().steadyMs();
    timer_.startPeriodic(kIntervalMs, [this] { look(); });
}

void ClockJumpWatch::look() {
    const qint64 wall = Clock::current().nowMs();
    const qint64 steady = Clock::current().steadyMs();
    const qint64 jump = (wall - wallMs_) - (steady - steadyMs_);
    wallMs_ = wall;
    steadyMs_ = steady;
    if ((jump > kToleranceMs || jump < -kToleranceMs) && onJump_) onJump_(jump);
}

}  // namespace skerrow
