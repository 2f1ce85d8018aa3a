#include "utils/clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_map>

namespace skerrow {

namespace {
Clock* installed = nullptr;

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
}  // namespace

Clock& Clock::current() { return installed ? *installed : systemClock(); }
void Clock::setCurrent(Clock* clock) { installed = clock; }

struct SystemClock::Impl {
    TimerId nextId = 1;
    std::unordered_map<TimerId, QTimer*> timers;
};

SystemClock::SystemClock() : impl_(std::make_unique<Impl>()) {}

SystemClock::~SystemClock() {
    for (auto& [id, timer] : impl_->timers) delete timer;
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::steadyMs() const {
    // CLOCK_MONOTONIC on Linux, which the event loop's timers keep to and a suspend stops.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Clock::TimerId SystemClock::schedule(qint64 delayMs, Callback callback) {
    const TimerId id = impl_->nextId++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [this, id, cb = std::move(callback)] {
        auto it = impl_->timers.find(id);
        if (it == impl_->timers.end()) return;
        it->second->deleteLater();
        impl_->timers.erase(it);
        cb();
    });
    impl_->timers.emplace(id, timer);
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancel(TimerId id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    impl_->timers.erase(it);
}

ManualClock::ManualClock(qint64 startMs) : now_(startMs) {}

Clock::TimerId ManualClock::schedule(qint64 delayMs, Callback callback) {
    const TimerId id = nextId_++;
    timers_.emplace(std::make_pair(now_ + qMax<qint64>(0, delayMs), id), std::move(callback));
    return id;
}

void ManualClock::cancel(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

void ManualClock::jumpWall(qint64 ms) {
    std::map<std::pair<qint64, TimerId>, Callback> moved;
    for (auto& [key, callback] : timers_) moved.emplace(std::make_pair(key.first + ms, key.second), std::move(callback));
    timers_ = std::move(moved);
    now_ += ms;
    jumped_ += ms;
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto node = timers_.extract(timers_.begin());
        now_ = qMax(now_, node.key().first);
        node.mapped()();
        // Let coroutines resumed by the callback run their queued continuations.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    now_ = target;
}

void Timer::start(qint64 delayMs, Clock::Callback callback) {
    stop();
    periodic_ = false;
    interval_ = delayMs;
    callback_ = std::make_shared<Clock::Callback>(std::move(callback));
    arm();
}

void Timer::startPeriodic(qint64 intervalMs, Clock::Callback callback) {
    stop();
    periodic_ = true;
    interval_ = intervalMs;
    callback_ = std::make_shared<Clock::Callback>(std::move(callback));
    arm();
}

void Timer::arm() {
    clock_ = &Clock::current();
    auto cb = callback_;
    id_ = clock_->schedule(interval_, [this, cb] {
        id_ = 0;
        if (periodic_) arm();
        (*cb)();  // the timer may be restarted or destroyed from here on
    });
}

void Timer::stop() {
    if (id_ != 0 && clock_) clock_->cancel(id_);
    id_ = 0;
}

namespace {
struct SleepAwaiter {
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { Clock::current().schedule(ms, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<void> sleepFor(qint64 ms) { co_await SleepAwaiter{ms}; }

namespace {
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { QTimer::singleShot(0, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<void> yieldToEventLoop() { co_await YieldAwaiter{}; }

}  // namespace skerrow
