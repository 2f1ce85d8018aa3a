#include "services/explorer/calendar_month.h"
#include "core/tags/tag_names.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/seeded_random.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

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
    EXPECT_TRUE(days.reminders.value("2026-12-17")[0].isFired);  // its start has passed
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
    busy.reminders["2026-12-10"] = {CalReminderItem{.isFired = true}, CalReminderItem{.isRecurring = true, .isStandalone = true}};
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
    EXPECT_EQ(titles(calendarDayNotes(days, "2026-12-10", {}, {}, {}, kNames)), (QStringList{"gamma", "alpha", "beta alpha alpha"}));
    EXPECT_EQ(titles(calendarDayNotes(days, "2026-12-10", "alpha", {}, {}, kNames)).first(), "beta alpha alpha");
}

namespace {

// The day maps told step by step: every note and reminder at the day QDateTime gives its own
// instant, with no grid to narrow them.
CalendarDays plainDays(const EntryList& listed, const EntryList& all, const QList<StandaloneReminder>& pending,
                       const QDateTime& now) {
    const auto key = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date().toString(Qt::ISODate); };
    CalendarDays out;
    for (const Entry& n : listed) out.notes[key(n->meta.createdMs.value_or(n->meta.updatedMs.value_or(0)))].push_back(n);
    for (const Entry& n : all) {
        if (!n->meta.remindAtMs) continue;
        const qint64 at = *n->meta.remindAtMs;
        const bool fired = n->meta.remindFiredMs.has_value();
        if (fired && (now.toMSecsSinceEpoch() - at) / 86'400'000 >= 8) continue;
        out.reminders[key(at)].append({.noteId = n->id(), .title = n->meta.title, .timeMs = at, .isFired = fired});
    }
    for (const StandaloneReminder& r : pending)
        out.reminders[key(r.startAtMs)].append({.reminderId = r.id,
                                                .noteId = r.linkedNoteId.value_or(QString()),
                                                .title = r.title.isEmpty() ? QStringLiteral("Untitled Reminder") : r.title,
                                                .timeMs = r.startAtMs,
                                                .isFired = r.startAtMs < now.toMSecsSinceEpoch(),
                                                .isRecurring = r.isRecurring(),
                                                .isStandalone = true});
    for (const Entry& n : all)
        if (n->meta.dueDateMs)
            out.due[key(*n->meta.dueDateMs)].append({.noteId = n->id(), .title = n->meta.title, .timeMs = *n->meta.dueDateMs, .isDue = true});
    return out;
}

QStringList described(const QList<CalReminderItem>& items) {
    QStringList out;
    for (const CalReminderItem& i : items)
        out << QStringLiteral("%1|%2|%3|%4|%5%6%7%8").arg(i.noteId, i.reminderId, i.title).arg(i.timeMs).arg(i.isFired).arg(i.isRecurring).arg(i.isStandalone).arg(i.isDue);
    return out;
}

}  // namespace

// Months with a clock change, notes and reminders spread over them and their neighbours
// (at the changes too): each of the 42 days holds what the plain maps hold for it.
TEST(CalendarMonthTest, TheGridsDaysMatchThePlainMapsAcrossClockChanges) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        const test::ScopedTimeZone tz(zone);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        SeededRandom rng(10'151);
        const qint64 from = local(2026, 1, 15), span = local(2026, 12, 15) - from;
        const auto at = [&] { return from + qint64(rng.nextBelow(quint64(span))); };
        EntryList all, listed;
        QList<StandaloneReminder> pending;
        for (int i = 0; i < 4000; ++i) {
            Entry n = note(QStringLiteral("n%1").arg(i), rng.nextBelow(4) == 0 ? std::nullopt : std::optional<qint64>(at()), at());
            if (rng.nextBelow(3) == 0) n->meta.remindAtMs = at();
            if (n->meta.remindAtMs && rng.nextBelow(2) == 0) n->meta.remindFiredMs = *n->meta.remindAtMs;
            if (rng.nextBelow(4) == 0) n->meta.dueDateMs = at();
            all.push_back(n);
            if (rng.nextBelow(5) != 0) listed.push_back(n);
            if (i % 10 == 0) pending.append(reminder(QStringLiteral("r%1").arg(i), at(), i % 20 == 0));
        }
        const CalendarDays want = plainDays(listed, all, pending, now);
        for (const QDate month : {QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 10, 1), QDate(2026, 11, 1)}) {
            const QDate start = calendarGridStart(month);
            const CalendarDays got = buildCalendarDays(listed, all, pending, now, start);
            for (int i = 0; i < 42; ++i) {
                const QString key = calendarDayKey(start.addDays(i));
                EXPECT_EQ(got.notes.value(key), want.notes.value(key)) << zone << " " << key.toStdString();
                EXPECT_EQ(described(got.reminders.value(key)), described(want.reminders.value(key))) << zone << " " << key.toStdString();
                EXPECT_EQ(described(got.due.value(key)), described(want.due.value(key))) << zone << " " << key.toStdString();
            }
        }
    }
}

TEST(CalendarMonthTest, ReminderTimesReadByLanguageAndOverdueInWholeUnits) {
    const struct {
        int hour, minute;
        const char *en, *zh;
    } times[] = {
        {0, 30, "12:30 AM", "凌晨 12:30"}, {5, 59, "5:59 AM", "凌晨 5:59"},  {9, 5, "9:05 AM", "上午 9:05"},
        {12, 0, "12:00 PM", "下午 12:00"}, {18, 0, "6:00 PM", "晚上 6:00"}, {23, 59, "11:59 PM", "晚上 11:59"},
    };
    const qint64 now = local(2026, 12, 18, 12);
    for (const auto& t : times) {
        const qint64 ms = QDateTime(QDate(2026, 12, 18), QTime(t.hour, t.minute)).toMSecsSinceEpoch();
        {
            ScopedLocalization en{QStringLiteral("en")};
            EXPECT_EQ(formatReminderTime(ms), QString::fromUtf8(t.en));
        }
        ScopedLocalization zh{QStringLiteral("zh")};
        EXPECT_EQ(formatReminderTime(ms), QString::fromUtf8(t.zh));
    }
    const struct {
        qint64 ago;
        const char *en, *zh;
    } overdue[] = {
        {30'000, "0m overdue", "过期 0 分钟"},
        {59 * 60'000 + 59'000, "59m overdue", "过期 59 分钟"},
        {60 * 60'000, "1h overdue", "过期 1 小时"},
        {(23 * 60 + 59) * 60'000LL, "23h overdue", "过期 23 小时"},
        {24 * 3'600'000LL, "1d overdue", "过期 1 天"},
        {10 * 86'400'000LL, "10d overdue", "过期 10 天"},
    };
    for (const auto& o : overdue) {
        {
            ScopedLocalization en{QStringLiteral("en")};
            EXPECT_EQ(formatOverdueTime(now - o.ago, now), QString::fromUtf8(o.en)) << o.ago;
        }
        ScopedLocalization zh{QStringLiteral("zh")};
        EXPECT_EQ(formatOverdueTime(now - o.ago, now), QString::fromUtf8(o.zh)) << o.ago;
    }
    ScopedLocalization en{QStringLiteral("en")};
    EXPECT_EQ(formatOverdueTime(now + 3'600'000, now), "1:00 PM");  // not past: its time of day

    EXPECT_EQ(reminderColor(QStringLiteral("#FF8800")), QColor(255, 136, 0));
    EXPECT_EQ(reminderColor(QStringLiteral("#80ff8800")), QColor(255, 136, 0));  // the low 24 bits, opaque
    EXPECT_EQ(reminderColor(QStringLiteral("#0000ff"))->alpha(), 255);
    for (const char* bad : {"", "#", "red", "#zz9900", "FF8800"}) EXPECT_FALSE(reminderColor(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(reminderColor(std::nullopt));
}
