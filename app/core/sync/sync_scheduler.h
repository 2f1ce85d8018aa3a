#pragma once

// When one vault's sync rounds run: on request (syncNow, which joins a running round and asks
// for one more after it), on a heartbeat whose delay doubles with each failed timer round (at
// most 32 times the interval), and once 8 s after the last local edit. Rounds of one engine
// never overlap. The outcome of every timer-started round goes to the vault's sync status. All
// timers run on the clock facility; everything runs on the UI thread.

#include "core/sync/sync_round_outcome.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct SyncSchedulerInputs {
    QString vaultDir;  // names the vault in the sync status
    qint64 heartbeatIntervalMs = 900'000;
    // The engine's stop check: disposed, or the sync generation moved on.
    std::function<bool()> isStopped;
    // One round. Raises on failure (reported by the round itself).
    std::function<QCoro::Task<SyncRoundOutcome>()> round;
    // After every completed heartbeat round; its failure is ignored.
    std::function<QCoro::Task<void>()> onAfterSync;
    // Unresolved conflicts, read after a completed timer round.
    std::function<int()> unresolvedConflicts;
    // The short status text of a failed round.
    std::function<QString(const std::exception&)> friendlyError;
};

class SKERROW_APP_API SyncScheduler {
public:
    static constexpr qint64 kPushDelayMs = 8'000;
    static constexpr int kMaxBackoffDoublings = 5;  // 2^5 = 32 times the interval
    static inline const QString kAuthFailedText = QStringLiteral("Authentication failed");

    explicit SyncScheduler(SyncSchedulerInputs inputs);
    ~SyncScheduler();  // disposes
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;

    // Runs a round, or joins the running one; ends with that round's outcome or failure. A call
    // during a round asks for one more round after it (however many calls, one more round).
    // Stopped: skipped "stopped" at once.
    QCoro::Task<SyncRoundOutcome> syncNow();
    // syncNow with its outcome published as a heartbeat round's is (onAfterSync included), for
    // the round the controller starts itself; the back-off stays as it is and a failure, once
    // shown, passes to the caller.
    QCoro::Task<SyncRoundOutcome> syncNowReporting();
    // Completes once no round runs (at once when none does), without asking for another round;
    // a round's failure is not passed on.
    QCoro::Task<void> whenIdle();
    // Failures back to 0 and the next heartbeat one interval from now.
    void startHeartbeat();
    // (Re)starts the 8 s push timer: a burst of edits gives one round 8 s after the last.
    void schedulePushSoon();
    // Final: timers cancelled, nothing starts again, no status is published; a running round
    // ends at its stop check.
    void dispose();

    bool roundRunning() const;
    int consecutiveFailures() const;
    // The delay the next heartbeat is (or would be) scheduled with.
    qint64 nextHeartbeatDelayMs() const;
    bool heartbeatPending() const;
    bool pushPending() const;

    struct State;  // shared with rounds and timers in flight

private:
    std::shared_ptr<State> state_;
};

}  // namespace skerrow
