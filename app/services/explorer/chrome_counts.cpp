#include "services/explorer/chrome_counts.h"

#include "services/explorer/date_ranges.h"

#include <algorithm>

namespace skerrow::explorer {

namespace {

constexpr qint64 kDayMs = 86'400'000;

qint64 updatedOf(const Entry& e) { return e->meta.updatedMs.value_or(0); }

}  // namespace

qint64 wholeDaysBetween(qint64 thenMs, qint64 nowMs) { return (nowMs - thenMs) / kDayMs; }

ChromeCounts chromeCounts(const EntryList& filtered, bool showHidden, const QList<StandaloneReminder>& reminders,
                          const QDateTime& now) {
    ChromeCounts c;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Today's local date as an interval, so no note's time is converted to a local date.
    const DateRange todayRange = dayRange(now.date());
    const qint64 todayStart = todayRange.start.toMSecsSinceEpoch();
    const qint64 todayEnd = todayRange.end.toMSecsSinceEpoch();
    EntryList counted;
    counted.reserve(filtered.size());
    for (const Entry& e : filtered) {
        if (!e || (e->meta.hidden && !showHidden)) continue;
        counted.push_back(e);
        const NoteMeta& m = e->meta;
        if (m.pinned) ++c.pinned;
        const qint64 updated = updatedOf(e);
        const qint64 days = wholeDaysBetween(updated, nowMs);
        const bool inWeek = days >= 0 && days < 7;
        if (updated >= todayStart && updated <= todayEnd) ++c.today;
        else if (inWeek) ++c.recent7;
        if (inWeek) ++c.week;
        if (m.remindFiredMs && m.remindAtMs && *m.remindAtMs <= nowMs && wholeDaysBetween(*m.remindAtMs, nowMs) < 8)
            ++c.overdueNoteReminders;
        if (m.dueDateMs && *m.dueDateMs < nowMs && wholeDaysBetween(*m.dueDateMs, nowMs) < 8 &&
            m.taskStatus.value_or(QString()) != QLatin1String("completed"))
            ++c.overdueTasks;
    }
    c.listed = int(counted.size());
    for (const StandaloneReminder& r : reminders)
        if (r.isPending() && r.startAtMs < nowMs) ++c.overdueStandaloneReminders;
    // The newest first; a stable sort keeps the list's order among equal times.
    const std::size_t keep = std::min<std::size_t>(5, counted.size());
    std::partial_sort(counted.begin(), counted.begin() + qsizetype(keep), counted.end(),
                      [](const Entry& a, const Entry& b) { return updatedOf(a) > updatedOf(b); });
    c.recentNotes.assign(counted.begin(), counted.begin() + qsizetype(keep));
    c.previewNotes.assign(counted.begin(), counted.begin() + qsizetype(std::min<std::size_t>(3, keep)));
    return c;
}

DateRange quickTodayRange(const QDateTime& now) { return dayRange(now.date()); }

DateRange quickThisMonthRange(const QDateTime& now) { return monthRange(now.date()); }

int focusStackFilterCount(const ListFilters& f) {
    return int(f.kindFilter.has_value()) + int(!f.tagFilter.isEmpty()) + int(f.dateRange.has_value()) + int(f.showHidden) +
           int(f.pinnedOnly) + int(f.lockedFilter.has_value());
}

void clearFocusStackFilters(ListFilters& f) {
    f.dateRange.reset();
    f.kindFilter.reset();
    f.tagFilter.clear();
    f.showHidden = false;
    f.pinnedOnly = false;
    f.lockedFilter.reset();
}

}  // namespace skerrow::explorer
