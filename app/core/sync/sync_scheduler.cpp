#include "core/sync/sync_scheduler.h"

#include "config/s.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_status_service.h"
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace skerrow {

struct SyncScheduler::State {
    SyncSchedulerInputs inputs;
    bool disposed = false;
    std::optional<Completion<SyncRoundOutcome>> running;
    bool resyncRequested = false;
    int failures = 0;
    Clock::TimerId heartbeatTimer = 0;
    Clock::TimerId pushTimer = 0;
    Clock* clock = nullptr;  // the clock the timers were set on

    bool stopped() const { return disposed || (inputs.isStopped && inputs.isStopped()); }
    void cancel(Clock::TimerId& id) {
        if (id && clock) clock->cancel(id);
        id = 0;
    }
};

namespace {

using StatePtr = std::shared_ptr<SyncScheduler::State>;

qint64 heartbeatDelay(const SyncScheduler::State& s) {
    const int k = std::clamp(s.failures, 0, SyncScheduler::kMaxBackoffDoublings);
    return std::max<qint64>(1, s.inputs.heartbeatIntervalMs) << k;
}

QCoro::Task<SyncRoundOutcome> runOrJoin(StatePtr s);

QCoro::Task<void> resyncIgnoringFailure(StatePtr s) {
    try {
        co_await runOrJoin(s);
    } catch (...) {
    }
}

QCoro::Task<SyncRoundOutcome> runOrJoin(StatePtr s) {
    if (s->stopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
    if (s->running) {
        s->resyncRequested = true;
        const Completion<SyncRoundOutcome> running = *s->running;
        co_return co_await running;
    }
    Completion<SyncRoundOutcome> done;
    s->running = done;
    std::exception_ptr error;
    SyncRoundOutcome outcome;
    try {
        outcome = co_await s->inputs.round();
    } catch (...) {
        error = std::current_exception();
    }
    s->running.reset();
    if (error)
        done.fail(error);
    else
        done.complete(outcome);
    // However many calls joined, one more round follows.
    if (std::exchange(s->resyncRequested, false) && !s->stopped()) {
        auto t = resyncIgnoringFailure(s);
        Q_UNUSED(t);
    }
    if (error) std::rethrow_exception(error);
    co_return outcome;
}

void scheduleNextHeartbeat(const StatePtr& s);

void setError(const SyncScheduler::State& s, const QString& text) { SyncStatusService::instance().setError(s.inputs.vaultDir, text); }

enum class Started { heartbeat, push, request };

// A round whose outcome goes to the vault's status. Timer rounds count toward the back-off and
// swallow their failure; a requested one leaves the back-off alone and passes its failure on.
QCoro::Task<SyncRoundOutcome> reportedRound(StatePtr s, Started by) {
    const auto stopped = SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
    if (s->stopped()) co_return stopped;
    const bool timer = by != Started::request;
    auto& status = SyncStatusService::instance();
    const QString vault = s->inputs.vaultDir;
    const SyncStatusState before = status.state(vault);
    status.setSyncing(vault);
    std::exception_ptr failure;
    SyncRoundOutcome outcome;
    try {
        outcome = co_await runOrJoin(s);
        if (s->stopped()) co_return stopped;
        if (outcome.isCompleted()) {
            if (timer) s->failures = 0;
            if (by != Started::push && s->inputs.onAfterSync) {
                try {
                    co_await s->inputs.onAfterSync();
                } catch (...) {
                }
                if (s->stopped()) co_return stopped;
            }
            const int n = s->inputs.unresolvedConflicts ? s->inputs.unresolvedConflicts() : 0;
            if (n < 1)
                status.setSynced(vault);
            else
                status.setConflict(vault, n);
        } else if (outcome.is(SyncSkipReason::credentialsRefused)) {
            // The round ends without failure, but the status must not read as synced.
            if (timer) ++s->failures;
            setError(*s, SyncScheduler::kAuthFailedText);
        } else if (outcome.is(SyncSkipReason::remoteMissing)) {
            // Nothing changed, but "synced" would hide that the remote vault is not there.
            setError(*s, S::currentOrEnglish().sync_status_remote_missing());
        } else {
            // Skipped without a change (another device, a declined key file, the valve): the
            // status the vault had before, the back-off as it was.
            status.update(vault, before);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (timer) ++s->failures;
        if (!s->stopped()) {
            try {
                std::rethrow_exception(failure);
            } catch (const AuthRequired&) {
                setError(*s, SyncScheduler::kAuthFailedText);
            } catch (const std::exception& e) {
                setError(*s, s->inputs.friendlyError ? s->inputs.friendlyError(e) : QString::fromUtf8(e.what()));
            } catch (...) {
                setError(*s, QStringLiteral("Sync failed"));
            }
        }
        if (!timer) std::rethrow_exception(failure);
    }
    co_return outcome;
}

QCoro::Task<void> timerRound(StatePtr s, bool heartbeat) {
    const Started why = heartbeat ? Started::heartbeat : Started::push;
    co_await reportedRound(s, why);
    if (heartbeat) scheduleNextHeartbeat(s);
}

void scheduleNextHeartbeat(const StatePtr& s) {
    if (s->stopped()) return;
    s->cancel(s->heartbeatTimer);
    Clock& clock = Clock::current();
    s->clock = &clock;
    std::weak_ptr<SyncScheduler::State> weak = s;
    s->heartbeatTimer = clock.schedule(heartbeatDelay(*s), [weak] {
        StatePtr st = weak.lock();
        if (!st) return;
        st->heartbeatTimer = 0;
        if (st->stopped()) return;
        auto t = timerRound(st, true);
        Q_UNUSED(t);
    });
}

}  // namespace

SyncScheduler::SyncScheduler(SyncSchedulerInputs inputs) : state_(std::make_shared<State>()) {
    state_->inputs = std::move(inputs);
}

SyncScheduler::~SyncScheduler() { dispose(); }

QCoro::Task<SyncRoundOutcome> SyncScheduler::syncNow() { return runOrJoin(state_); }

QCoro::Task<SyncRoundOutcome> SyncScheduler::syncNowReporting() { return reportedRound(state_, Started::request); }

QCoro::Task<void> SyncScheduler::whenIdle() {
    const StatePtr s = state_;
    while (s->running) {
        const Completion<SyncRoundOutcome> running = *s->running;
        try {
            co_await running;
        } catch (...) {
        }
    }
}

void SyncScheduler::startHeartbeat() {
    state_->cancel(state_->heartbeatTimer);
    state_->failures = 0;
    scheduleNextHeartbeat(state_);
}

void SyncScheduler::schedulePushSoon() {
    if (state_->stopped()) return;
    state_->cancel(state_->pushTimer);
    Clock& clock = Clock::current();
    state_->clock = &clock;
    std::weak_ptr<State> weak = state_;
    state_->pushTimer = clock.schedule(kPushDelayMs, [weak] {
        StatePtr st = weak.lock();
        if (!st) return;
        st->pushTimer = 0;
        if (st->stopped()) return;
        auto t = timerRound(st, false);
        Q_UNUSED(t);
    });
}

void SyncScheduler::dispose() {
    state_->disposed = true;
    state_->resyncRequested = false;
    state_->cancel(state_->heartbeatTimer);
    state_->cancel(state_->pushTimer);
}

bool SyncScheduler::roundRunning() const { return state_->running.has_value(); }
int SyncScheduler::consecutiveFailures() const { return state_->failures; }
qint64 SyncScheduler::nextHeartbeatDelayMs() const { return heartbeatDelay(*state_); }
bool SyncScheduler::heartbeatPending() const { return state_->heartbeatTimer != 0; }
bool SyncScheduler::pushPending() const { return state_->pushTimer != 0; }

}  // namespace skerrow
