// Sync rounds on the clock: calls during a round join it and one more round follows, the
// heartbeat backs off to 32 intervals and comes back after a success, one push round 8 s after
// the last of a burst of edits, nothing after dispose, and the status each timer round leaves.

#include "core/sync/sync_scheduler.h"

#include "core/sync/sync_client.h"
#include "core/sync/sync_status_service.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <deque>
#include <optional>
#include <stdexcept>

using namespace skerrow;

namespace {

// What one fake round does when it ends.
enum class Ends { completed, refused, skippedOther, remoteMissing, throwsAuth, throwsOther };

struct Fake {
    int started = 0;
    bool hold = false;                       // rounds wait on a gate the test opens
    std::deque<Completion<void>> gates;      // one per held round, oldest first
    std::deque<Ends> plan;                   // how the next rounds end; empty: completed
    bool stopped = false;                    // the engine's generation moved
    int conflicts = 0;
    int afterSync = 0;

    QCoro::Task<SyncRoundOutcome> round(std::function<bool()> isStopped) {
        ++started;
        Ends ends = Ends::completed;
        if (!plan.empty()) {
            ends = plan.front();
            plan.pop_front();
        }
        if (hold) {
            Completion<void> gate;
            gates.push_back(gate);
            co_await gate;
        }
        if (isStopped()) co_return SyncRoundOutcome::skippedFor(SyncSkipReason::stopped);
        switch (ends) {
        case Ends::completed: co_return SyncRoundOutcome::completed();
        case Ends::refused: co_return SyncRoundOutcome::skippedFor(SyncSkipReason::credentialsRefused);
        case Ends::skippedOther: co_return SyncRoundOutcome::skippedFor(SyncSkipReason::anotherDevice);
        case Ends::remoteMissing: co_return SyncRoundOutcome::skippedFor(SyncSkipReason::remoteMissing);
        case Ends::throwsAuth: throw AuthRequired();
        case Ends::throwsOther: throw std::runtime_error("server said no");
        }
        co_return SyncRoundOutcome::completed();
    }
    void open() {
        ASSERT_FALSE(gates.empty());
        Completion<void> g = gates.front();
        gates.pop_front();
        g.complete();
    }
};

struct Result {
    bool done = false;
    std::optional<SyncRoundOutcome> outcome;
    QString error;
};

QCoro::Task<void> collect(QCoro::Task<SyncRoundOutcome> task, Result& r) {
    try {
        r.outcome = co_await task;
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    r.done = true;
}

class SyncSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vault = QStringLiteral("/tmp/scheduler-vault-%1").arg(::testing::UnitTest::GetInstance()->current_test_info()->line());
        scheduler = make();
    }
    void TearDown() override {
        scheduler.reset();
        SyncStatusService::instance().forget(vault);
    }
    std::unique_ptr<SyncScheduler> make() {
        SyncSchedulerInputs in;
        in.vaultDir = vault;
        in.heartbeatIntervalMs = 900'000;
        in.isStopped = [this] { return fake.stopped; };
        in.round = [this]() -> QCoro::Task<SyncRoundOutcome> {
            return fake.round([this] { return fake.stopped || disposedHere; });
        };
        in.onAfterSync = [this]() -> QCoro::Task<void> {
            ++fake.afterSync;
            co_return;
        };
        in.unresolvedConflicts = [this] { return fake.conflicts; };
        in.friendlyError = [](const std::exception& e) { return QStringLiteral("short: ") + QString::fromUtf8(e.what()); };
        return std::make_unique<SyncScheduler>(std::move(in));
    }
    SyncStatusState status() const { return SyncStatusService::instance().state(vault); }
    // The heartbeat fires exactly delayMs from now: not a millisecond earlier.
    void expectHeartbeatAfter(qint64 delayMs) {
        const int before = fake.started;
        clock->advance(delayMs - 1);
        EXPECT_EQ(fake.started, before) << "heartbeat came early, expected after " << delayMs;
        clock->advance(1);
        EXPECT_EQ(fake.started, before + 1) << "no heartbeat after " << delayMs;
    }

    ScopedManualClock clock;
    QString vault;
    Fake fake;
    bool disposedHere = false;
    std::unique_ptr<SyncScheduler> scheduler;
};

TEST_F(SyncSchedulerTest, CallsDuringARoundJoinItAndExactlyOneMoreRoundFollows) {
    fake.hold = true;
    Result first, joined[3];
    auto t0 = collect(scheduler->syncNow(), first);
    ASSERT_EQ(fake.started, 1);
    ASSERT_TRUE(scheduler->roundRunning());
    auto t1 = collect(scheduler->syncNow(), joined[0]);
    auto t2 = collect(scheduler->syncNow(), joined[1]);
    auto t3 = collect(scheduler->syncNow(), joined[2]);
    EXPECT_EQ(fake.started, 1) << "a call during a round started another";
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(joined[0].done);

    fake.open();
    EXPECT_TRUE(first.done);
    for (const Result& r : joined) {
        EXPECT_TRUE(r.done);
        ASSERT_TRUE(r.outcome);
        EXPECT_TRUE(r.outcome->isCompleted());
    }
    EXPECT_EQ(fake.started, 2) << "one more round follows the joined one";
    fake.open();
    EXPECT_EQ(fake.started, 2) << "the follow-up round asked for nothing more";
    EXPECT_FALSE(scheduler->roundRunning());
}

TEST_F(SyncSchedulerTest, TheRoundsFailureReachesEveryCallerAndTheFollowUpStillRuns) {
    fake.hold = true;
    fake.plan = {Ends::throwsOther, Ends::completed};
    Result first, joined;
    auto t0 = collect(scheduler->syncNow(), first);
    auto t1 = collect(scheduler->syncNow(), joined);
    fake.open();
    EXPECT_EQ(first.error, QStringLiteral("server said no"));
    EXPECT_EQ(joined.error, QStringLiteral("server said no"));
    EXPECT_EQ(fake.started, 2) << "a failed round is followed as well";
    fake.open();
    Result later;
    fake.hold = false;
    auto t2 = collect(scheduler->syncNow(), later);
    ASSERT_TRUE(later.outcome);
    EXPECT_TRUE(later.outcome->isCompleted());
    EXPECT_EQ(fake.started, 3);
}

TEST_F(SyncSchedulerTest, HeartbeatBacksOffToThirtyTwoIntervalsAndASuccessBringsItBack) {
    fake.plan = {Ends::throwsOther, Ends::throwsOther, Ends::throwsOther, Ends::throwsOther,
                 Ends::throwsOther, Ends::throwsOther, Ends::completed, Ends::completed};
    scheduler->startHeartbeat();
    // The first heartbeat one interval after start, then 1800, 3600, 7200, 14400, 28800, 28800.
    const qint64 waits[] = {900'000, 1'800'000, 3'600'000, 7'200'000, 14'400'000, 28'800'000, 28'800'000};
    for (int i = 0; i < int(std::size(waits)); ++i) {
        SCOPED_TRACE(i);
        expectHeartbeatAfter(waits[i]);
    }
    EXPECT_EQ(scheduler->consecutiveFailures(), 0) << "the seventh round succeeded";
    EXPECT_EQ(status().status, SyncStatus::synced);
    expectHeartbeatAfter(900'000);
}

TEST_F(SyncSchedulerTest, FailedPushRoundsCountTowardTheBackOffAndStartHeartbeatResetsIt) {
    fake.plan = {Ends::throwsOther, Ends::throwsOther};
    scheduler->startHeartbeat();
    scheduler->schedulePushSoon();
    clock->advance(SyncScheduler::kPushDelayMs);
    scheduler->schedulePushSoon();
    clock->advance(SyncScheduler::kPushDelayMs);
    EXPECT_EQ(fake.started, 2);
    EXPECT_EQ(scheduler->consecutiveFailures(), 2);
    EXPECT_EQ(status().errorMessage, QStringLiteral("short: server said no"));
    // The heartbeat set at start keeps its time; the one after it waits 4 intervals.
    expectHeartbeatAfter(900'000 - 2 * SyncScheduler::kPushDelayMs);
    expectHeartbeatAfter(900'000);  // that one succeeded
    scheduler->startHeartbeat();
    EXPECT_EQ(scheduler->nextHeartbeatDelayMs(), 900'000);
}

TEST_F(SyncSchedulerTest, EditsEveryThreeSecondsForAMinuteGiveOnePushRoundEightSecondsAfterTheLast) {
    for (int s = 0; s <= 60; s += 3) {
        scheduler->schedulePushSoon();
        clock->advance(3'000);
        EXPECT_EQ(fake.started, 0) << "a push round during the edits, at " << s << " s";
    }
    // The last edit was 3 s ago.
    clock->advance(SyncScheduler::kPushDelayMs - 3'000 - 1);
    EXPECT_EQ(fake.started, 0);
    clock->advance(1);
    EXPECT_EQ(fake.started, 1);
    EXPECT_EQ(status().status, SyncStatus::synced);
    EXPECT_EQ(fake.afterSync, 0) << "the push round does not reload";
    clock->advance(60LL * 60 * 1000);
    EXPECT_EQ(fake.started, 1) << "the push timer scheduled itself again";
}

TEST_F(SyncSchedulerTest, TimerRoundsPublishWhatTheRoundEndedWith) {
    struct Case {
        const char* name;
        bool heartbeat;
        Ends ends;
        int conflicts;
        SyncStatus want;
        QString message;
        int failures;
    };
    const QString auth = QStringLiteral("Authentication failed");
    const QString missing = QStringLiteral("Remote vault not found (no index.json); nothing was changed");
    const Case cases[] = {
        {"heartbeat completed", true, Ends::completed, 0, SyncStatus::synced, {}, 0},
        // Not synced, though nothing failed: the back-off stays.
        {"heartbeat remote missing", true, Ends::remoteMissing, 0, SyncStatus::error, missing, 0},
        {"heartbeat with conflicts", true, Ends::completed, 3, SyncStatus::conflict, {}, 0},
        {"push with conflicts", false, Ends::completed, 2, SyncStatus::conflict, {}, 0},
        {"heartbeat refused", true, Ends::refused, 0, SyncStatus::error, auth, 1},
        {"push refused", false, Ends::refused, 0, SyncStatus::error, auth, 1},
        {"heartbeat raised AuthRequired", true, Ends::throwsAuth, 0, SyncStatus::error, auth, 1},
        {"push raised AuthRequired", false, Ends::throwsAuth, 0, SyncStatus::error, auth, 1},
        {"push failed", false, Ends::throwsOther, 0, SyncStatus::error, QStringLiteral("short: server said no"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduler = make();
        SyncStatusService::instance().forget(vault);
        fake.plan = {c.ends};
        fake.conflicts = c.conflicts;
        fake.afterSync = 0;
        const int before = fake.started;
        if (c.heartbeat) {
            scheduler->startHeartbeat();
            clock->advance(900'000);
        } else {
            scheduler->schedulePushSoon();
            clock->advance(SyncScheduler::kPushDelayMs);
        }
        ASSERT_EQ(fake.started, before + 1);
        const SyncStatusState s = status();
        EXPECT_EQ(s.status, c.want) << syncStatusName(s.status).toStdString();
        if (c.want == SyncStatus::conflict) {
            EXPECT_EQ(s.conflictCount, c.conflicts);
        }
        if (!c.message.isEmpty()) {
            EXPECT_EQ(s.errorMessage, c.message);
        }
        EXPECT_EQ(scheduler->consecutiveFailures(), c.failures);
        EXPECT_EQ(fake.afterSync, c.heartbeat && c.ends == Ends::completed ? 1 : 0);
    }
}

// The controller's own round is published as a heartbeat round is, onAfterSync included, but it
// moves no back-off and its failure reaches the caller after the status shows it.
TEST_F(SyncSchedulerTest, ARequestedReportingRoundPublishesAndPassesItsFailureOn) {
    struct Case {
        const char* name;
        Ends ends;
        int conflicts;
        SyncStatus want;
        QString message;
        bool raises;
    };
    const QString auth = QStringLiteral("Authentication failed");
    const Case cases[] = {
        {"completed", Ends::completed, 0, SyncStatus::synced, {}, false},
        {"with conflicts", Ends::completed, 2, SyncStatus::conflict, {}, false},
        {"refused", Ends::refused, 0, SyncStatus::error, auth, false},
        {"remote missing", Ends::remoteMissing, 0, SyncStatus::error,
         QStringLiteral("Remote vault not found (no index.json); nothing was changed"), false},
        {"raised AuthRequired", Ends::throwsAuth, 0, SyncStatus::error, auth, true},
        {"failed", Ends::throwsOther, 0, SyncStatus::error, QStringLiteral("short: server said no"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduler = make();
        SyncStatusService::instance().forget(vault);
        fake.plan = {Ends::throwsOther, c.ends};
        fake.conflicts = c.conflicts;
        fake.afterSync = 0;
        scheduler->schedulePushSoon();
        clock->advance(SyncScheduler::kPushDelayMs);  // one failed timer round: back-off 1
        ASSERT_EQ(scheduler->consecutiveFailures(), 1);
        Result r;
        auto t = collect(scheduler->syncNowReporting(), r);
        ASSERT_TRUE(r.done);
        EXPECT_EQ(!r.error.isEmpty(), c.raises) << r.error.toStdString();
        const SyncStatusState s = status();
        EXPECT_EQ(s.status, c.want) << syncStatusName(s.status).toStdString();
        EXPECT_EQ(s.conflictCount, c.want == SyncStatus::conflict ? c.conflicts : 0);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(s.errorMessage, c.message);
        }
        EXPECT_EQ(scheduler->consecutiveFailures(), 1);
        EXPECT_EQ(fake.afterSync, c.ends == Ends::completed ? 1 : 0);
    }
}

TEST_F(SyncSchedulerTest, ARoundSkippedForAnotherDeviceLeavesTheStatusItFound) {
    SyncStatusService::instance().setConflict(vault, 4);
    fake.plan = {Ends::skippedOther};
    scheduler->startHeartbeat();
    clock->advance(900'000);
    ASSERT_EQ(fake.started, 1);
    EXPECT_EQ(status().status, SyncStatus::conflict);
    EXPECT_EQ(status().conflictCount, 4);
    EXPECT_EQ(scheduler->consecutiveFailures(), 0);
    EXPECT_TRUE(scheduler->heartbeatPending());
}

TEST_F(SyncSchedulerTest, StoppedMidRoundNoTimerFiresAfterAndSyncNowReturnsAtOnce) {
    for (const bool byGeneration : {false, true}) {
        SCOPED_TRACE(byGeneration ? "generation moved" : "disposed");
        scheduler = make();
        SyncStatusService::instance().forget(vault);
        fake = Fake{};
        disposedHere = false;
        fake.hold = true;
        scheduler->startHeartbeat();
        clock->advance(900'000);
        ASSERT_EQ(fake.started, 1);
        scheduler->schedulePushSoon();
        Result joined;
        auto t = collect(scheduler->syncNow(), joined);  // asks for a follow-up round
        if (byGeneration) {
            fake.stopped = true;
        } else {
            scheduler->dispose();
            disposedHere = true;
            EXPECT_EQ(clock->pendingTimers(), 0) << "dispose left its timers set";
        }
        fake.open();
        ASSERT_TRUE(joined.outcome);
        EXPECT_TRUE(joined.outcome->is(SyncSkipReason::stopped));
        EXPECT_EQ(fake.started, 1) << "a follow-up round after the stop";
        EXPECT_EQ(status().status, SyncStatus::syncing) << "a stopped round published an outcome";
        clock->advance(48LL * 60 * 60 * 1000);
        EXPECT_EQ(fake.started, 1) << "a timer started a round after the stop";
        EXPECT_FALSE(scheduler->heartbeatPending());
        Result later;
        auto t2 = collect(scheduler->syncNow(), later);
        EXPECT_TRUE(later.done) << "syncNow waited after the stop";
        ASSERT_TRUE(later.outcome);
        EXPECT_TRUE(later.outcome->is(SyncSkipReason::stopped));
        EXPECT_EQ(fake.started, 1);
        scheduler->schedulePushSoon();
        scheduler->startHeartbeat();
        clock->advance(48LL * 60 * 60 * 1000);
        EXPECT_EQ(fake.started, 1);
    }
}

TEST_F(SyncSchedulerTest, ATimerFiringDuringARequestedRoundJoinsIt) {
    fake.hold = true;
    scheduler->startHeartbeat();
    Result asked;
    auto t = collect(scheduler->syncNow(), asked);
    clock->advance(900'000);  // heartbeat during the round
    EXPECT_EQ(fake.started, 1);
    EXPECT_EQ(status().status, SyncStatus::syncing);
    fake.open();
    EXPECT_TRUE(asked.done);
    EXPECT_EQ(status().status, SyncStatus::synced) << "the heartbeat took the joined round's outcome";
    EXPECT_EQ(fake.started, 2) << "the heartbeat's join asked for one more round";
    fake.open();
    EXPECT_TRUE(scheduler->heartbeatPending());
}

}  // namespace
