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

