#pragma once

// The rows of one edit of the agenda in place: the listed reminders as editable rows, the rows
// added and the ids deleted. Nothing is stored while editing; the host writes the session when
// it is saved. Rows are shared records changed in place by the editor.

#include "services/explorer/agenda_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace skerrow {
struct IndexRecord;
}

namespace skerrow::explorer {

struct EditableReminderRow {
    QString id;    // the row key; a new row's UUID
    QString kind;  // "standalone", "note", "task_due" or "new"
    QString reminderId;
    QString noteId;
    QString title;
    std::optional<qint64> timeMs;
    std::optional<qint64> endMs;
    bool isAllDay = false;
    std::optional<QString> recurringPattern;
    std::optional<QString> recurringDays;
    std::optional<qint64> recurringEndMs;
    bool isCompleted = false;
    std::optional<QString> colorHex;
    bool isModified = false;
    bool isNew = false;

    // A blank row at the next quarter hour after now (local time), marked new and modified.
    static std::shared_ptr<EditableReminderRow> newRow(qint64 nowMs);
};
using EditRow = std::shared_ptr<EditableReminderRow>;

// The local time of the next quarter hour after nowMs (10:14 -> 10:15, 10:15 -> 10:30).
qint64 nextQuarterHour(qint64 nowMs);

// One edit row per agenda row. A standalone row takes its repeat rule from the stored reminder
// (none when gone); a note reminder row from the note's index record, so a repeating reminder
// keeps its rule when only its time or title is edited.
QList<EditRow> editRowsFor(const QList<CalReminderItem>& rows, const QList<StandaloneReminder>& stored,
                           const QList<IndexRecord>& records);

class AgendaEditSession {
public:
    explicit AgendaEditSession(QList<EditRow> rows = {}) : rows_(std::move(rows)) {}

    const QList<EditRow>& rows() const { return rows_; }
    const QStringList& deletedIds() const { return deletedIds_; }

    EditRow addNewRow(qint64 nowMs);
    // A row from the agenda leaves its id in deletedIds; a new row leaves no trace.
    void deleteRow(const QString& id);
    void toggleComplete(const QString& id);
    EditRow row(const QString& id) const;

    // Modified and not new, in order.
    QList<EditRow> modifiedRows() const;
    // New with a title that is not blank, in order.
    QList<EditRow> createdRows() const;
    bool isDirty() const;
    // Deleted ids plus rows new or modified (each counted once).
    int dirtyCount() const;

private:
    QList<EditRow> rows_;
    QStringList deletedIds_;
};

}  // namespace skerrow::explorer
