#pragma once

// The repeat rule shared by note reminders and standalone reminders: the occurrence that
// follows a given one, in the local zone.

#include "models/reminder_model.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace skerrow {

// The local date and time of the occurrence after currentMs, or nothing (an unknown pattern, a
// custom list without a weekday, a candidate later than endMs). Day steps ("daily", "weekly",
// "biweekly") keep the wall-clock time with its seconds across summer-time changes; the other
// patterns keep the hour and minute. Months and years clamp the day to the target month's last.
std::optional<QDateTime> computeNextOccurrence(qint64 currentMs, const QString& pattern,
                                               const std::optional<QString>& customDays = std::nullopt,
                                               std::optional<qint64> endMs = std::nullopt);

struct PendingOccurrence {
    qint64 occurrenceStartMs = 0;  // the occurrence as the repeat rule gives it
    qint64 notifyAtMs = 0;         // its snooze or new time when an exception moved it
    friend bool operator==(const PendingOccurrence&, const PendingOccurrence&) = default;
};

// The first occurrence of an active reminder still to notify at or after nowMs, walking the
// repeats from its start: occurrences completed, dismissed or skipped are passed over, a snoozed
// or rescheduled one notifies at its new time. Nothing once the repeats end. The record is only
// read: a repeating reminder notifies for each occurrence without the agenda moving its start.
std::optional<PendingOccurrence> nextPendingOccurrence(const StandaloneReminder& reminder, qint64 nowMs);

// The same walk kept between questions: the reminder's exceptions read once into a hash, and
// each next() going on from the occurrence the last one gave, so that the occurrences of a
// reminder are walked once however many of them are asked for. nowMs never decreases from one
// next() to the following; the reminder outlives the walk.
class OccurrenceWalk {
public:
    // Steps over the repeats a walk takes at most (against a rule that never stops).
    static constexpr int kMaxSteps = 100'000;

    explicit OccurrenceWalk(const StandaloneReminder& reminder);
    std::optional<PendingOccurrence> next(qint64 nowMs);
    // Occurrences looked at so far.
    int steps() const { return steps_; }

private:
    struct Override {
        bool handled = false;
        std::optional<qint64> snoozeAt, snoozedUntil;  // the latest snooze: its action time, its end
        std::optional<qint64> movedAt, movedTo;        // the latest new time
    };
    const StandaloneReminder& reminder_;
    QHash<qint64, Override> overrides_;
    qint64 occurrence_ = 0;
    bool ended_ = false;
    int steps_ = 0;
};

}  // namespace skerrow
