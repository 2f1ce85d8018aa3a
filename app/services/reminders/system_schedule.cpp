#include "services/reminders/system_schedule.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "models/reminder_model.h"
#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/reminder_notifications.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/store/index_record.h"

#include <algorithm>

namespace skerrow {

namespace {

ScheduledItem itemOf(const QString& id, const QString& title, qint64 atMs, const QString& type) {
    ScheduledItem item;
    item.id = id;
    item.title = title;
    item.atMs = atMs;
    item.type = type;
    item.notificationId = notificationIdFor(id + QLatin1Char(':') + QString::number(atMs));
    return item;
}

}  // namespace

QString ScheduledItem::payload() const {
    return type == QLatin1String("standalone") ? standalonePayload(id, linkedNoteId) : notePayload(id);
}

QString standaloneTitle(const StandaloneReminder& r) {
    if (!r.title.trimmed().isEmpty()) return r.title.trimmed();
    if (r.linkedNoteTitleSnapshot && !r.linkedNoteTitleSnapshot->trimmed().isEmpty())
        return r.linkedNoteTitleSnapshot->trimmed();
    return S::current().notification_untitled_reminder();
}

QList<ScheduledItem> planSystemSchedule(const QList<IndexRecord>& records, const QList<StandaloneReminder>& pending,
                                        const std::function<bool(const DeliveryKey&)>& delivered, qint64 nowMs,
                                        int limit) {
    QList<ScheduledItem> items;
    const NoteReminderPlan plan = planNoteReminders(records, nowMs);
    for (const NoteReminderItem& n : plan.arm) items.push_back(itemOf(n.noteId, n.title, n.atMs, QStringLiteral("note")));
    for (const NoteReminderItem& t : plan.tasks)
        items.push_back(itemOf(t.noteId, t.title, t.atMs, QStringLiteral("task")));
    const auto unseen = [&delivered](const StandaloneReminderScheduler::Alert& a) {
        return !delivered || !delivered(DeliveryKey{a.reminderId, a.occurrenceStartMs, a.minutesBefore});
    };
    for (const StandaloneReminder& r : pending) {
        const std::optional<StandaloneReminderScheduler::Alert> first =
            StandaloneReminderScheduler::firstAlertAfter(r, nowMs, unseen);
        if (!first) continue;
        // Every offset of that occurrence still to come: its alerts end at its start (or snooze).
        qint64 last = first->alertAtMs;
        for (const int m : r.alertsBefore) last = std::max(last, first->alertAtMs + qint64(m) * 60'000);
        const QString title = standaloneTitle(r);
        for (const StandaloneReminderScheduler::Alert& a : StandaloneReminderScheduler::alertsBetween(r, nowMs, last)) {
            if (a.occurrenceStartMs != first->occurrenceStartMs || !unseen(a)) continue;
            ScheduledItem item = itemOf(r.id, title, a.alertAtMs, QStringLiteral("standalone"));
            item.linkedNoteId = r.linkedNoteId;
            item.occurrenceStartMs = a.occurrenceStartMs;
            item.minutesBefore = a.minutesBefore;
            items.push_back(std::move(item));
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const ScheduledItem& a, const ScheduledItem& b) { return a.atMs < b.atMs; });
    if (items.size() > limit) items.resize(limit);
    return items;
}

}  // namespace skerrow
