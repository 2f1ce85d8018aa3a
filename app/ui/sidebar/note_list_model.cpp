#include "ui/sidebar/note_list_model.h"

#include "config/s.h"
#include "models/note_model.h"

#include <QDateTime>
#include <algorithm>

namespace skerrow {

void NoteListModel::setEntries(std::vector<std::shared_ptr<NoteEntry>> entries) {
    if (entries == entries_) {
        if (!entries_.empty()) emit dataChanged(index(0), index(int(entries_.size()) - 1));
        return;
    }
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void NoteListModel::clear() {
    beginResetModel();
    entries_ = {};
    endResetModel();
}

NoteListModel::Row NoteListModel::at(int row) const {
    const NoteEntry& e = *entries_[std::size_t(row)];
    return {e.id(), e.meta.title, e.meta.updatedMs.value_or(0), e.meta.pinned, e.meta.hidden, e.meta.hasNp};
}

int NoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const Row r = at(index.row());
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
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->id() == id) return int(i);
    return -1;
}

}  // namespace skerrow
