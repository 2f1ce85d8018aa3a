#include "core/backup/backup_scheduler.h"

#include "config/s.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <coroutine>
#include <utility>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("BackupScheduler");
}

struct BackupScheduler::State {
    BackupService service;
    OnSuccess onSuccess;
    OnFailure onFailure;
    Options options;
    bool disposed = false;
    bool running = false;
    int hour = -1;
    int minute = 0;
    std::optional<qint64> nextDaily;
    Clock::TimerId dailyTimer = 0;
    Clock::TimerId retryTimer = 0;
    std::coroutine_handle<> retryWaiter;  // the run waiting for its retry
    Clock* clock = nullptr;  // the clock the timers were set on
};

namespace {

using StatePtr = std::shared_ptr<BackupScheduler::State>;

QCoro::Task<void> runWithRetries(StatePtr s, bool retry);

void armDaily(const StatePtr& s) {
    if (s->disposed || s->hour < 0) return;
    Clock& clock = Clock::current();
    s->clock = &clock;
    const qint64 now = clock.nowMs();
    const qint64 at = BackupScheduler::nextOccurrenceMs(now, s->hour, s->minute);
    s->nextDaily = at;
    std::weak_ptr<BackupScheduler::State> weak = s;
    s->dailyTimer = clock.schedule(at - now, [weak] {
        StatePtr st = weak.lock();
        if (!st || st->disposed) return;
        st->dailyTimer = 0;
        // Computed again from the clock each day, so a changed clock or summer time holds.
        armDaily(st);
        if (!st->running) {
            auto t = runWithRetries(st, st->options.retryOnFail);
            Q_UNUSED(t);
        }
    });
}

// The wait before retry n (1-based): the first delay, doubled for each later one.
qint64 retryDelay(const BackupScheduler::Options& o, int n) {
    qint64 d = o.firstRetryDelayMs;
    for (int i = 1; i < n; ++i) d *= 2;
    return d;
}

QCoro::Task<void> waitRetry(StatePtr s, qint64 ms) {
    struct Waiter {
        StatePtr s;
        qint64 ms;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            Clock& clock = Clock::current();
            s->clock = &clock;
            s->retryWaiter = h;
            s->retryTimer = clock.schedule(ms, [st = s] {
                st->retryTimer = 0;
                std::exchange(st->retryWaiter, nullptr).resume();
            });
        }
        void await_resume() const {}
    };
    Waiter waiter{std::move(s), ms};
    co_await waiter;
}

QCoro::Task<void> runWithRetries(StatePtr s, bool retry) {
    if (s->disposed || s->running) co_return;
    s->running = true;
    for (int attempt = 0;; ++attempt) {
        QString error;
        try {
            BackupService service = s->service;
            const QString file = co_await service.createBackup();
            co_await service.purgeOld();
            s->running = false;
            if (!s->disposed && s->onSuccess)
                s->onSuccess(localized(QStringLiteral("Backup complete: "), QStringLiteral("备份完成：")) +
                             QDir::toNativeSeparators(file));
            co_return;
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        log::error(kTag, QStringLiteral("Backup failed (attempt %1): ").arg(attempt + 1) + error);
        if (!s->disposed && s->onFailure) s->onFailure(error);
        if (s->disposed || !retry || attempt >= s->options.maxRetries) break;
        auto wait = waitRetry(s, retryDelay(s->options, attempt + 1));
        co_await std::move(wait);
        if (s->disposed) break;
    }
    s->running = false;
}

}  // namespace

BackupScheduler::BackupScheduler(BackupService service, OnSuccess onSuccess, OnFailure onFailure, Options options)
    : state_(std::make_shared<State>(State{std::move(service), std::move(onSuccess), std::move(onFailure), options})) {
    // Built as a vault opens: the scratch that killed backups and restores left goes now, not
    // only at the next backup, which may be a day away or never.
    auto sweep = [](BackupService service) -> QCoro::Task<void> {
        try {
            co_await service.clearAbandonedScratch();
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Clearing unfinished backups and restores"), e);
        }
    };
    auto t = sweep(state_->service);
    Q_UNUSED(t);
}

BackupScheduler::~BackupScheduler() { dispose(); }

qint64 BackupScheduler::nextOccurrenceMs(qint64 nowMs, int hour, int minute) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const QTime at(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
    QDateTime next(now.date(), at);
    if (next.toMSecsSinceEpoch() <= nowMs) next = QDateTime(now.date().addDays(1), at);
    return next.toMSecsSinceEpoch();
}

void BackupScheduler::startDailyAt(int hour, int minute) {
    if (state_->disposed) return;
    if (state_->dailyTimer && state_->clock) state_->clock->cancel(state_->dailyTimer);
    state_->dailyTimer = 0;
    state_->hour = std::clamp(hour, 0, 23);
    state_->minute = std::clamp(minute, 0, 59);
    armDaily(state_);
}

QCoro::Task<void> BackupScheduler::runOnce() {
    auto t = runWithRetries(state_, false);
    co_await std::move(t);
}

void BackupScheduler::dispose() {
    State& s = *state_;
    if (s.disposed) return;
    s.disposed = true;
    if (s.clock) {
        if (s.dailyTimer) s.clock->cancel(s.dailyTimer);
        if (s.retryTimer) s.clock->cancel(s.retryTimer);
    }
    s.dailyTimer = 0;
    s.retryTimer = 0;
    s.nextDaily.reset();
    // A run waiting for its retry ends now, unheard, rather than stay suspended for ever.
    if (std::coroutine_handle<> h = std::exchange(s.retryWaiter, nullptr)) {
        StatePtr keep = state_;
        h.resume();
    }
}

std::optional<qint64> BackupScheduler::nextDailyMs() const { return state_->nextDaily; }
bool BackupScheduler::running() const { return state_->running; }
const BackupService& BackupScheduler::service() const { return state_->service; }

}  // namespace skerrow
