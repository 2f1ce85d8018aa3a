#include "services/explorer/agenda_edit_session.h"

#include "services/store/index_record.h"
#include "utils/encoding.h"

#include <QDateTime>
#include <QHash>

namespace skerrow::explorer {

qint64 nextQuarterHour(qint64 nowMs) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const int minute = (now.time().minute() / 15 + 1) * 15;
    // Minute 60 carries into the next hour (and day) through addSecs.
    const QDateTime base(now.date(), QTime(now.time().hour(), 0));
    return base.addSecs(qint64(minute) * 60).toMSecsSinceEpoch();
}

std::shared_ptr<EditableReminderRow> EditableReminderRow::newRow(qint64 nowMs) {
    auto row = std::make_shared<EditableReminderRow>();
    row->id = uuidV4();
    row->kind = QStringLiteral("new");
    row->timeMs = nextQuarterHour(nowMs);
    row->isModified = true;
    row->isNew = true;
    return row;
}

QList<EditRow> editRowsFor(const QList<CalReminderItem>& rows, const QList<StandaloneReminder>& stored,
                           const QList<IndexRecord>& records) {
    QHash<QString, const StandaloneReminder*> byId;
    for (const StandaloneReminder& r : stored) byId.insert(r.id, &r);
    QHash<QString, const IndexRecord*> recordOf;
    for (const IndexRecord& r : records) recordOf.insert(r.id, &r);
    QList<EditRow> out;
    for (const CalReminderItem& item : rows) {
        auto row = std::make_shared<EditableReminderRow>();
        row->id = item.key();
        row->kind = item.isStandalone ? QStringLiteral("standalone") : item.isDue ? QStringLiteral("task_due") : QStringLiteral("note");
        row->reminderId = item.reminderId;
        row->noteId = item.noteId;
        row->title = item.title;
        row->timeMs = item.timeMs;
        row->endMs = item.endMs;
        row->isAllDay = item.isAllDay;
        row->colorHex = item.color;
        if (item.isStandalone && !item.reminderId.isEmpty()) {
            if (const StandaloneReminder* r = byId.value(item.reminderId)) {
                row->recurringPattern = r->recurringPattern;
                row->recurringDays = r->recurringDays;
                row->recurringEndMs = r->recurringEndMs;
            }
        } else if (!item.isStandalone && !item.isDue) {
            if (const IndexRecord* r = recordOf.value(item.noteId)) {
                row->recurringPattern = r->recurringPattern();
                row->recurringDays = r->recurringDays();
                row->recurringEndMs = r->recurringEndMs();
            }
        }
        out.append(std::move(row));
    }
    return out;
}

EditRow AgendaEditSession::addNewRow(qint64 nowMs) {
    EditRow row = EditableReminderRow::newRow(nowMs);
    rows_.append(row);
    return row;
}

void AgendaEditSession::deleteRow(const QString& id) {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->id != id) continue;
        if (!rows_[i]->isNew) deletedIds_.append(id);
        rows_.removeAt(i);
        return;
    }
}

void AgendaEditSession::toggleComplete(const QString& id) {
    if (EditRow r = row(id)) {
        r->isCompleted = !r->isCompleted;
        r->isModified = true;
    }
}

EditRow AgendaEditSession::row(const QString& id) const {
    for (const EditRow& r : rows_)
        if (r->id == id) return r;
    return nullptr;
}

QList<EditRow> AgendaEditSession::modifiedRows() const {
    QList<EditRow> out;
    for (const EditRow& r : rows_)
        if (r->isModified && !r->isNew) out.append(r);
    return out;
}

QList<EditRow> AgendaEditSession::createdRows() const {
    QList<EditRow> out;
    for (const EditRow& r : rows_)
        if (r->isNew && !r->title.trimmed().isEmpty()) out.append(r);
    return out;
}

bool AgendaEditSession::isDirty() const { return dirtyCount() > 0; }

int AgendaEditSession::dirtyCount() const {
    int n = int(deletedIds_.size());
    for (const EditRow& r : rows_)
        if (r->isNew || r->isModified) ++n;
    return n;
}

}  // namespace skerrow::explorer
