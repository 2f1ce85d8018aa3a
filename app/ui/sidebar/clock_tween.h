#pragma once

// A number that moves from one value to another over a fixed time, eased in and out, on the
// clock facility (so tests advance it by hand), handing each step to a setter. Like ClockFade,
// its steps are never cancelled on the clock, only disowned.

#include "utils/app_api.h"

#include <QtGlobal>
#include <functional>
#include <memory>

namespace skerrow::sidebar {

class SKERROW_APP_API ClockTween {
public:
    static constexpr qint64 kStepMs = 16;

    ClockTween(qint64 durationMs, std::function<void(double)> apply);
    // The same on another curve (the share of the time to the share of the way).
    ClockTween(qint64 durationMs, std::function<void(double)> apply, std::function<double(double)> curve);
    ~ClockTween();
    ClockTween(const ClockTween&) = delete;
    ClockTween& operator=(const ClockTween&) = delete;

    // Moves from `from` to `to` from now on, the first value at once.
    void start(double from, double to);
    // Sets the value without motion (a motion under way stops).
    void jump(double to);
    bool running() const { return running_; }
    double target() const { return to_; }
    // The eased share (0 to 1) of the way done after the given share of the time.
    static double eased(double t);
    // The usual ease-out, a cubic through (0, 0) and (0.58, 1), and no easing.
    static double easeOut(double t);
    static double linear(double t);

private:
    void scheduleStep();
    void step();

    qint64 durationMs_;
    std::function<void(double)> apply_;
    std::function<double(double)> curve_;
    double from_ = 0;
    double to_ = 0;
    qint64 startMs_ = 0;
    bool running_ = false;
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

}  // namespace skerrow::sidebar
