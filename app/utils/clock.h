#pragma once

// One clock and timer facility for the whole application. Production code runs
// on the system clock and Qt timers; tests install a ManualClock and advance it
// by hand, so that no test sleeps through a debounce.

#include <QDateTime>
#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class Clock {
public:
    using Callback = std::function<void()>;
    using TimerId = quint64;

    virtual ~Clock() = default;

    // Wall clock in milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
    // A clock the timers keep to, from an unstated origin: it never jumps, and stands still
    // while the machine sleeps; the wall clock moving otherwise shows a suspend or a time change.
    virtual qint64 steadyMs() const { return nowMs(); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Runs callback once after delayMs on the UI thread; cancel() before it fires drops it.
    virtual TimerId schedule(qint64 delayMs, Callback callback) = 0;
    virtual void cancel(TimerId id) = 0;

    // The clock in force; the system clock unless a test installed another.
    static Clock& current();
    // Installs a clock (nullptr restores the system clock). The caller keeps ownership.
    static void setCurrent(Clock* clock);
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    qint64 nowMs() const override;
    qint64 steadyMs() const override;
    TimerId schedule(qint64 delayMs, Callback callback) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A clock that moves only when told. Timers fire in due order during advance().
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    qint64 nowMs() const override { return now_; }
    TimerId schedule(qint64 delayMs, Callback callback) override;
    void cancel(TimerId id) override;

    void setNowMs(qint64 ms) { now_ = ms; }  // jumps without firing timers (a clock set back or forward)
    void advance(qint64 ms);                  // fires every timer that falls due, in order
    // The wall clock moved by ms as a resume from sleep or a time change moves it: the steady
    // clock stays, and every timer is as far off as it was (the system's timers keep to it).
    void jumpWall(qint64 ms);
    qint64 steadyMs() const override { return now_ - jumped_; }
    int pendingTimers() const { return int(timers_.size()); }

private:
    qint64 now_;
    qint64 jumped_ = 0;
    TimerId nextId_ = 1;
    std::map<std::pair<qint64, TimerId>, Callback> timers_;
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock {
public:
    explicit ScopedManualClock(qint64 startMs = 1'700'000'000'000) : clock_(startMs) { Clock::setCurrent(&clock_); }
    ~ScopedManualClock() { Clock::setCurrent(nullptr); }
    ManualClock& operator*() { return clock_; }
    ManualClock* operator->() { return &clock_; }

private:
    ManualClock clock_;
};

// A restartable one-shot or periodic timer on the current clock, stopped when destroyed.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(qint64 delayMs, Clock::Callback callback);         // one-shot; restarts when active
    void startPeriodic(qint64 intervalMs, Clock::Callback callback);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    void arm();
    Clock* clock_ = nullptr;
    Clock::TimerId id_ = 0;
    qint64 interval_ = 0;
    bool periodic_ = false;
    std::shared_ptr<Clock::Callback> callback_;
};

// Awaitable pause on the current clock.
QCoro::Task<void> sleepFor(qint64 ms);

// Lets the event loop turn once (queued events, input, painting) before the caller goes on;
// long loops on the UI thread call it now and then. Not a timer of the clock facility.
QCoro::Task<void> yieldToEventLoop();

}  // namespace skerrow
