#include "test_support.h"
#include "utils/event_turn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace skerrow;

namespace {

void busyFor(qint64 ms) {
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < ms) {
    }
}

QCoro::Task<void> yieldOnce(bool& resumed) {
    co_await YieldIfTurnSpent{};
    resumed = true;
}

// Turns the event loop until done() or the deadline; answers done().
template <typename Done>
bool turnUntil(Done done, int deadlineMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < deadlineMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

}  // namespace

TEST(EventTurn, WorkBeforeTheFirstQuestionOfATurnCounts) {
    // An event that works past the budget and only then asks: its own time is the turn's.
    std::optional<bool> spentAfterWork;
    std::optional<bool> spentAtOnce;
    turnSpent();  // starts following the loop's turns
    QTimer::singleShot(0, [&] {
        busyFor(kContinuationBudgetMs + 4);
        spentAfterWork = turnSpent();
    });
    ASSERT_TRUE(turnUntil([&] { return spentAfterWork.has_value(); }));
    EXPECT_TRUE(*spentAfterWork);
    // A turn that asks at once has its time left.
    QTimer::singleShot(0, [&] { spentAtOnce = turnSpent(); });
    ASSERT_TRUE(turnUntil([&] { return spentAtOnce.has_value(); }));
    EXPECT_FALSE(*spentAtOnce);
}

TEST(EventTurn, AContinuationGoesOnEvenWhenEveryTurnIsSpentBeforeIt) {
    // Work posted ahead of the continuation in every turn, spending the budget by itself: what
    // waits for a turn with time goes on after a bounded number of turns instead of never.
    turnSpent();
    bool hogging = true;
    bool hogEnded = false;
    int hogTurns = 0;
    std::function<void()> hog = [&] {
        if (!hogging) {
            hogEnded = true;
            return;
        }
        ++hogTurns;
        QTimer::singleShot(0, hog);
        busyFor(kContinuationBudgetMs + 2);
    };
    bool resumed = false;
    bool waitedAtFirst = false;
    std::optional<QCoro::Task<void>> task;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, hog);
        busyFor(kContinuationBudgetMs + 2);
        task.emplace(yieldOnce(resumed));
        waitedAtFirst = !resumed;
    });
    EXPECT_TRUE(turnUntil([&] { return resumed; }, 10000));
    hogging = false;
    ASSERT_TRUE(turnUntil([&] { return hogEnded; }));  // its last step is posted: let it end here
    EXPECT_TRUE(waitedAtFirst);
    EXPECT_GE(hogTurns, 4) << "the continuation did not wait behind the hog";
    test::run(std::move(*task));
}

TEST(EventTurn, LaterTurnsRunInOrderAndWhatTheyAddWaitsForTheNextTurn) {
    int turn = 0;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    QMetaObject::Connection blocking = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [&] { ++turn; });
    QMetaObject::Connection awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [&] { ++turn; });
    std::vector<std::pair<QString, int>> ran;
    inALaterTurn([&] {
        ran.emplace_back(QStringLiteral("a"), turn);
        inALaterTurn([&] { ran.emplace_back(QStringLiteral("c"), turn); });
    });
    inALaterTurn([&] { ran.emplace_back(QStringLiteral("b"), turn); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(turnUntil([&] { return ran.size() == 3; }));
    QObject::disconnect(blocking);
    QObject::disconnect(awake);
    EXPECT_EQ(ran[0].first, QStringLiteral("a"));
    EXPECT_EQ(ran[1].first, QStringLiteral("b"));
    EXPECT_EQ(ran[2].first, QStringLiteral("c"));
    EXPECT_EQ(ran[0].second, ran[1].second);
    EXPECT_GT(ran[2].second, ran[1].second);
}

TEST(EventTurn, WorkWaitingInANestedLoopDoesNotHoldBackTheWorkDeferredAfterIt) {
    // A modal wait inside deferred work, for work deferred after it in the same turn.
    bool laterRan = false;
    std::optional<bool> sawLater;
    inALaterTurn([&] { sawLater = turnUntil([&] { return laterRan; }, 3000); });
    inALaterTurn([&] { laterRan = true; });
    ASSERT_TRUE(turnUntil([&] { return sawLater.has_value(); }, 6000));
    EXPECT_TRUE(*sawLater);
}

TEST(EventTurn, DeferredWorkDoesNotGoAheadOfTimersAlreadyDue) {
    // A timer due before the work was deferred fires first: deferred work waits with the
    // timers, it does not take the turn ahead of them as posted events do.
    std::vector<QString> order;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { order.push_back(QStringLiteral("timer")); });
    due.start(0);
    busyFor(1);
    inALaterTurn([&] { order.push_back(QStringLiteral("deferred")); });
    ASSERT_TRUE(turnUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("timer"), QStringLiteral("deferred")}));
}

// The child leaves a chain of suspended frames queued when its application goes. Under the leak
// checker a lost frame fails the child (it exits non-zero and names the leak).
TEST(EventTurn, WorkQueuedWhenTheApplicationGoesNeverRunsAndIsNotLost) {
    QProcess child;
    child.start(QStringLiteral(SKERROW_TEST_BIN_DIR "/later_turns_child"), {});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray err = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << err.constData();
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("not run")) << err.constData();
}
