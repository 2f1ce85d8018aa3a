#include "services/reminders/system_schedule.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "models/reminder_model.h"
#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/reminder_notifications.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_recurrence.h"
#include "services/store/index_record.h"

#include <algorithm>

namespace skerrow {

namespace {

constexpr qint64 kMinuteMs = 60'000;
// Occurrences looked at a reminder before giving up (all delivered ahead of time is unusual).
constexpr int kOccurrencesTried = 8;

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
    for (const StandaloneReminder& r : pending) {
        if (!r.isPending()) continue;
        QList<int> offsets;
        for (const int m : r.alertsBefore)
            if (m >= 0 && !offsets.contains(m)) offsets.push_back(m);
        if (offsets.isEmpty()) offsets.push_back(0);
        const qint64 lead = *std::max_element(offsets.begin(), offsets.end()) * kMinuteMs;
        const QString title = standaloneTitle(r);
        // One walk of the repeats to the first occurrence whose alerts can still come; the next
        // only when every alert of that one passed or was delivered.
        OccurrenceWalk walk(r);
        std::optional<PendingOccurrence> occ = walk.next(nowMs - lead);
        for (int guard = 0; occ && guard < kOccurrencesTried; ++guard) {
            bool listed = false;
            for (const int m : offsets) {
                const qint64 at = occ->notifyAtMs - m * kMinuteMs;
                if (at <= nowMs) continue;
                if (delivered && delivered(DeliveryKey{r.id, occ->occurrenceStartMs, m})) continue;
                ScheduledItem item = itemOf(r.id, title, at, QStringLiteral("standalone"));
                item.linkedNoteId = r.linkedNoteId;
                item.occurrenceStartMs = occ->occurrenceStartMs;
                item.minutesBefore = m;
                items.push_back(std::move(item));
                listed = true;
            }
            if (listed) break;
            occ = walk.next(std::max(occ->notifyAtMs, occ->occurrenceStartMs) + 1);
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const ScheduledItem& a, const ScheduledItem& b) { return a.atMs < b.atMs; });
    if (items.size() > limit) items.resize(limit);
    return items;
}

}  // namespace skerrow
