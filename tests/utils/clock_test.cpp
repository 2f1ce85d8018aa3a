#include "test_support.h"
#include "utils/clock.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(ManualClock, FiresTimersInDueOrderOnlyWhenAdvanced) {
    ScopedManualClock clock(1000);
    QStringList fired;
    Timer a, b, c;
    a.start(800, [&] { fired << "a"; });
    b.start(200, [&] { fired << "b"; });
    c.start(800, [&] { fired << "c"; });
    clock->advance(199);
    EXPECT_TRUE(fired.isEmpty());
    clock->advance(1);
    EXPECT_EQ(fired, QStringList{"b"});
    clock->advance(600);
    EXPECT_EQ(fired, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(clock->nowMs(), 1800);
}

TEST(ManualClock, RestartingATimerDebounces) {
    ScopedManualClock clock;
    int fires = 0;
    Timer debounce;
    for (int i = 0; i < 5; ++i) {
        debounce.start(800, [&] { ++fires; });
        clock->advance(500);
    }
    EXPECT_EQ(fires, 0);
    clock->advance(300);
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(debounce.isActive());
}

TEST(ManualClock, PeriodicTimerAndStop) {
    ScopedManualClock clock;
    int ticks = 0;
    {
        Timer t;
        t.startPeriodic(1000, [&] { ++ticks; });
        clock->advance(3500);
        EXPECT_EQ(ticks, 3);
        t.stop();
        clock->advance(5000);
        EXPECT_EQ(ticks, 3);
        t.startPeriodic(1000, [&] { ++ticks; });
    }  // destroyed while active: nothing fires afterwards
    clock->advance(5000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(ManualClock, SleepResumesTheCoroutineWhenTimeArrives) {
    ScopedManualClock clock;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {  // named: the coroutine refers to the lambda's captures
        co_await sleepFor(3000);
        done = true;
    };
    auto task = body();
    clock->advance(2999);
    EXPECT_FALSE(done);
    clock->advance(1);
    EXPECT_TRUE(done);
}

TEST(SystemClock, TimerFiresOnTheEventLoop) {
    bool fired = false;
    Timer t;
    t.start(20, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    test::run(sleepFor(60));
    EXPECT_TRUE(fired);
    EXPECT_GE(elapsed.elapsed(), 55);
}
