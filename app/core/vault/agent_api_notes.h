#pragma once

// The notes as the Agent API's routes read and change them through the AI side's door: a
// listed note's summary, a create request's members, an edit's kind and a change's metadata.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace skerrow {

struct AgentApiNoteSummary {
    QString id;
    QString title;
    QString kind;
    QStringList tagIds;
    bool pinned = false;
    bool masked = false;  // locked by a note password of its own
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    // Kept in the index record, where the editor's task controls write them.
    std::optional<qint64> dueDateMs;
    std::optional<QString> taskStatus, taskPriority;
};

// A create request's members, read strictly (a member of another type fails the request).
struct AgentApiNewNote {
    std::optional<QString> title, content, headerPreset, subtitle, coverImageId, dueDate, taskStatus, taskPriority,
        paperStyle;
    QString kind = QStringLiteral("journal");
    QStringList tagNames;
    bool pinned = false;
    std::optional<bool> dropCap;
};

enum class AgentApiEdit { prepend, append, replace };

// Metadata members of a change beside title and pin; each one given is written, the others kept.
struct AgentApiNoteFields {
    std::optional<QString> kind, headerPreset, subtitle, coverImageId, taskStatus, taskPriority, fontFamily,
        paperColor;
    std::optional<bool> dropCap;
    // Given: the due time set, or cleared when the text is empty or no date.
    std::optional<QString> dueDate;
    std::optional<double> lineHeight;

    bool any() const {
        return kind || headerPreset || subtitle || coverImageId || taskStatus || taskPriority || fontFamily ||
               paperColor || dropCap || dueDate || lineHeight;
    }
};

}  // namespace skerrow

namespace skerrow::agentapi {

// A time as the Agent API and the note API take it (due dates, reminders): an ISO 8601 date, or
// date and time ("T" or a blank between), optional seconds, fraction and zone; without a zone
// local time. A date alone is its local midnight. Nothing for anything else (a date followed by
// a time that does not read, too).
inline std::optional<qint64> parseTimeMs(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        // The date reader takes the first ten characters and ignores the rest: a bad time
        // ("2026-03-04T25:00") or trailing words would read as the date's midnight.
        if (t.size() != 10) return std::nullopt;
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid()) return std::nullopt;
        dt = date.startOfDay();
    }
    return dt.toMSecsSinceEpoch();
}

}  // namespace skerrow::agentapi
