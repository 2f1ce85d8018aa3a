#include "owned_frame.h"
#include "settle.h"
#include "test_support.h"
#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace skerrow;

TEST(Worker, RunsOffTheCallingThreadAndReturnsByValue) {
    QThread* caller = QThread::currentThread();
    auto [value, thread] = test::run(runInWorker([] { return std::make_pair(QStringLiteral("done"), QThread::currentThread()); }));
    EXPECT_EQ(value, QStringLiteral("done"));
    EXPECT_NE(thread, caller);
}

TEST(Worker, ExceptionsReachTheAwaitingCoroutineWithTheirType) {
    EXPECT_THROW(test::run(runInWorker([]() -> int { throw FormatError(QStringLiteral("bad")); })), FormatError);
    try {
        test::run(runInWorker([] { throw StateError(QStringLiteral("locked")); }));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("locked"));
    }
}

TEST(Worker, WhatTheWorkHeldIsLetGoOfBeforeTheCallerGoesOn) {
    // Shared with the work until it ends: the caller's copy is its own again when it goes on,
    // so a change does not copy it.
    for (int round = 0; round < 50; ++round) {
        QByteArray data(1 << 16, 'x');
        auto work = [data] { return data.size(); };
        EXPECT_EQ(test::run(runInWorker(std::move(work))), 1 << 16);
        EXPECT_TRUE(data.isDetached()) << "round " << round;
    }
}

namespace {
QCoro::Task<void> resumeAndWork(std::vector<int>& turnOfEach, const int& turn) {
    auto nothing = [] { return 0; };
    co_await runInWorker(nothing);
    turnOfEach.push_back(turn);
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 2) {
    }
}
}  // namespace

TEST(Worker, CallersOfManyWorkersEndingTogetherGoOnAcrossTurns) {
    // Counts the turns of the event loop.
    int turn = 0;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QMetaObject::Connection c = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [&] { ++turn; });
    std::vector<int> turnOfEach;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 40; ++i) tasks.push_back(resumeAndWork(turnOfEach, turn));
    // Every worker has ended before the loop turns again: all their callers are due at once.
    QThreadPool::globalInstance()->waitForDone();
    for (QCoro::Task<void>& t : tasks) test::run(std::move(t));
    QObject::disconnect(c);
    ASSERT_EQ(turnOfEach.size(), 40u);
    std::map<int, int> perTurn;
    for (int t : turnOfEach) ++perTurn[t];
    // 2 ms each against a turn's 8 ms: never all in one turn, and never many more than four.
    EXPECT_GE(perTurn.size(), 5u);
    for (const auto& [t, n] : perTurn) EXPECT_LE(n, 5) << "turn " << t;
}

TEST(AsyncMutex, ServesWaitersInArrivalOrderOneAtATime) {
    AsyncMutex mutex;
    QStringList events;
    int inside = 0, maxInside = 0;
    auto job = [&](QString name) -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        ++inside;
        maxInside = std::max(maxInside, inside);
        events << name + "+";
        auto pause = [] { QThread::msleep(5); };
        co_await runInWorker(pause);
        events << name + "-";
        --inside;
    };
    auto a = job("a");
    auto b = job("b");
    auto c = job("c");
    EXPECT_EQ(mutex.waiting(), 2);
    test::run(std::move(c));
    test::run(std::move(a));
    test::run(std::move(b));
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(events, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ReleasedGuardFreesTheLock) {
    AsyncMutex mutex;
    {
        auto g = test::run([&]() -> QCoro::Task<AsyncMutex::Guard> { co_return co_await mutex.lock(); }());
        EXPECT_TRUE(mutex.isLocked());
    }
    EXPECT_FALSE(mutex.isLocked());
}

// The mutex goes while one coroutine holds it and others wait: the holder's guard lets go without
// touching it, a waiter of lockUnlessGone() ends with no guard, a waiter of lock() is never
// resumed (its code would run on in what went).
TEST(AsyncMutex, WhenTheMutexGoesTheHolderLetsGoAndOnlyWaitersThatCanEndAreResumed) {
    auto mutex = std::make_unique<AsyncMutex>();
    const auto lockJob = [&]() -> QCoro::Task<AsyncMutex::Guard> { co_return co_await mutex->lock(); };
    std::optional<AsyncMutex::Guard> held = test::run(lockJob());
    QStringList events;
    // Named: a coroutine keeps a reference to its lambda, which must outlive it.
    const auto plainJob = [&]() -> test::OwnedFrame {
        auto guard = co_await mutex->lock();
        events << "plain resumed";
    };
    const auto endingJob = [&]() -> QCoro::Task<void> {
        std::optional<AsyncMutex::Guard> guard = co_await mutex->lockUnlessGone();
        events << (guard ? "ending got the lock" : "ending told the mutex went");
    };
    const test::OwnedFrame plain = plainJob();
    auto ending = endingJob();
    EXPECT_EQ(mutex->waiting(), 2);
    mutex.reset();
    EXPECT_TRUE(events.isEmpty()) << "resumed from the event loop, after the deletion";
    ASSERT_TRUE(test::settle([&] { return ending.isReady(); }));
    held.reset();  // a guard of a mutex that went
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{"ending told the mutex went"});
    EXPECT_FALSE(plain.done());
}

// The holder lets go, which hands the lock to a waiter of lockUnlessGone() that resumes from the
// event loop; the mutex goes before the loop turns: the waiter is told so, with no guard.
TEST(AsyncMutex, AWaiterHandedTheLockAsTheMutexGoesIsToldItWent) {
    auto mutex = std::make_unique<AsyncMutex>();
    const auto lockJob = [&]() -> QCoro::Task<AsyncMutex::Guard> { co_return co_await mutex->lock(); };
    std::optional<AsyncMutex::Guard> held = test::run(lockJob());
    std::optional<bool> gotGuard;
    const auto waitJob = [&]() -> QCoro::Task<void> {
        std::optional<AsyncMutex::Guard> guard = co_await mutex->lockUnlessGone();
        gotGuard = guard.has_value();
    };
    auto waiting = waitJob();
    held.reset();  // handed over; the waiter resumes on the loop's next turn
    EXPECT_FALSE(gotGuard.has_value());
    mutex.reset();
    ASSERT_TRUE(test::settle([&] { return waiting.isReady(); }));
    ASSERT_TRUE(gotGuard.has_value());
    EXPECT_FALSE(*gotGuard);
}

// While the mutex lives, lockUnlessGone() waits its turn among lock()'s waiters.
TEST(AsyncMutex, LockUnlessGoneTakesItsTurnInArrivalOrder) {
    AsyncMutex mutex;
    QStringList events;
    const auto firstJob = [&]() -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        events << "first";
        auto pause = [] { QThread::msleep(2); };
        co_await runInWorker(pause);
    };
    const auto secondJob = [&]() -> QCoro::Task<void> {
        std::optional<AsyncMutex::Guard> guard = co_await mutex.lockUnlessGone();
        events << (guard ? "second" : "second without the lock");
    };
    const auto thirdJob = [&]() -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        events << "third";
    };
    auto first = firstJob();
    auto second = secondJob();
    auto third = thirdJob();
    test::run(std::move(third));
    EXPECT_TRUE(first.isReady() && second.isReady());
    EXPECT_EQ(events, (QStringList{"first", "second", "third"}));
    EXPECT_FALSE(mutex.isLocked());
}

