#pragma once

// The agenda's rows as pure functions: one record for a note reminder, a standalone reminder or
// a task's due date (the calendar's reminder list uses it too), the merge of the note entries
// with the reminder store's active reminders, the type filter and the search, the five time
// groups of the Upcoming tab, the Completed tab's rows, and the row texts (relative day and
// time, how long overdue, today's header). Times are milliseconds since the epoch; day
// arithmetic is on local calendar dates.

#include "models/reminder_history.h"
#include "models/reminder_model.h"
#include "services/explorer/filter_pipeline.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow::explorer {

struct CalReminderItem {
    QString reminderId;  // empty: not a standalone reminder
    QString noteId;      // the note, or a standalone reminder's linked note; empty for none
    QString title;
    qint64 timeMs = 0;
    std::optional<qint64> endMs;
    bool isAllDay = false;
    bool isFired = false;  // note: fired mark set; standalone: its start lay before now
    bool isRecurring = false;
    bool isDue = false;
    bool isStandalone = false;
    std::optional<QString> color;

    // The reminder id, else the note id, "_" and the time in decimal.
    QString key() const;
    friend bool operator==(const CalReminderItem&, const CalReminderItem&) = default;
};

// "Untitled Reminder" in both languages when neither title is set.
QString standaloneTitle(const StandaloneReminder& r);
CalReminderItem standaloneRow(const StandaloneReminder& r, qint64 nowMs);

// Note reminders (fired ones kept 30 whole days), the store's active reminders (none when it
// is not ready: pass nullopt) and due dates passed at most 7 whole days ago; completed tasks
// give nothing. Sorted by time (equal times keep that source order).
QList<CalReminderItem> buildAgendaRows(const EntryList& notes, const std::optional<QList<StandaloneReminder>>& pending,
                                       qint64 nowMs);

enum class AgendaFilter { all, note, standalone, due };
AgendaFilter agendaFilterFromName(const QString& name);  // anything unknown is "all"
// The filter, then the lower-cased title containing the lower-cased search (as typed).
QList<CalReminderItem> filterAgendaRows(const QList<CalReminderItem>& rows, AgendaFilter filter, const QString& search);

bool isNeedsAction(const CalReminderItem& row, qint64 nowMs);
bool isAgendaToday(qint64 ms, qint64 nowMs);
bool isAgendaTomorrow(qint64 ms, qint64 nowMs);
// Strictly after now and before now + (8 - weekday) x 24 h (Monday 1 ... Sunday 7).
bool isAgendaThisWeek(qint64 ms, qint64 nowMs);

struct AgendaGroups {
    QList<CalReminderItem> needsAction, today, tomorrow, thisWeek, later;
};
AgendaGroups groupAgendaRows(const QList<CalReminderItem>& rows, qint64 nowMs);

struct AgendaCompletedRow {
    bool isAllDay = false;
    bool isCompleted = false;
    QString noteId;
    qint64 remindAtMs = 0;
    QString reminderId;  // empty: a history row, which cannot be restored
    qint64 sortMs = 0;
    QString title;
    friend bool operator==(const AgendaCompletedRow&, const AgendaCompletedRow&) = default;
};
// all: the store's reminders (nullopt while not ready); history: newest first, as
// getRecent(200) gives it. Newest first by sortMs.
QList<AgendaCompletedRow> completedAgendaRows(const std::optional<QList<StandaloneReminder>>& all,
                                              const QList<ReminderHistoryEntry>& history, qint64 nowMs);

// The snooze menu's targets from now: in one hour, tomorrow 09:00, the next Monday 09:00 (a week
// ahead on a Monday), local wall-clock times.
struct AgendaSnoozeTargets {
    qint64 inOneHour = 0, tomorrowMorning = 0, nextMonday = 0;
};
AgendaSnoozeTargets agendaSnoozeTargets(qint64 nowMs);

// "Mon, 3/9" / "周一，3月9日".
QString formatAgendaTodayHeader(qint64 nowMs);
// "Today 3:05 PM", "Tomorrow", "Wed 9:00 AM", "3/9", "2025/3/9" (Chinese "明天 下午 3:05", ...);
// days counted between local calendar dates, so a summer-time night changes nothing.
QString formatHumanTime(qint64 ms, qint64 nowMs, bool isAllDay = false);
// "<m>m overdue", "<h>h overdue", "<d>d overdue"; a time not past reads as its human time.
QString formatAgendaOverdueTime(qint64 ms, qint64 nowMs);

}  // namespace skerrow::explorer
