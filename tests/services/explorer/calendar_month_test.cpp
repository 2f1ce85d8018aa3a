#include "services/explorer/calendar_month.h"

#include "qstring_printer.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

qint64 local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch(); }

Entry note(const QString& title, std::optional<qint64> created, qint64 updated = 0) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, created, {}, o), kMaskedBody, updated, true);
}

StandaloneReminder reminder(const QString& id, qint64 start, bool recurring = false) {
    StandaloneReminder r;
    r.id = id;
    r.startAtMs = start;
    if (recurring) r.recurringPattern = QStringLiteral("daily");
    return r;
}

}  // namespace

TEST(CalendarMonthTest, TheGridStartsOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        QDate month, start;
    } cases[] = {
        {QDate(2024, 1, 1), QDate(2024, 1, 1)},     // begins on a Monday
        {QDate(2023, 10, 1), QDate(2023, 9, 25)},   // begins on a Sunday: six days earlier
        {QDate(2026, 12, 18), QDate(2026, 11, 30)}, // any day of the month gives its first
        {QDate(2026, 3, 1), QDate(2026, 2, 23)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendarGridStart(c.month), c.start) << c.month.toString().toStdString();
        EXPECT_EQ(calendarGridStart(c.month).addDays(41), c.start.addDays(41));
        EXPECT_EQ(calendarGridStart(c.month).dayOfWeek(), 1);
    }
    const QDate today(2026, 12, 18);
    EXPECT_EQ(calendarSelectedDay(QDate(2026, 12, 1), std::nullopt, today), today);
    EXPECT_EQ(calendarSelectedDay(QDate(2026, 11, 1), std::nullopt, today), QDate(2026, 11, 1));
    EXPECT_EQ(calendarSelectedDay(QDate(2025, 12, 1), std::nullopt, today), QDate(2025, 12, 1));  // same month, other year
    EXPECT_EQ(calendarSelectedDay(QDate(2026, 11, 1), QDate(2026, 12, 3), today), QDate(2026, 12, 3));
}

TEST(CalendarMonthTest, DaysCollectNotesRemindersAndDueDates) {
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0));
    Entry made = note("made", local(2026, 12, 10), local(2026, 12, 12));
    Entry changed = note("changed", std::nullopt, local(2026, 12, 11));
    Entry fired7 = note("fired7", local(2026, 1, 1));
    fired7->meta.remindAtMs = now.toMSecsSinceEpoch() - 7 * 86'400'000LL;
    fired7->meta.remindFiredMs = fired7->meta.remindAtMs;
    Entry fired8 = note("fired8", local(2026, 1, 1));
    fired8->meta.remindAtMs = now.toMSecsSinceEpoch() - 8 * 86'400'000LL;
    fired8->meta.remindFiredMs = fired8->meta.remindAtMs;
    Entry due = note("due", local(2026, 1, 1));
    due->meta.dueDateMs = local(2026, 12, 20);
    StandaloneReminder untitled = reminder("r1", local(2026, 12, 17));
    untitled.linkedNoteTitleSnapshot = QString();
    const CalendarDays days = buildCalendarDays({made, changed}, {made, changed, fired7, fired8, due},
                                                QList<StandaloneReminder>{untitled, reminder("r2", local(2026, 12, 19), true)}, now);
    EXPECT_EQ(days.notes.value("2026-12-10").size(), 1u);  // creation day, not update day
    EXPECT_EQ(days.notes.value("2026-12-11").size(), 1u);  // else the update day
    EXPECT_EQ(days.reminders.value("2026-12-11").size(), 1);  // fired 7 days ago: still shown
    EXPECT_FALSE(days.reminders.contains("2026-12-10"));      // 8 days: gone
    ASSERT_EQ(days.reminders.value("2026-12-17").size(), 1);
    EXPECT_EQ(days.reminders.value("2026-12-17")[0].title, "Untitled Reminder");
    EXPECT_TRUE(days.reminders.value("2026-12-17")[0].isPast);  // its start has passed
    EXPECT_TRUE(days.due.value("2026-12-20")[0].isDue);
    // With a grid only its days are collected.
    const CalendarDays march = buildCalendarDays({made}, {made, fired7}, std::nullopt, now, calendarGridStart(QDate(2027, 3, 1)));
    EXPECT_TRUE(march.notes.isEmpty() && march.reminders.isEmpty());
    const CalendarDays dec = buildCalendarDays({made}, {made}, std::nullopt, now, calendarGridStart(QDate(2026, 12, 1)));
    EXPECT_EQ(dec.notes.value("2026-12-10").size(), 1u);
    // The store not loaded: only note reminders.
    EXPECT_FALSE(buildCalendarDays({}, {made}, std::nullopt, now).reminders.contains("2026-12-17"));

    // Markers: past before upcoming before due before notes, two at most.
    CalendarDays busy = days;
    busy.reminders["2026-12-10"] = {CalReminderItem{.isPast = true}, CalReminderItem{.isRecurring = true, .isStandalone = true}};
    busy.due["2026-12-10"] = {CalReminderItem{.isDue = true}};
    const CalFilters all;
    EXPECT_EQ(calendarMarkers(busy, "2026-12-10", all),
              (std::vector<CalMarker>{{CalMarker::pastReminder}, {CalMarker::upcomingReminder, true, true}}));
    EXPECT_EQ(calendarMarkers(busy, "2026-12-10", {.notes = true, .reminders = false, .dueDates = true}),
              (std::vector<CalMarker>{{CalMarker::due}, {CalMarker::notes}}));
    EXPECT_EQ(calendarMarkers(days, "2026-12-19", all), (std::vector<CalMarker>{{CalMarker::upcomingReminder, true, true}}));
    EXPECT_TRUE(calendarMarkers(days, "2026-12-10", {.notes = false}).empty());
}

TEST(CalendarMonthTest, TheDaysNotesFollowTheSearchScoreThenTheirChange) {
    Entry a = note("alpha", local(2026, 12, 10), local(2026, 12, 10, 9));
    Entry b = note("beta alpha alpha", local(2026, 12, 10, 8), local(2026, 12, 10, 8));
    Entry c = note("gamma", local(2026, 12, 10, 7), local(2026, 12, 10, 15));
    const CalendarDays days = buildCalendarDays({a, b, c}, {}, std::nullopt, QDateTime::currentDateTime());
    const auto titles = [](const EntryList& l) {
        QStringList out;
        for (const Entry& e : l) out << e->meta.title;
        return out;
    };
    EXPECT_EQ(titles(calendarDayNotes(days, "2026-12-10", {}, {}, {})), (QStringList{"gamma", "alpha", "beta alpha alpha"}));
    EXPECT_EQ(titles(calendarDayNotes(days, "2026-12-10", "alpha", {}, {})).first(), "beta alpha alpha");
}
