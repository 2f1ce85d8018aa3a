// The notification side of reminders: the system schedule's rebuild waits 200 ms after the
// last request and makes one rebuild of every reason; a task reminder is armed for its due
// time less the lead, replaced by a new one of its key, fires once, and is never armed for a
// past time or while the service is off; pinning to the notification bar answers false here.

#include "services/process/notification_service.h"
#include "qstring_printer.h"
#include "services/reminders/system_notification_scheduler.h"
#include "test_support.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(SystemNotificationScheduler, RequestsWithin200MsMakeOneRebuildOfEveryReason) {
    ScopedManualClock clock;
    SystemNotificationScheduler s;
    QList<QStringList> rebuilt;
    s.onRebuild = [&](const QStringList& reasons) { rebuilt << reasons; };
    const int before = s.rebuildCount();
    s.rebuildSchedule(QStringLiteral("menu_reminder"));
    clock->advance(150);
    s.rebuildSchedule(QStringLiteral("task_due_date"));
    s.rebuildSchedule(QStringLiteral("menu_reminder"));
    clock->advance(199);
    EXPECT_TRUE(rebuilt.isEmpty());
    EXPECT_TRUE(s.rebuildPending());
    clock->advance(1);
    ASSERT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(rebuilt.front(), (QStringList{QStringLiteral("menu_reminder"), QStringLiteral("task_due_date")}));
    EXPECT_EQ(s.rebuildCount(), before + 1);
    EXPECT_FALSE(s.rebuildPending());
    // Switched off, the window still hears (its own timers follow) and the rebuild is counted.
    s.updateEnabled(false);
    s.rebuildSchedule(QStringLiteral("x"));
    clock->advance(200);
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(rebuilt.back(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(s.lastReasons(), QStringList{QStringLiteral("x")});
    s.updateEnabled(true);
    s.onRebuild = nullptr;
}

// Each vault's schedule goes with its vault: a rebuild it asked for finds it gone and runs nothing.
TEST(SystemNotificationScheduler, ARebuildAskedOfAScheduleThatWentRunsNothing) {
    ScopedManualClock clock;
    int rebuilt = 0;
    {
        SystemNotificationScheduler s;
        s.onRebuild = [&](const QStringList&) { ++rebuilt; };
        s.rebuildSchedule(QStringLiteral("note_reminder"));
    }
    SystemNotificationScheduler next;
    next.onRebuild = [&](const QStringList&) { ++rebuilt; };
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(next.rebuildCount(), 0);
}

TEST(NotificationService, TaskRemindersArmForTheirLeadAndFireOnce) {
    ScopedManualClock clock;
    NotificationService& n = NotificationService::instance();
    n.clear();
    QStringList fired;
    n.onTaskReminder = [&](const QString& key, const QString& text) { fired << key + QLatin1Char('=') + text; };
    const QDateTime due = clock->now().addSecs(3600);
    n.scheduleTaskReminder(due, QStringLiteral("n1_t1"), QStringLiteral("buy milk"), 30);
    ASSERT_TRUE(n.taskReminder(QStringLiteral("n1_t1")));
    EXPECT_EQ(n.taskReminder(QStringLiteral("n1_t1"))->atMs, due.toMSecsSinceEpoch() - 30 * 60'000);
    // The same key again replaces it; a lead reaching into the past arms nothing.
    n.scheduleTaskReminder(due, QStringLiteral("n1_t1"), QStringLiteral("buy oat milk"), 10);
    n.scheduleTaskReminder(due, QStringLiteral("n1_t2"), QStringLiteral("late"), 61);
    EXPECT_EQ(n.scheduledCount(), 1);
    EXPECT_FALSE(n.taskReminder(QStringLiteral("n1_t2")));
    clock->advance(30 * 60'000);
    EXPECT_TRUE(fired.isEmpty());  // the replaced time is gone
    clock->advance(20 * 60'000);
    EXPECT_EQ(fired, QStringList{QStringLiteral("n1_t1=buy oat milk")});
    EXPECT_EQ(n.scheduledCount(), 0);
    clock->advance(3600'000);
    EXPECT_EQ(fired.size(), 1);
    // Off: nothing is armed, and what was armed is dropped.
    n.scheduleTaskReminder(clock->now().addSecs(7200), QStringLiteral("n2_t1"), QStringLiteral("a"), 5);
    n.setEnabled(false);
    EXPECT_EQ(n.scheduledCount(), 0);
    n.scheduleTaskReminder(clock->now().addSecs(7200), QStringLiteral("n2_t1"), QStringLiteral("a"), 5);
    EXPECT_EQ(n.scheduledCount(), 0);
    n.setEnabled(true);
    n.onTaskReminder = nullptr;
}

TEST(NotificationService, PinningToTheNotificationBarIsRefusedHere) {
    NotificationService& n = NotificationService::instance();
    EXPECT_FALSE(test::run(n.pinToStatusBar(QStringLiteral("n1"))));
    EXPECT_FALSE(n.isPinned(QStringLiteral("n1")));
    test::run(n.unpinFromStatusBar(QStringLiteral("n1")));
    EXPECT_FALSE(n.isPinned(QStringLiteral("n1")));
}
