#pragma once

// What a reminder's desktop notification says and carries: its title and body by the privacy
// level of Settings -> Notifications, its stable notification id, and the payload a click gives
// back (kept in memory by the platform layer, never sent over the bus).

#include <QDateTime>
#include <QString>
#include <optional>

namespace skerrow {

struct NotificationContent {
    QString title;
    QString body;
    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

// "strict" (and any level not known): the program's name and "You have a pending reminder";
// "normal": the kind ("Task Due Soon" for "task", else "Note Reminder") and the title; "full":
// the title (the program's name when empty) and the time the content is made, as HH:mm.
NotificationContent buildNotificationContent(const QString& title, const QString& privacyLevel,
                                             const QString& reminderType, const QDateTime& nowLocal);

// The 31-bit FNV-1a hash of the key's UTF-16 code units: the same key gives the same id in every
// process, so a notification shown again replaces the earlier one.
int notificationIdFor(const QString& key);

struct ReminderPayload {
    QString type = QStringLiteral("note");  // "note", "task" or "standalone"
    std::optional<QString> noteId;
    std::optional<QString> reminderId;
    std::optional<QString> linkedNoteId;
};

// A note or task reminder's payload is the note id; a standalone one's the compact JSON object
// {"type":"standalone","reminderId":..,"linkedNoteId":..} (the last only when linked).
QString notePayload(const QString& noteId);
QString standalonePayload(const QString& reminderId, const std::optional<QString>& linkedNoteId);
// Text that does not read as such an object is taken whole as a note id.
ReminderPayload parsePayload(const QString& payload);
// The note a click opens: a standalone reminder's linked note, else the note id; none for a
// standalone reminder without a note (the window is only raised).
std::optional<QString> noteToOpen(const ReminderPayload& payload);

}  // namespace skerrow
