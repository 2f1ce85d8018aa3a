#include "services/reminders/note_reminder_plan.h"

#include "services/reminders/reminder_recurrence.h"
#include "services/store/index_record.h"

namespace skerrow {

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// Late by up to 7 whole days (7 days and 23 hours too): shown as missed; later: marked unshown.
constexpr qint64 kMissedWholeDays = 7;

QString titleOf(const IndexRecord& r) {
    const QString t = r.title.trimmed();
    return t.isEmpty() ? QStringLiteral("Untitled") : t;
}
}  // namespace

std::optional<qint64> firstRepeatAfter(const IndexRecord& record, qint64 fromMs, qint64 nowMs) {
    if (!record.recurringPattern() || record.recurringPattern()->isEmpty()) return std::nullopt;
    qint64 t = fromMs;
    // Daily repeats over two centuries fit; only a rule that stops advancing meets the bound.
    for (int n = 0; n < 100'000; ++n) {
        const std::optional<QDateTime> next =
            computeNextOccurrence(t, *record.recurringPattern(), record.recurringDays(), record.recurringEndMs());
        if (!next || next->toMSecsSinceEpoch() <= t) return std::nullopt;
        t = next->toMSecsSinceEpoch();
        if (t > nowMs) return t;
    }
    return std::nullopt;
}

std::optional<qint64> taskAlertAtMs(const IndexRecord& r) {
    if (!r.dueDateMs() || !r.reminderMinutesBefore() || *r.reminderMinutesBefore() <= 0) return std::nullopt;
    return *r.dueDateMs() - *r.reminderMinutesBefore() * 60'000;
}

NoteReminderPlan planNoteReminders(const QList<IndexRecord>& records, qint64 nowMs) {
    NoteReminderPlan plan;
    for (const IndexRecord& r : records) {
        if (r.trashed) continue;
        if (const std::optional<qint64> task = taskAlertAtMs(r); task && *task > nowMs)
            plan.tasks.push_back({r.id, titleOf(r), *task});
        if (!r.remindAtMs()) continue;
        if (r.remindFiredMs()) {
            if (r.recurringPattern() && !r.recurringPattern()->isEmpty() && *r.remindAtMs() <= nowMs)
                if (const std::optional<qint64> next = firstRepeatAfter(r, *r.remindAtMs(), nowMs))
                    plan.advance.push_back({r.id, titleOf(r), *next});
            continue;
        }
        const qint64 at = *r.remindAtMs();
        NoteReminderItem item{r.id, titleOf(r), at};
        if (at > nowMs) plan.arm.push_back(std::move(item));
        else if ((nowMs - at) / kDayMs <= kMissedWholeDays) plan.missed.push_back(std::move(item));
        else plan.stale.push_back(std::move(item));
    }
    return plan;
}

std::optional<NoteReminderAfterFire> noteReminderAfterFire(const IndexRecord& record, qint64 firedAtMs,
                                                           qint64 nowMs) {
    if (record.trashed || record.remindFiredMs() || record.remindAtMs() != firedAtMs) return std::nullopt;
    NoteReminderAfterFire after;
    if (record.recurringPattern() && !record.recurringPattern()->isEmpty()) {
        // The next repeat after now, so a repeat missed for days does not fire once a day in a row.
        if (const std::optional<qint64> next = firstRepeatAfter(record, firedAtMs, nowMs)) {
            after.remindAtMs = *next;
            return after;
        }
    }
    after.remindAtMs = firedAtMs;
    after.remindFiredMs = nowMs;
    return after;
}

}  // namespace skerrow
