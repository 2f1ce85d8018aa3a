#include "services/reminders/reminder_recurrence.h"

#include "platform/lunar_calendar.h"

#include <QSet>
#include <QStringList>

namespace skerrow {

namespace {

// A wall time inside a summer-time gap has no instant (an invalid date-time, which would end the
// repeats): it is read with the offset before the gap, so it moves on by the gap as addDays does.
QDateTime localAt(QDate date, QTime time) {
    const QDateTime t(date, time);
    if (t.isValid()) return t;
    const qint64 offsetBeforeMs = qint64(QDateTime(date.addDays(-1), time).offsetFromUtc()) * 1000;
    return QDateTime::fromMSecsSinceEpoch(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetBeforeMs);
}

QDateTime atHourMinute(QDate date, const QDateTime& from) {
    return localAt(date, QTime(from.time().hour(), from.time().minute()));
}

std::optional<QDateTime> firstMatchingDay(const QDateTime& t, int maxDays, const QSet<int>& weekdays) {
    for (int i = 1; i <= maxDays; ++i) {
        const QDate d = t.date().addDays(i);
        if (weekdays.contains(d.dayOfWeek())) return atHourMinute(d, t);
    }
    return std::nullopt;
}

QSet<int> parseWeekdays(const std::optional<QString>& list) {
    QSet<int> days;
    if (!list) return days;
    for (const QString& part : list->split(u',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok) days.insert(n);
    }
    return days;
}

// The same lunar month and day one lunar year on. A leap month the next year lacks falls to the
// ordinary month of that number and a day 30 the month lacks to its day 29, so the reminder stays
// within a day of its lunar date instead of jumping to the solar one weeks away.
std::optional<QDate> nextLunarYear(QDate solar) {
    const auto lunar = lunar::fromSolar(solar);
    if (!lunar) return std::nullopt;
    lunar::LunarDate next = *lunar;
    ++next.year;
    if (auto d = lunar::toSolar(next)) return d;
    if (next.isLeapMonth) {
        next.isLeapMonth = false;
        if (auto d = lunar::toSolar(next)) return d;
    }
    if (next.day == 30) {
        next.day = 29;
        if (auto d = lunar::toSolar(next)) return d;
    }
    return std::nullopt;
}

}  // namespace

OccurrenceWalk::OccurrenceWalk(const StandaloneReminder& reminder)
    : reminder_(reminder), occurrence_(reminder.startAtMs), ended_(!reminder.isPending()) {
    if (ended_) return;
    overrides_.reserve(reminder.exceptions.size());
    for (const OccurrenceException& e : reminder.exceptions) {
        Override& o = overrides_[e.occurrenceStartMs];
        if (e.action == u"completed" || e.action == u"dismissed" || e.action == u"skipped") o.handled = true;
        // The latest snooze of the occurrence wins; failing one, its latest new time (the first
        // written of those at the same time).
        if (e.action == u"snoozed" && e.snoozedUntilMs && (!o.snoozeAt || e.actionAtMs > *o.snoozeAt)) {
            o.snoozeAt = e.actionAtMs;
            o.snoozedUntil = e.snoozedUntilMs;
        }
        if (e.rescheduledToMs && (!o.movedAt || e.actionAtMs > *o.movedAt)) {
            o.movedAt = e.actionAtMs;
            o.movedTo = e.rescheduledToMs;
        }
    }
}

std::optional<PendingOccurrence> OccurrenceWalk::next(qint64 nowMs) {
    while (!ended_ && steps_ < kMaxSteps) {
        ++steps_;
        const auto o = overrides_.constFind(occurrence_);
        if (o == overrides_.constEnd() || !o->handled) {
            qint64 at = occurrence_;
            if (o != overrides_.constEnd()) at = o->snoozedUntil ? *o->snoozedUntil : o->movedTo.value_or(occurrence_);
            // Kept as the position: a later question, at a later time, passes it over as before.
            if (at >= nowMs) {
                --steps_;
                return PendingOccurrence{occurrence_, at};
            }
        }
        if (!reminder_.isRecurring()) break;
        const auto next = computeNextOccurrence(occurrence_, *reminder_.recurringPattern, reminder_.recurringDays,
                                                reminder_.recurringEndMs);
        if (!next || next->toMSecsSinceEpoch() <= occurrence_) break;
        occurrence_ = next->toMSecsSinceEpoch();
    }
    ended_ = true;
    return std::nullopt;
}

std::optional<PendingOccurrence> nextPendingOccurrence(const StandaloneReminder& reminder, qint64 nowMs) {
    return OccurrenceWalk(reminder).next(nowMs);
}

std::optional<QDateTime> computeNextOccurrence(qint64 currentMs, const QString& pattern,
                                               const std::optional<QString>& customDays, std::optional<qint64> endMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(currentMs);
    std::optional<QDateTime> candidate;
    // Calendar days, not 24 h steps: an instant plus 24 h lands an hour off the wall clock on
    // the day summer time starts or ends.
    if (pattern == u"daily")
        candidate = t.addDays(1);
    else if (pattern == u"weekly")
        candidate = t.addDays(7);
    else if (pattern == u"biweekly")
        candidate = t.addDays(14);
    else if (pattern == u"monthly")
        candidate = atHourMinute(t.date().addMonths(1), t);
    else if (pattern == u"yearly")
        candidate = atHourMinute(t.date().addYears(1), t);
    else if (pattern == u"weekdays")
        candidate = firstMatchingDay(t, 7, {1, 2, 3, 4, 5});
    else if (pattern == u"custom") {
        const QSet<int> days = parseWeekdays(customDays);
        if (days.isEmpty()) return std::nullopt;
        candidate = firstMatchingDay(t, 8, days);
    } else if (pattern == u"lunar_yearly") {
        const auto d = nextLunarYear(t.date());
        // No lunar counterpart at all: the same solar month and day next year, its day not
        // reduced (a day the month lacks runs into the next month).
        if (d)
            candidate = atHourMinute(*d, t);
        else {
            const QDate first(t.date().year() + 1, t.date().month(), 1);
            candidate = atHourMinute(first.addDays(t.date().day() - 1), t);
        }
    }
    if (!candidate || !candidate->isValid()) return std::nullopt;
    if (endMs && candidate->toMSecsSinceEpoch() > *endMs) return std::nullopt;
    return candidate;
}

}  // namespace skerrow
