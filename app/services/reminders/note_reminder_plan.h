#pragma once

// What the note reminders of a vault need at its open and when one fires: which to arm, which
// fell due while the program was closed (shown once as missed, within 7 days), and what a fired
// reminder leaves in its note's record (a repeat moves on to its next time, a single one is
// marked fired).

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

struct IndexRecord;

struct NoteReminderItem {
    QString noteId;
    QString title;
    qint64 atMs = 0;
    friend bool operator==(const NoteReminderItem&, const NoteReminderItem&) = default;
};

struct NoteReminderPlan {
    QList<NoteReminderItem> arm;     // due after now
    QList<NoteReminderItem> missed;  // late by 7 whole days at most, not fired: shown once
    QList<NoteReminderItem> stale;   // later than that, not fired: marked fired without a word
    // Repeating reminders marked fired with their time past (by another client of the vault):
    // each moves on to its first repeat after now (atMs), armed and unfired again.
    QList<NoteReminderItem> advance;
    // Task notes whose alert ("due_date" less "reminder_minutes") lies after now.
    QList<NoteReminderItem> tasks;
};

// A repeating note reminder's first repeat after nowMs, stepping from fromMs; none without a
// repeat rule or once its repeats end.
std::optional<qint64> firstRepeatAfter(const IndexRecord& record, qint64 fromMs, qint64 nowMs);

// A task note's alert time: its due time less its reminder minutes; none without both.
std::optional<qint64> taskAlertAtMs(const IndexRecord& record);

NoteReminderPlan planNoteReminders(const QList<IndexRecord>& records, qint64 nowMs);

struct NoteReminderAfterFire {
    std::optional<qint64> remindAtMs;     // the next time of a repeat, else the time that fired
    std::optional<qint64> remindFiredMs;  // set when no repeat follows
};

// Nothing when the record no longer holds this reminder unfired (changed or fired elsewhere
// meanwhile): then it is not shown.
std::optional<NoteReminderAfterFire> noteReminderAfterFire(const IndexRecord& record, qint64 firedAtMs,
                                                           qint64 nowMs);

}  // namespace skerrow
