#include "services/reminders/reminder_notifications.h"

#include "config/s.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace skerrow {

namespace {
const QString kAppName = QStringLiteral("Skerrow Notes");

// A present member must be text; an absent one is none.
bool readText(const QJsonObject& o, const QString& key, std::optional<QString>& out) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}
}  // namespace

NotificationContent buildNotificationContent(const QString& title, const QString& privacyLevel,
                                             const QString& reminderType, const QDateTime& nowLocal) {
    const AppLocalizations& t = S::current();
    if (privacyLevel == QLatin1String("normal"))
        return {reminderType == QLatin1String("task") ? t.notification_task_due_title() : t.notification_note_title(),
                title};
    if (privacyLevel == QLatin1String("full"))
        return {title.isEmpty() ? kAppName : title, nowLocal.toString(QStringLiteral("HH:mm"))};
    return {kAppName, t.notification_pending_body()};
}

int notificationIdFor(const QString& key) {
    quint32 hash = 0x811C9DC5u;
    for (const QChar c : key) {
        hash ^= c.unicode();
        hash = (hash * 16777619u) & 0x7FFFFFFFu;
    }
    return int(hash & 0x7FFFFFFFu);  // an empty key too
}

QString notePayload(const QString& noteId) { return noteId; }

QString standalonePayload(const QString& reminderId, const std::optional<QString>& linkedNoteId) {
    // Member order kept: QJsonObject would sort the keys.
    const auto quoted = [](const QString& s) {
        const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(1, a.size() - 2));
    };
    QString out = QStringLiteral("{\"type\":\"standalone\",\"reminderId\":") + quoted(reminderId);
    if (linkedNoteId) out += QStringLiteral(",\"linkedNoteId\":") + quoted(*linkedNoteId);
    return out + QLatin1Char('}');
}

ReminderPayload parsePayload(const QString& payload) {
    ReminderPayload whole;
    whole.noteId = payload;
    if (!payload.startsWith(QLatin1Char('{'))) return whole;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return whole;
    const QJsonObject o = doc.object();
    ReminderPayload p;
    std::optional<QString> type;
    if (!readText(o, QStringLiteral("type"), type) || !readText(o, QStringLiteral("noteId"), p.noteId) ||
        !readText(o, QStringLiteral("reminderId"), p.reminderId) ||
        !readText(o, QStringLiteral("linkedNoteId"), p.linkedNoteId))
        return whole;
    p.type = type.value_or(QStringLiteral("note"));
    return p;
}

std::optional<QString> noteToOpen(const ReminderPayload& payload) {
    if (payload.type == QLatin1String("standalone")) return payload.linkedNoteId;
    return payload.noteId;
}

}  // namespace skerrow
