#include "test_support.h"
#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QThread>
#include <gtest/gtest.h>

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
