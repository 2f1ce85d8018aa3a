#include "ui/sidebar/note_list_model.h"

#include "config/s.h"
#include "models/note_model.h"
#include "services/store/index_record.h"

#include <QDateTime>
#include <algorithm>

namespace skerrow {

void NoteListModel::setRecords(const QList<IndexRecord>& records) {
    QList<Row> rows;
    rows.reserve(records.size());
    for (const IndexRecord& r : records)
        if (!r.trashed) rows.push_back({r.id, r.title, r.updated, r.pinned});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.pinned != b.pinned) return a.pinned;
        return a.updated > b.updated;
    });
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void NoteListModel::setEntries(const std::vector<std::shared_ptr<NoteEntry>>& entries) {
    QList<Row> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const auto& e : entries)
        rows.push_back({e->id(), e->meta.title, e->meta.updatedMs.value_or(0), e->meta.pinned, e->meta.hidden,
                        e->meta.hasNp});
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void NoteListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int NoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& r = rows_[index.row()];
    const QString title = r.title.trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : r.title;
    switch (role) {
    case Qt::DisplayRole:
        return (r.pinned ? QStringLiteral("📌 ") : QString()) + title;
    case Qt::AccessibleTextRole: {
        QString text = title;
        if (r.pinned) text += localized(QStringLiteral(", pinned"), QStringLiteral("，已置顶"));
        if (r.locked) text += localized(QStringLiteral(", locked"), QStringLiteral("，已加密"));
        if (r.hidden) text += localized(QStringLiteral(", hidden"), QStringLiteral("，已隐藏"));
        return text;
    }
    case Qt::ToolTipRole:
        return QDateTime::fromMSecsSinceEpoch(r.updated).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case IdRole:
        return r.id;
    case UpdatedRole:
        return r.updated;
    case PinnedRole:
        return r.pinned;
    case HiddenRole:
        return r.hidden;
    case LockedRole:
        return r.locked;
    default:
        return {};
    }
}

int NoteListModel::rowOf(const QString& id) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return i;
    return -1;
}

}  // namespace skerrow
