#pragma once

// A standalone reminder: a record of its own, kept one file per reminder by the reminder
// store. It may be linked to a note; a dismissed note reminder is archived in this form.
// All times are milliseconds since the Unix epoch.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

enum class ReminderSource { standalone, linkedNote };
enum class ReminderStatus { active, completed, dismissed };

// An override of one occurrence of a (repeating) reminder.
struct OccurrenceException {
    qint64 occurrenceStartMs = 0;
    QString action;  // "snoozed", "completed", "dismissed" or "skipped"
    qint64 actionAtMs = 0;
    std::optional<qint64> rescheduledToMs;
    std::optional<qint64> snoozedUntilMs;

    json::Object toJson() const;
    // TypeError when a required key is missing or a key has the wrong type.
    static OccurrenceException fromJson(const json::Object& json);
    friend bool operator==(const OccurrenceException&, const OccurrenceException&) = default;
};

// The fields a copy may change; an absent member keeps the field. Id, end, link, title
// snapshot, source and creation time never change; the completion time can only be cleared.
struct ReminderChanges {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<qint64> startAtMs;
    std::optional<bool> isAllDay;
    std::optional<QList<int>> alertsBefore;
    std::optional<QString> recurringPattern;
    std::optional<QString> recurringDays;
    std::optional<qint64> recurringEndMs;
    std::optional<ReminderStatus> status;
    std::optional<qint64> dismissedMs;
    std::optional<QList<OccurrenceException>> exceptions;
    std::optional<QString> color;
    std::optional<qint64> updatedMs;
    bool clearCompletedMs = false;
    bool clearDismissedMs = false;  // wins over dismissedMs
};

struct StandaloneReminder {
    // What one record may hold: a file beyond these is damaged, not a reminder to walk (each
    // offset is an alert of every occurrence, each exception is consulted at every step).
    static constexpr int kMaxAlertOffsets = 64;
    static constexpr int kMaxAlertOffsetMinutes = 366 * 24 * 60;
    static constexpr int kMaxExceptions = 10'000;
    static constexpr int kMaxTitleChars = 1'000;

    QString id;
    QString title;
    std::optional<QString> description;
    qint64 startAtMs = 0;
    std::optional<qint64> endAtMs;
    bool isAllDay = false;
    QList<int> alertsBefore{0};
    std::optional<QString> recurringPattern;
    std::optional<QString> recurringDays;
    std::optional<qint64> recurringEndMs;
    std::optional<QString> linkedNoteId;
    std::optional<QString> linkedNoteTitleSnapshot;
    ReminderSource source = ReminderSource::standalone;
    ReminderStatus status = ReminderStatus::active;
    std::optional<qint64> completedAtMs;
    std::optional<qint64> dismissedAtMs;
    QList<OccurrenceException> exceptions;
    std::optional<QString> color;
    qint64 createdAtMs = 0;
    qint64 updatedAtMs = 0;

    bool isRecurring() const { return recurringPattern && !recurringPattern->isEmpty(); }
    bool isPending() const { return status == ReminderStatus::active; }

    // A new record with the given changes; with none, a snapshot (for undo).
    StandaloneReminder copyWith(const ReminderChanges& changes = {}) const;

    json::Object toJson() const;
    // The defaults of absent keys; TypeError when "id", "start_at", "created_at" or
    // "updated_at" is missing or any key has the wrong JSON type, FormatError beyond the caps
    // above. Numbers are truncated.
    static StandaloneReminder fromJson(const json::Object& json);
    // The first cap the record goes beyond, worded for the log; none within them.
    std::optional<QString> capExceeded() const;
    friend bool operator==(const StandaloneReminder&, const StandaloneReminder&) = default;
};

// What the note reminder dialog starts from, and its answer.
struct NoteReminderRequest {
    std::optional<QDateTime> initialTime;  // present: the note has a reminder (edit mode)
    std::optional<QString> initialRecurringPattern;
    std::optional<qint64> initialRecurringEndMs;
    std::optional<QString> initialRecurringDays;  // "1,5": 1 = Monday ... 7 = Sunday
};

struct NoteReminderResult {
    std::optional<QDateTime> dateTime;  // absent when cleared
    bool isCleared = false;
    std::optional<QString> recurringPattern;
    std::optional<qint64> recurringEndMs;
    std::optional<QString> recurringDays;  // only with "custom" and a day chosen
    friend bool operator==(const NoteReminderResult&, const NoteReminderResult&) = default;
};

}  // namespace skerrow
