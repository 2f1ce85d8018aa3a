#include "services/explorer/chrome_counts.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

// Europe/Berlin moves its clocks on 31 March and 27 October 2024.

struct Spec {
    QString id;
    std::optional<QDateTime> updated;
    bool pinned = false;
    bool hidden = false;
    std::optional<QDateTime> due = std::nullopt;
    std::optional<QString> taskStatus = std::nullopt;
    std::optional<QDateTime> remindAt = std::nullopt;
    bool fired = false;
};

Entry make(const Spec& s) {
    NoteMetaOptions o;
    o.hidden = s.hidden;
    if (s.updated) o.updatedMs = s.updated->toMSecsSinceEpoch();
    if (s.due) o.dueDateMs = s.due->toMSecsSinceEpoch();
    if (s.remindAt) o.remindAtMs = s.remindAt->toMSecsSinceEpoch();
    if (s.fired) o.remindFiredMs = o.remindAtMs;
    auto e = std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + s.id + QStringLiteral(".md.enc"),
                                         NoteMeta(s.id, s.pinned, NoteKind::note, std::nullopt, {}, o), kMaskedBody,
                                         o.updatedMs, true);
    e->meta.taskStatus = s.taskStatus;
    return e;
}

QDateTime at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

QStringList ids(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->id();
    return out;
}

}  // namespace

TEST(ChromeCountsTest, TodayTheLastSevenDaysAndPinsAreCountedOncePerRule) {
    const test::ScopedTimeZone berlin("Europe/Berlin");
    const QDateTime now = at(2024, 6, 12, 10);
    const EntryList list = {
        make({"today", at(2024, 6, 12, 0, 5)}),
        make({"pinnedToday", at(2024, 6, 12, 9), true}),      // today and pinned
        make({"yesterday", at(2024, 6, 11, 23, 59)}),          // recent, not today
        make({"sixDays", at(2024, 6, 6, 10, 1)}),              // 5 whole days: recent
        make({"sevenDays", at(2024, 6, 5, 10)}),               // 7 whole days: neither
        make({"noTime", std::nullopt}),                        // the epoch: neither, last
        make({"aheadSameDay", at(2024, 6, 12, 20)}),           // today's date
        make({"aheadTomorrow", at(2024, 6, 13, 8)}),           // under a day ahead: recent
        make({"aheadTwoDays", at(2024, 6, 14, 12)}),           // a day or more ahead: neither
        make({"hidden", at(2024, 6, 12, 8), true, true}),      // not counted while hidden
    };
    const ChromeCounts c = chromeCounts(list, false, {}, now);
    EXPECT_EQ(c.listed, 9);
    EXPECT_EQ(c.today, 3);
    EXPECT_EQ(c.recent7, 3);
    EXPECT_EQ(c.week, 6);
    EXPECT_EQ(c.pinned, 1);
    EXPECT_EQ(ids(c.previewNotes), (QStringList{"aheadTwoDays", "aheadTomorrow", "aheadSameDay"}));
    EXPECT_EQ(ids(c.recentNotes), (QStringList{"aheadTwoDays", "aheadTomorrow", "aheadSameDay", "pinnedToday", "today"}));

    const ChromeCounts shown = chromeCounts(list, true, {}, now);
    EXPECT_EQ(shown.listed, 10);
    EXPECT_EQ(shown.pinned, 2);
    EXPECT_EQ(shown.today, 4);
}

TEST(ChromeCountsTest, OverdueRemindersTasksAndStandaloneReminders) {
    const QDateTime now = at(2024, 6, 12, 10);
    const EntryList list = {
        make({.id = "fired", .updated = now, .remindAt = now.addDays(-7), .fired = true}),
        make({.id = "firedLongAgo", .updated = now, .remindAt = now.addDays(-8), .fired = true}),
        make({.id = "notFired", .updated = now, .remindAt = now.addDays(-1)}),
        make({.id = "due", .updated = now, .due = now.addSecs(-60)}),
        make({.id = "dueDone", .updated = now, .due = now.addDays(-1), .taskStatus = QStringLiteral("completed")}),
        make({.id = "dueAhead", .updated = now, .due = now.addDays(1)}),
        make({.id = "dueLongAgo", .updated = now, .due = now.addDays(-9)}),
    };
    StandaloneReminder past;
    past.startAtMs = now.addSecs(-1).toMSecsSinceEpoch();
    StandaloneReminder ahead;
    ahead.startAtMs = now.addSecs(60).toMSecsSinceEpoch();
    StandaloneReminder done = past;
    done.status = ReminderStatus::completed;
    const ChromeCounts c = chromeCounts(list, false, {past, ahead, done}, now);
    EXPECT_EQ(c.overdueNoteReminders, 1);
    EXPECT_EQ(c.overdueTasks, 1);
    EXPECT_EQ(c.overdueStandaloneReminders, 1);
    EXPECT_EQ(c.reminderCount(), 3);
}

// The "Today" chip ends at the next local midnight less 1 ms, also on a day when the clocks
// change (24 hours from midnight would end an hour off).
TEST(ChromeCountsTest, TheTodayChipEndsAtTheNextLocalMidnightOnADayTheClocksChange) {
    const test::ScopedTimeZone berlin("Europe/Berlin");
    for (const auto& [day, hours] : {std::pair{QDate(2024, 3, 31), 23}, std::pair{QDate(2024, 10, 27), 25},
                                     std::pair{QDate(2024, 6, 12), 24}}) {
        const DateRange r = quickTodayRange(QDateTime(day, QTime(15, 0)));
        EXPECT_EQ(r.start, QDateTime(day, QTime(0, 0))) << day.toString().toStdString();
        EXPECT_EQ(r.end.addMSecs(1), QDateTime(day.addDays(1), QTime(0, 0))) << day.toString().toStdString();
        EXPECT_EQ((r.end.toMSecsSinceEpoch() + 1 - r.start.toMSecsSinceEpoch()) / 3'600'000, hours);
    }
    const DateRange month = quickThisMonthRange(QDateTime(QDate(2024, 10, 27), QTime(1, 0)));
    EXPECT_EQ(month.start, QDateTime(QDate(2024, 10, 1), QTime(0, 0)));
    EXPECT_EQ(month.end.addMSecs(1), QDateTime(QDate(2024, 11, 1), QTime(0, 0)));
}

TEST(ChromeCountsTest, TheFocusStackCountsSixConditionsAndClearsThemLeavingTheTaskFilters) {
    ListFilters f;
    EXPECT_EQ(focusStackFilterCount(f), 0);
    f.kindFilter = NoteKind::task;
    f.tagFilter = {QStringLiteral("a"), QStringLiteral("b")};  // two tags count once
    f.dateRange = DateRange{QDateTime::currentDateTime(), QDateTime::currentDateTime()};
    f.showHidden = true;
    f.pinnedOnly = true;
    f.lockedFilter = false;
    f.taskStatusFilter = QStringLiteral("completed");
    f.taskPriorityFilter = QStringLiteral("high");
    EXPECT_EQ(focusStackFilterCount(f), 6);
    clearFocusStackFilters(f);
    EXPECT_EQ(focusStackFilterCount(f), 0);
    EXPECT_EQ(f.taskStatusFilter, QStringLiteral("completed"));
    EXPECT_EQ(f.taskPriorityFilter, QStringLiteral("high"));
}
