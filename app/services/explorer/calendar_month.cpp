#include "services/explorer/calendar_month.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/explorer/local_dates.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace skerrow::explorer {

namespace {

QString dayKeyOf(int year, int month, int day) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return QString::fromLatin1(buf, n);
}

constexpr qint64 kDayMs = 86'400'000;

}  // namespace

QString calendarDayKey(const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    return dayKeyOf(y, m, day);
}

QDate calendarGridStart(const QDate& month) {
    const QDate first(month.year(), month.month(), 1);
    return first.addDays(-((first.dayOfWeek() + 6) % 7));
}

QDate calendarSelectedDay(const QDate& month, const std::optional<QDate>& selected, const QDate& today) {
    if (selected) return *selected;
    if (month.year() == today.year() && month.month() == today.month()) return today;
    return QDate(month.year(), month.month(), 1);
}

CalendarDays buildCalendarDays(const EntryList& listed, const EntryList& all,
                               const std::optional<QList<StandaloneReminder>>& pending, const QDateTime& now,
                               const std::optional<QDate>& gridStart) {
    CalendarDays out;
    const LocalDates dates;
    const auto keyOfMs = [&dates](qint64 ms) {
        const LocalDates::Parts p = dates.partsOf(ms);
        return dayKeyOf(p.year, p.month, p.day);
    };
    // A day either side of the grid, whatever the zone's offset does meanwhile.
    qint64 low = std::numeric_limits<qint64>::min(), high = std::numeric_limits<qint64>::max();
    if (gridStart) {
        low = QDateTime(gridStart->addDays(-1), QTime(0, 0)).toMSecsSinceEpoch();
        high = QDateTime(gridStart->addDays(43), QTime(0, 0)).toMSecsSinceEpoch();
    }
    const auto inGrid = [low, high](qint64 ms) { return ms >= low && ms < high; };
    for (const Entry& n : listed) {
        const qint64 ms = n->meta.createdMs.value_or(n->meta.updatedMs.value_or(0));
        if (inGrid(ms)) out.notes[keyOfMs(ms)].push_back(n);
    }
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const Entry& n : all) {
        if (const std::optional<qint64> at = n->meta.remindAtMs; at && inGrid(*at)) {
            const bool fired = n->meta.remindFiredMs.has_value();
            // A fired reminder stays on the calendar for a week.
            if (!(fired && (nowMs - *at) / kDayMs >= 8)) {
                CalReminderItem item;
                item.noteId = n->id();
                item.title = n->meta.title;
                item.timeMs = *at;
                item.isFired = fired;
                out.reminders[keyOfMs(*at)].append(item);
            }
        }
    }
    if (pending) {
        for (const StandaloneReminder& r : *pending) {
            if (!inGrid(r.startAtMs)) continue;
            CalReminderItem item;
            item.reminderId = r.id;
            item.noteId = r.linkedNoteId.value_or(QString());
            item.title = !r.title.isEmpty() ? r.title
                         : r.linkedNoteTitleSnapshot && !r.linkedNoteTitleSnapshot->isEmpty() ? *r.linkedNoteTitleSnapshot
                                                                                               : QStringLiteral("Untitled Reminder");
            item.timeMs = r.startAtMs;
            item.endMs = r.endAtMs;
            item.isAllDay = r.isAllDay;
            item.isFired = r.startAtMs < nowMs;
            item.isRecurring = r.isRecurring();
            item.isStandalone = true;
            item.color = r.color;
            out.reminders[keyOfMs(r.startAtMs)].append(item);
        }
    }
    for (const Entry& n : all) {
        if (const std::optional<qint64> due = n->meta.dueDateMs; due && inGrid(*due)) {
            CalReminderItem item;
            item.noteId = n->id();
            item.title = n->meta.title;
            item.timeMs = *due;
            item.isDue = true;
            out.due[keyOfMs(*due)].append(item);
        }
    }
    return out;
}

std::vector<CalMarker> calendarMarkers(const CalendarDays& days, const QString& key, const CalFilters& filters) {
    std::vector<CalMarker> out;
    const auto place = [&](CalMarker m) {
        if (out.size() < 2) out.push_back(m);
    };
    if (filters.reminders) {
        const QList<CalReminderItem> items = days.reminders.value(key);
        if (std::any_of(items.begin(), items.end(), [](const CalReminderItem& i) { return i.isFired; }))
            place({CalMarker::pastReminder});
        bool upcoming = false, recurring = false, standalone = false;
        for (const CalReminderItem& i : items) {
            if (i.isFired) continue;
            upcoming = true;
            recurring = recurring || i.isRecurring;
            standalone = standalone || i.isStandalone;
        }
        if (upcoming) place({CalMarker::upcomingReminder, recurring, standalone});
    }
    if (filters.dueDates && !days.due.value(key).isEmpty()) place({CalMarker::due});
    if (filters.notes && !days.notes.value(key).empty()) place({CalMarker::notes});
    return out;
}

QString formatReminderTime(qint64 ms) {
    const QTime t = QDateTime::fromMSecsSinceEpoch(ms).time();
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString clock = QStringLiteral("%1:%2").arg(h).arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (S::isLoaded() && S::current().isZh()) {
        const int hour = t.hour();
        const QString period = hour < 6    ? localized(QStringLiteral("Dawn"), QStringLiteral("凌晨"))
                               : hour < 12 ? localized(QStringLiteral("AM"), QStringLiteral("上午"))
                               : hour < 18 ? localized(QStringLiteral("PM"), QStringLiteral("下午"))
                                           : localized(QStringLiteral("Night"), QStringLiteral("晚上"));
        return period + QLatin1Char(' ') + clock;
    }
    return clock + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString formatOverdueTime(qint64 ms, qint64 nowMs) {
    if (ms >= nowMs) return formatReminderTime(ms);
    const qint64 minutes = (nowMs - ms) / 60'000;
    if (minutes < 60) return localized(QStringLiteral("%1m overdue"), QStringLiteral("过期 %1 分钟")).arg(minutes);
    if (minutes < 24 * 60) return localized(QStringLiteral("%1h overdue"), QStringLiteral("过期 %1 小时")).arg(minutes / 60);
    return localized(QStringLiteral("%1d overdue"), QStringLiteral("过期 %1 天")).arg(minutes / (24 * 60));
}

std::optional<QColor> reminderColor(const std::optional<QString>& text) {
    if (!text || text->size() < 2 || !text->startsWith(QLatin1Char('#'))) return std::nullopt;
    bool ok = false;
    const qulonglong value = QStringView(*text).mid(1).toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}

EntryList calendarDayNotes(const CalendarDays& days, const QString& key, const QString& query, const SearchHits& hits,
                           const SearchWeights& weights, const TagNames& names) {
    EntryList notes = days.notes.value(key);
    std::stable_sort(notes.begin(), notes.end(), [&](const Entry& a, const Entry& b) {
        if (!query.isEmpty()) {
            const double sa = searchScore(*a, query, hits, weights, names), sb = searchScore(*b, query, hits, weights, names);
            if (sa != sb) return sa > sb;
        }
        return a->updated() > b->updated();
    });
    return notes;
}

}  // namespace skerrow::explorer
