#pragma once

// The open vault's next notifications as one list: note reminders, task notes' due alerts and
// the standalone reminders' alerts (one an "alerts before" offset of each one's next
// occurrence, none already delivered), earliest first and at most 48. Rebuilt whole whenever
// reminders change. Where the platform registers notifications ahead (Windows) this is the list
// it registers; the freedesktop protocol has no schedule, so here the in-app timers show them
// and the list only tells what comes next.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

struct DeliveryKey;
struct IndexRecord;
struct StandaloneReminder;

struct ScheduledItem {
    QString id;  // the note id ("note", "task"), the reminder id ("standalone")
    QString title;
    qint64 atMs = 0;
    int notificationId = 0;  // of the key "<id>:<atMs>"
    QString type;            // "note", "task" or "standalone"
    std::optional<QString> linkedNoteId;
    qint64 occurrenceStartMs = 0;  // standalone: the occurrence the alert belongs to
    int minutesBefore = 0;         // standalone: its offset
    QString payload() const;
    friend bool operator==(const ScheduledItem&, const ScheduledItem&) = default;
};

constexpr int kSystemScheduleLimit = 48;

// The items after nowMs; delivered tells an alert already shown (its receipt).
QList<ScheduledItem> planSystemSchedule(const QList<IndexRecord>& records, const QList<StandaloneReminder>& pending,
                                        const std::function<bool(const DeliveryKey&)>& delivered, qint64 nowMs,
                                        int limit = kSystemScheduleLimit);

// A standalone reminder's shown title: its own, else its note's title when linked, else
// "Untitled Reminder".
QString standaloneTitle(const StandaloneReminder& reminder);

}  // namespace skerrow
