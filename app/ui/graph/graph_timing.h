#pragma once

// The graph view's timing: a periodic pulse and eased tweens. On the system clock they are Qt's
// precise timer and QVariantAnimation; under a test's ManualClock both step on that clock, so a
// test moves the layout, a flight or a fade by advancing the clock.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QTimer>
#include <QVariantAnimation>
#include <functional>

namespace skerrow {

SKERROW_APP_API bool graphTimingOnManualClock();

class SKERROW_APP_API GraphPulse {
public:
    GraphPulse();
    void start(int intervalMs, std::function<void()> onTick);
    void stop();
    bool isActive() const;

private:
    bool manual_ = false;
    QTimer timer_;
    Timer clockTimer_;
    std::function<void()> onTick_;
};

class SKERROW_APP_API GraphTween {
public:
    GraphTween(std::function<void(double)> onValue, std::function<void()> onDone);
    // From `from` to `to` in durationMs on the out-cubic curve; replaces a running run.
    void run(double from, double to, int durationMs);
    // Ends the run where it is, without its done step.
    void stop();
    void pause();
    void resume();
    bool isRunning() const { return running_; }
    bool isPaused() const { return paused_; }
    double value() const { return value_; }

private:
    void step(qint64 elapsedMs);
    void finish();

    std::function<void(double)> onValue_;
    std::function<void()> onDone_;
    bool manual_ = false;
    QVariantAnimation anim_;
    Timer pulse_;
    qint64 startMs_ = 0, pausedAtMs_ = 0;
    int durationMs_ = 0;
    bool running_ = false, paused_ = false;
    double value_ = 0;
};

}  // namespace skerrow
