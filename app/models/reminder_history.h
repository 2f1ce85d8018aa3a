#pragma once

// The log of what happened to note reminders (dismissed, snoozed, advanced, rescheduled), as
// kept in the vault's ".reminder_history.json": a JSON list of entries, indented by two spaces.
// Pure functions; the service binds them to the open vault.

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

struct ReminderHistoryEntry {
    QString noteId;
    QString title;
    qint64 remindAtMs = 0;
    qint64 actionAtMs = 0;
    QString action = QStringLiteral("dismissed");  // "dismissed", "snoozed", "auto_advanced", "rescheduled"
    std::optional<qint64> newRemindAtMs;

    bool operator==(const ReminderHistoryEntry&) const = default;
};

namespace reminder_history {

// The entries of a history file's text. A text that is not a JSON list of objects gives none
// and says why in error: such a file is not ours to write over.
std::optional<QList<ReminderHistoryEntry>> parse(const QString& text, QString* error = nullptr);
// The list as the file holds it: keys in order, "newRemindAtMs" only when set.
QString encode(const QList<ReminderHistoryEntry>& entries);
// Newest action first (ties keep their recorded order), only the note's when noteId is not
// empty, at most limit (none when limit <= 0).
QList<ReminderHistoryEntry> recent(const QList<ReminderHistoryEntry>& entries, int limit, const QString& noteId = {});

}  // namespace reminder_history

}  // namespace skerrow
