#include "services/reminders/system_schedule.h"

#include "config/s.h"
#include "models/reminder_model.h"
#include "qstring_printer.h"
#include "services/reminders/reminder_notifications.h"
#include "services/reminders/reminder_receipts.h"
#include "services/store/index_record.h"

#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kDay = 24 * 60 * kMin;
constexpr qint64 kNow = 1'700'000'000'000;

IndexRecord note(const QString& id, std::optional<qint64> remindAt, std::optional<qint64> fired = std::nullopt) {
    IndexRecord r;
    r.id = id;
    r.title = id + QStringLiteral(" title");
    r.setRemindAtMs(remindAt);
    r.setRemindFiredMs(fired);
    return r;
}

IndexRecord task(const QString& id, qint64 due, std::optional<qint64> minutes) {
    IndexRecord r = note(id, std::nullopt);
    r.kind = QStringLiteral("task");
    r.setDueDateMs(due);
    r.setReminderMinutesBefore(minutes);
    return r;
}

StandaloneReminder standalone(const QString& id, qint64 start, QList<int> alerts = {0}) {
    StandaloneReminder r;
    r.id = id;
    r.title = id;
    r.startAtMs = start;
    r.alertsBefore = std::move(alerts);
    r.createdAtMs = r.updatedAtMs = kNow - kDay;
    return r;
}

QStringList idsOf(const QList<ScheduledItem>& items) {
    QStringList out;
    for (const ScheduledItem& i : items) out << i.id + QLatin1Char('@') + QString::number((i.atMs - kNow) / kMin);
    return out;
}

}  // namespace

// 60 reminders of all three kinds give the 48 earliest, in time order; once the earliest is
// past, the 49th comes in.
TEST(SystemSchedule, KeepsThe48EarliestAndTakesInTheNextAsTimePasses) {
    QList<IndexRecord> records;
    QList<StandaloneReminder> pending;
    for (int i = 60; i >= 1; --i) {
        const QString id = QStringLiteral("r%1").arg(i);
        if (i % 3 == 0) records.push_back(note(id, kNow + i * kMin));
        else if (i % 3 == 1) records.push_back(task(id, kNow + (i + 5) * kMin, 5));
        else pending.push_back(standalone(id, kNow + i * kMin));
    }
    const QList<ScheduledItem> items = planSystemSchedule(records, pending, {}, kNow);
    ASSERT_EQ(items.size(), 48);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(idsOf(items)[i], QStringLiteral("r%1@%1").arg(i + 1));
    const QList<ScheduledItem> later = planSystemSchedule(records, pending, {}, kNow + kMin);
    ASSERT_EQ(later.size(), 48);
    EXPECT_EQ(later.first().id, "r2");
    EXPECT_EQ(later.last().id, "r49");
}

// What each kind lists: note reminders pending and ahead; task alerts from the due time less
// the minutes, none without minutes or once passed; standalone alerts one per offset of the next
// occurrence, none already delivered, none for a handled occurrence, a snoozed one at its snooze.
TEST(SystemSchedule, ListsEachKindAsItWillNotify) {
    const QList<IndexRecord> records{
        note("ahead", kNow + 10 * kMin),
        note("fired", kNow + 10 * kMin, kNow - kMin),
        note("past", kNow - kMin),
        task("task", kNow + 60 * kMin, 15),
        task("no-minutes", kNow + 60 * kMin, std::nullopt),
        task("alert-passed", kNow + 5 * kMin, 10),
    };
    QList<StandaloneReminder> pending;
    pending.push_back(standalone("offsets", kNow + 30 * kMin, {0, 15}));
    StandaloneReminder done = standalone("skipped", kNow + 20 * kMin);
    done.exceptions.push_back({kNow + 20 * kMin, QStringLiteral("skipped"), kNow, std::nullopt, std::nullopt});
    pending.push_back(done);
    StandaloneReminder snoozed = standalone("snoozed", kNow + 20 * kMin);
    snoozed.exceptions.push_back({kNow + 20 * kMin, QStringLiteral("snoozed"), kNow, std::nullopt, kNow + 40 * kMin});
    pending.push_back(snoozed);
    pending.push_back(standalone("delivered", kNow + 50 * kMin, {0, 5}));
    const auto delivered = [](const DeliveryKey& k) {
        return k == DeliveryKey{QStringLiteral("delivered"), kNow + 50 * kMin, 5};
    };

    const QList<ScheduledItem> items = planSystemSchedule(records, pending, delivered, kNow);
    EXPECT_EQ(idsOf(items), (QStringList{"ahead@10", "offsets@15", "offsets@30", "snoozed@40", "task@45", "delivered@50"}));
    QSet<int> ids;
    for (const ScheduledItem& i : items) {
        ids.insert(i.notificationId);
        EXPECT_EQ(i.notificationId, notificationIdFor(i.id + ":" + QString::number(i.atMs)));
    }
    EXPECT_EQ(ids.size(), items.size());  // two offsets of one reminder are two notifications
    EXPECT_EQ(items[0].type, "note");
    EXPECT_EQ(items[0].payload(), "ahead");
    EXPECT_EQ(items[1].type, "standalone");
    EXPECT_EQ(items[1].minutesBefore, 15);
    EXPECT_EQ(items[1].occurrenceStartMs, kNow + 30 * kMin);
    EXPECT_EQ(items[1].payload(), R"({"type":"standalone","reminderId":"offsets"})");
    EXPECT_EQ(items[4].type, "task");
}

// A repeating standalone reminder is listed at its next occurrence after now, its start left
// as it was; one whose repeats ended is not listed.
TEST(SystemSchedule, ARepeatingStandaloneReminderListsItsNextOccurrence) {
    StandaloneReminder daily = standalone("daily", kNow - 3 * kDay + 10 * kMin);
    daily.recurringPattern = QStringLiteral("daily");
    StandaloneReminder ended = standalone("ended", kNow - 3 * kDay + 10 * kMin);
    ended.recurringPattern = QStringLiteral("daily");
    ended.recurringEndMs = kNow - kDay;
    const QList<ScheduledItem> items = planSystemSchedule({}, {daily, ended}, {}, kNow);
    EXPECT_EQ(idsOf(items), (QStringList{"daily@10"}));
}

// A standalone reminder without a title takes its note's title snapshot, else "Untitled Reminder".
TEST(SystemSchedule, StandaloneTitlesFallBackToTheNoteThenUntitled) {
    S::load(QLocale(QStringLiteral("en")));
    StandaloneReminder r = standalone("r", kNow + kMin);
    r.title.clear();
    r.linkedNoteTitleSnapshot = QStringLiteral("Plan");
    EXPECT_EQ(standaloneTitle(r), "Plan");
    r.linkedNoteTitleSnapshot = QStringLiteral("  ");
    EXPECT_EQ(standaloneTitle(r), "Untitled Reminder");
    S::load(QLocale(QStringLiteral("zh")));
    EXPECT_EQ(standaloneTitle(r), "未命名提醒");
    S::load(QLocale(QStringLiteral("en")));
}
