#pragma once

// The counts the chrome around the list shows, taken once per list change from the filtered
// list: the signals bar's listed notes and overdue reminders, the focus stack's today, last
// seven days and pinned counts with its preview notes, the welcome panel's today and week
// counts with its recent notes; and the focus stack's quick ranges and filter count.

#include "models/reminder_model.h"
#include "services/explorer/filter_pipeline.h"

#include <QDateTime>
#include <QList>

namespace skerrow::explorer {

struct ChromeCounts {
    int listed = 0;                // notes of the list shown (hidden ones only while shown)
    int overdueNoteReminders = 0;  // fired, reminder time less than 8 whole days back
    int overdueTasks = 0;          // due time passed less than 8 whole days ago, not completed
    int overdueStandaloneReminders = 0;
    int today = 0;                 // updated on today's date
    int recent7 = 0;               // updated 0 to 6 whole days ago, not on today's date
    int week = 0;                  // updated 0 to 6 whole days ago, today included
    int pinned = 0;
    EntryList previewNotes;        // the three updated last
    EntryList recentNotes;         // the five updated last
    int reminderCount() const { return overdueNoteReminders + overdueTasks + overdueStandaloneReminders; }
};

ChromeCounts chromeCounts(const EntryList& filtered, bool showHidden, const QList<StandaloneReminder>& reminders,
                          const QDateTime& now);

// Whole days from then to now, truncated toward zero (negative for a time ahead).
qint64 wholeDaysBetween(qint64 thenMs, qint64 nowMs);

// The focus stack's quick chips: today (local midnight to the next local midnight less 1 ms,
// so a day on which the clocks change keeps its length) and this month.
DateRange quickTodayRange(const QDateTime& now);
DateRange quickThisMonthRange(const QDateTime& now);
// The focus stack's filter count: kind, tags, date range, hidden shown, pinned only, locked;
// the task filters are neither counted nor cleared here.
int focusStackFilterCount(const ListFilters& filters);
void clearFocusStackFilters(ListFilters& filters);

}  // namespace skerrow::explorer
