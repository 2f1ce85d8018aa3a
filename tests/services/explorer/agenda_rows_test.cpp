#include "services/explorer/agenda_rows.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;
constexpr qint64 kDay = 24 * kHour;

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

struct NoteSpec {
    QString title;
    std::optional<qint64> remindAt;
    std::optional<qint64> fired;
    std::optional<qint64> due;
    NoteKind kind = NoteKind::note;
    std::optional<QString> taskStatus;
};

Entry note(const NoteSpec& s) {
    NoteMeta meta(s.title, false, s.kind, std::nullopt, {});
    meta.remindAtMs = s.remindAt;
    meta.remindFiredMs = s.fired;
    meta.dueDateMs = s.due;
    meta.taskStatus = s.taskStatus;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + s.title + QStringLiteral(".md.enc"), std::move(meta),
                                       kMaskedBody, 0, true);
}

StandaloneReminder reminder(const QString& id, qint64 start, const QString& title = {}, bool allDay = false,
                            std::optional<QString> pattern = std::nullopt) {
    StandaloneReminder r;
    r.id = id;
    r.title = title.isEmpty() ? id : title;
    r.startAtMs = start;
    r.isAllDay = allDay;
    r.recurringPattern = pattern;
    return r;
}

QStringList titles(const QList<CalReminderItem>& rows) {
    QStringList out;
    for (const CalReminderItem& r : rows) out << r.title;
    return out;
}

}  // namespace

// One table over a fixed clock in Berlin, on the Thursday before the spring-forward night
// (Sunday 28 March 2027, 02:00 -> 03:00): which rows are made, in which group they land.
TEST(AgendaRowsTest, RowsMergeAndFallIntoTheirGroups) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const qint64 now = at(2027, 3, 25, 10);  // Thursday
    EntryList notes = {
        note({"fired yesterday", at(2027, 3, 24, 9), at(2027, 3, 24, 9)}),
        note({"fired 30d23h ago", now - 30 * kDay - 23 * kHour, now - 30 * kDay}),
        note({"fired 31d ago", now - 31 * kDay, now - 31 * kDay}),
        note({"unfired this morning", at(2027, 3, 25, 8)}),
        note({"unfired days ago", at(2027, 3, 20, 8)}),
        note({"done task", at(2027, 3, 26, 8), {}, now - kDay, NoteKind::task, QStringLiteral("completed")}),
        note({"done but a note", at(2027, 3, 26, 9), {}, {}, NoteKind::note, QStringLiteral("completed")}),
        note({"due 7d23h ago", {}, {}, now - 7 * kDay - 23 * kHour, NoteKind::task}),
        note({"due 8d ago", {}, {}, now - 8 * kDay, NoteKind::task}),
        note({"due tomorrow", {}, {}, now + kDay, NoteKind::task}),
    };
    QList<StandaloneReminder> pending = {
        reminder("allday", at(2027, 3, 25, 0), "all day today", true),
        reminder("tomorrow", at(2027, 3, 26, 9)),
        reminder("saturday", at(2027, 3, 27, 9), {}, false, QStringLiteral("daily")),
        // The week ends on Monday at 10:00 wall-clock time, an hour less than 96 h after now.
        reminder("monday early", at(2027, 3, 29, 9, 30)),
        reminder("monday late", at(2027, 3, 29, 10, 30)),
    };
    const QList<CalReminderItem> rows = buildAgendaRows(notes, pending, now);
    EXPECT_EQ(titles(rows), QStringList({"fired 30d23h ago", "due 7d23h ago", "unfired days ago", "fired yesterday",
                                         "all day today", "unfired this morning", "done but a note", "tomorrow",
                                         "saturday", "monday early", "monday late"}));

    const AgendaGroups g = groupAgendaRows(rows, now);
    // Past its time, fired or not, a row needs action: an overdue one lay under "Later".
    EXPECT_EQ(titles(g.needsAction), QStringList({"fired 30d23h ago", "due 7d23h ago", "unfired days ago", "fired yesterday",
                                                  "all day today", "unfired this morning"}));
    EXPECT_TRUE(g.today.isEmpty());
    EXPECT_EQ(titles(g.tomorrow), QStringList({"done but a note", "tomorrow"}));
    EXPECT_EQ(titles(g.thisWeek), QStringList({"saturday", "monday early"}));
    EXPECT_EQ(titles(g.later), QStringList({"monday late"}));

    const CalReminderItem& saturday = rows[8];
    EXPECT_TRUE(saturday.isStandalone && saturday.isRecurring && !saturday.isFired);
    EXPECT_EQ(saturday.key(), "saturday");
    EXPECT_TRUE(rows[1].isDue && !rows[1].isFired);
    EXPECT_TRUE(rows[4].isAllDay && rows[4].isFired);  // its start passed, all-day or not

    // A store not ready gives no standalone rows; the notes' rows stay.
    EXPECT_EQ(buildAgendaRows(notes, std::nullopt, now).size(), 6);
}

// Saturday evening before the change: tomorrow is Sunday by the calendar, though now + 24 h
// lands on Monday 00:30 once the clocks go forward.
TEST(AgendaRowsTest, TomorrowAndThisWeekFollowTheWallClockAcrossTheChange) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const qint64 now = at(2027, 3, 27, 23, 30);  // Saturday
    EXPECT_TRUE(isAgendaTomorrow(at(2027, 3, 28, 20), now));
    EXPECT_FALSE(isAgendaTomorrow(at(2027, 3, 29, 0, 15), now));
    EXPECT_TRUE(isAgendaThisWeek(at(2027, 3, 29, 23), now));  // Monday before 23:30
    EXPECT_FALSE(isAgendaThisWeek(at(2027, 3, 29, 23, 45), now));

    // On a Sunday the week's window ends on Monday at the same time: nothing is "this week".
    const qint64 sunday = at(2027, 4, 4, 15);
    const QList<CalReminderItem> rows = buildAgendaRows({}, QList{reminder("mon", at(2027, 4, 5, 10)), reminder("tue", at(2027, 4, 6, 10))}, sunday);
    const AgendaGroups g = groupAgendaRows(rows, sunday);
    EXPECT_EQ(titles(g.tomorrow), QStringList({"mon"}));
    EXPECT_TRUE(g.thisWeek.isEmpty());
    EXPECT_EQ(titles(g.later), QStringList({"tue"}));
}

TEST(AgendaRowsTest, TheTypeFilterAndTheSearchNarrowTheRows) {
    const qint64 now = at(2027, 1, 4, 10);
    const EntryList notes = {note({"Dentist call", now + kHour}), note({"Tax DUE", {}, {}, now - kDay, NoteKind::task})};
    const QList<CalReminderItem> rows = buildAgendaRows(notes, QList{reminder("r", now + 2 * kHour, "Call mum")}, now);
    struct Case {
        QString filter, search;
        QStringList expected;
    } cases[] = {
        {"all", "", {"Tax DUE", "Dentist call", "Call mum"}},
        {"note", "", {"Dentist call"}},
        {"standalone", "", {"Call mum"}},
        {"due", "", {"Tax DUE"}},
        {"bogus", "", {"Tax DUE", "Dentist call", "Call mum"}},
        {"all", "CALL", {"Dentist call", "Call mum"}},
        {"note", "call", {"Dentist call"}},
        {"all", " call", {"Dentist call"}},  // used as typed, not trimmed
        {"due", "call", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(filterAgendaRows(rows, agendaFilterFromName(c.filter), c.search)), c.expected)
            << c.filter.toStdString() << " / " << c.search.toStdString();
}

TEST(AgendaRowsTest, RowKeysAndStandaloneTitles) {
    const EntryList notes = {note({"a", 1'700'000'000'000}), note({"a2", {}, {}, 1'700'000'000'000, NoteKind::task})};
    QList<StandaloneReminder> pending = {reminder("r1", 5), reminder("r2", 6)};
    pending[0].title.clear();
    pending[0].linkedNoteId = QStringLiteral("a");
    pending[1].title.clear();
    pending[1].linkedNoteTitleSnapshot = QStringLiteral("Snapshot");
    const QList<CalReminderItem> rows = buildAgendaRows(notes, pending, 1'700'000'000'001);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].key(), "r1");  // the reminder id, whatever its note
    EXPECT_EQ(rows[0].title, "Untitled Reminder");
    EXPECT_EQ(rows[1].title, "Snapshot");
    EXPECT_EQ(rows[2].key(), "a_1700000000000");
    EXPECT_NE(rows[3].key(), rows[2].key());  // a2's due row
    CalReminderItem due = rows[2];
    due.isDue = true;
    EXPECT_EQ(due.key(), rows[2].key());  // a reminder and a due row of one note at one time share a key
}

// Days are counted between calendar dates: across the spring-forward night the 23 hours
// between two midnights still make one day.
TEST(AgendaRowsTest, HumanTimesInBothLanguages) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const qint64 now = at(2027, 3, 28, 10);  // Sunday, the day the clocks go forward
    struct Case {
        qint64 ms;
        bool allDay;
        const char* en;
        const char* zh;
    } cases[] = {
        {at(2027, 3, 29, 9), false, "Tomorrow 9:00 AM", "明天 上午 9:00"},
        {at(2027, 3, 28, 0, 30), false, "Today 12:30 AM", "今天 凌晨 12:30"},
        {at(2027, 3, 28, 12), false, "Today 12:00 PM", "今天 下午 12:00"},
        {at(2027, 3, 27, 23, 5), false, "Yesterday 11:05 PM", "昨天 晚上 11:05"},
        {at(2027, 3, 31, 15, 5), false, "Wed 3:05 PM", "周三 下午 3:05"},
        {at(2027, 4, 3, 9), true, "Sat", "周六"},
        {at(2027, 4, 4, 9), true, "4/4", "4月4日"},
        {at(2026, 3, 9, 1), false, "2026/3/9 1:00 AM", "2026年3月9日 凌晨 1:00"},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n(QString::fromLatin1(lang));
        for (const Case& c : cases)
            EXPECT_EQ(formatHumanTime(c.ms, now, c.allDay), QString::fromUtf8(lang[0] == 'e' ? c.en : c.zh));
        EXPECT_EQ(formatAgendaTodayHeader(now), QString::fromUtf8(lang[0] == 'e' ? "Sun, 3/28" : "周日，3月28日"));
    }
}

TEST(AgendaRowsTest, OverdueTimesCountWholeUnits) {
    const qint64 now = at(2027, 1, 4, 12);
    struct Case {
        qint64 ago;
        const char* en;
        const char* zh;
    } cases[] = {
        {30 * 1000, "0m overdue", "过期 0 分钟"},
        {60 * kMin - 1000, "59m overdue", "过期 59 分钟"},
        {60 * kMin, "1h overdue", "过期 1 小时"},
        {24 * kHour - kMin, "23h overdue", "过期 23 小时"},
        {24 * kHour, "1d overdue", "过期 1 天"},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n(QString::fromLatin1(lang));
        for (const Case& c : cases)
            EXPECT_EQ(formatAgendaOverdueTime(now - c.ago, now), QString::fromUtf8(lang[0] == 'e' ? c.en : c.zh));
    }
    ScopedLocalization en(QStringLiteral("en"));
    EXPECT_EQ(formatAgendaOverdueTime(now + 3 * kHour, now), "Today 3:00 PM");  // ahead: the human time
}

TEST(AgendaRowsTest, CompletedRowsMergeTheStoreAndTheHistory) {
    const qint64 now = 1'800'000'000'000;
    StandaloneReminder done = reminder("done", now - 5 * kDay, "Done one");
    done.status = ReminderStatus::completed;
    done.completedAtMs = now - 4 * kDay;
    StandaloneReminder archived = reminder("arch", now - 3 * kDay, "Archived note reminder");
    archived.status = ReminderStatus::dismissed;
    archived.dismissedAtMs = now - kDay;
    archived.source = ReminderSource::linkedNote;
    archived.linkedNoteId = QStringLiteral("n1");
    StandaloneReminder active = reminder("active", now);
    const QList<ReminderHistoryEntry> history = {
        {"n1", "Archived note reminder", now - 3 * kDay, now - kDay, "dismissed", std::nullopt},  // archived: listed once
        {"n2", "From history", now - 2 * kDay, now - 2 * kDay, "dismissed", std::nullopt},
        {"n3", "Advanced", now - 2 * kDay, now - 2 * kDay, "dismissed", now + kDay},
        {"n4", "Snoozed", now - 2 * kDay, now - 2 * kDay, "snoozed", std::nullopt},
        {"n5", "Too old", now - 40 * kDay, now - 31 * kDay, "dismissed", std::nullopt},
    };
    const QList<AgendaCompletedRow> rows = completedAgendaRows(QList{done, archived, active}, history, now);
    QStringList got;
    for (const AgendaCompletedRow& r : rows) got << r.title + "|" + r.reminderId + "|" + QString::number(r.isCompleted);
    EXPECT_EQ(got, QStringList({"Archived note reminder|arch|0", "From history||0", "Done one|done|1"}));
    // The store not ready: only the history, the archived key no longer hides its entry.
    EXPECT_EQ(completedAgendaRows(std::nullopt, history, now).size(), 2);
}

TEST(AgendaRowsTest, SnoozeTargetsAreLocalMorningsAhead) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        qint64 now, tomorrow, monday;
    } cases[] = {
        {at(2027, 3, 22, 10), at(2027, 3, 23, 9), at(2027, 3, 29, 9)},    // Monday: a week ahead, across the change
        {at(2027, 3, 28, 18), at(2027, 3, 29, 9), at(2027, 3, 29, 9)},    // Sunday: the next day
        {at(2027, 12, 31, 20), at(2028, 1, 1, 9), at(2028, 1, 3, 9)},     // Friday at the year's end
    };
    for (const Case& c : cases) {
        const AgendaSnoozeTargets t = agendaSnoozeTargets(c.now);
        EXPECT_EQ(t.inOneHour, c.now + kHour);
        EXPECT_EQ(t.tomorrowMorning, c.tomorrow);
        EXPECT_EQ(t.nextMonday, c.monday);
    }
}
