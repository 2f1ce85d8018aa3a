#include "services/reminders/reminder_context_for_ai.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

StandaloneReminder reminder(const QString& title, qint64 start, ReminderStatus status = ReminderStatus::active) {
    StandaloneReminder r;
    r.id = title;
    r.title = title;
    r.startAtMs = start;
    r.status = status;
    return r;
}

const char* kHeader = "| Title | Time | Status | Recurring | Source |\n|-------|------|--------|-----------|--------|\n";

}  // namespace

// A small vault: note rows first (fired ones and notes kept from AI left out), then the store's
// rows in its order; titles escaped and cut; all-day times as dates.
TEST(ReminderContextForAiTest, AFixture) {
    test::ScopedTimeZone zone("Asia/Shanghai");
    const qint64 now = at(2025, 3, 7, 12);
    const QList<ReminderContextNote> notes = {
        {.id = "n1", .title = "Call the bank", .remindAtMs = at(2025, 3, 7, 9, 30)},
        {.id = "n2", .title = "Fired", .remindAtMs = at(2025, 3, 7, 8), .firedMs = at(2025, 3, 7, 8)},
        {.id = "n3", .title = "Diary | private\nlines", .remindAtMs = at(2025, 3, 8, 7)},
        {.id = "secret", .title = "Bank PIN hints", .remindAtMs = at(2025, 3, 9, 9), .keptFromAi = true},
        {.id = "n4", .title = "No reminder"},
    };
    StandaloneReminder allDay = reminder("Mum's birthday", at(2025, 3, 20, 0));
    allDay.isAllDay = true;
    allDay.recurringPattern = QStringLiteral("lunar_yearly");
    StandaloneReminder linkedSecret = reminder("", at(2025, 3, 10, 9));
    linkedSecret.linkedNoteId = QStringLiteral("secret");
    linkedSecret.linkedNoteTitleSnapshot = QStringLiteral("Bank PIN hints");
    StandaloneReminder snapshot = reminder("", at(2025, 3, 1, 9), ReminderStatus::dismissed);
    snapshot.linkedNoteId = QStringLiteral("n1");
    snapshot.linkedNoteTitleSnapshot = QStringLiteral("Call the bank");
    snapshot.source = ReminderSource::linkedNote;
    const QList<StandaloneReminder> store = {reminder(QString(80, 'x') + "yz", at(2025, 3, 6, 18)), allDay, linkedSecret,
                                             reminder("Done", at(2025, 3, 2, 9), ReminderStatus::completed), snapshot,
                                             reminder("", at(2025, 3, 8, 10))};
    const QString want = QString("## Pending Reminders (5)\n") + kHeader +
                         "| Call the bank | 2025-03-07T09:30 | Overdue |  | Note |\n"
                         "| Diary \\| private lines | 2025-03-08T07:00 | Pending |  | Note |\n"
                         "| " + QString(80, 'x') + "… | 2025-03-06T18:00 | Overdue |  | Standalone |\n"
                         "| Mum's birthday | 2025-03-20 | Pending | lunar_yearly | Standalone |\n"
                         "| Untitled Reminder | 2025-03-08T10:00 | Pending |  | Standalone |\n"
                         "\n## Completed/Dismissed Reminders (2)\n" + kHeader +
                         "| Done | 2025-03-02T09:00 | Completed |  | Standalone |\n"
                         "| Call the bank | 2025-03-01T09:00 | Dismissed |  | Note |\n";
    EXPECT_EQ(buildReminderContextForAi(notes, store, now), want);
    // Nothing of the note kept from AI, not even through a reminder linked to it.
    EXPECT_FALSE(buildReminderContextForAi(notes, store, now).contains("PIN"));
}

TEST(ReminderContextForAiTest, EmptyAndStoreNotLoaded) {
    const QString empty = QString("## Pending Reminders (0)\n") + kHeader + "\n## Completed/Dismissed Reminders (0)\n" + kHeader;
    EXPECT_EQ(buildReminderContextForAi({}, std::nullopt, 0), empty);
    EXPECT_EQ(buildReminderContextForAi({}, QList<StandaloneReminder>{reminder("a", 5)}, 0).count("| a |"), 1);
    EXPECT_EQ(buildReminderContextForAi({}, std::nullopt, 0), buildReminderContextForAi({}, QList<StandaloneReminder>{}, 0));
}

// 50 rows in all: the pending ones first; with 50 or more pending, still the first 10 done.
TEST(ReminderContextForAiTest, RowCaps) {
    struct Case {
        int pending, done;
        int pendingShown, doneShown;
        const char* pendingMore;
        const char* doneMore;
    } cases[] = {
        {45, 12, 45, 5, nullptr, "... and 7 more"},
        {60, 12, 50, 10, "... and 10 more", "... and 2 more"},
        {50, 3, 50, 3, nullptr, nullptr},
        {10, 40, 10, 40, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        QList<StandaloneReminder> store;
        for (int i = 0; i < c.pending; ++i) store << reminder(QStringLiteral("p%1").arg(i), 1000);
        for (int i = 0; i < c.done; ++i) store << reminder(QStringLiteral("d%1").arg(i), 1000, ReminderStatus::completed);
        const QString text = buildReminderContextForAi({}, store, 0);
        EXPECT_EQ(text.count("| Pending |"), c.pendingShown) << c.pending << "/" << c.done;
        EXPECT_EQ(text.count("| Completed |"), c.doneShown) << c.pending << "/" << c.done;
        EXPECT_TRUE(text.contains(QStringLiteral("## Pending Reminders (%1)").arg(c.pending)));
        EXPECT_TRUE(text.contains(QStringLiteral("## Completed/Dismissed Reminders (%1)").arg(c.done)));
        EXPECT_EQ(text.count("... and "), (c.pendingMore ? 1 : 0) + (c.doneMore ? 1 : 0));
        if (c.pendingMore) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.pendingMore) + "\n\n## Completed"));
        }
        if (c.doneMore) {
            EXPECT_TRUE(text.endsWith(QString::fromLatin1(c.doneMore) + "\n"));
        }
    }
}
