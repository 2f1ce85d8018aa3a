#include "ui/sidebar/note_list_model.h"

#include "config/s.h"
#include "models/note_model.h"

#include <QDateTime>
#include <algorithm>

namespace skerrow {

void NoteListModel::setEntries(std::shared_ptr<const std::vector<std::shared_ptr<NoteEntry>>> entries) {
    const auto& now = entries ? *entries : none_;
    if (now == this->entries()) {
        entries_ = std::move(entries);  // the same rows: the list given is the one kept
        if (!now.empty()) emit dataChanged(index(0), index(int(now.size()) - 1));
        return;
    }
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void NoteListModel::clear() {
    beginResetModel();
    entries_.reset();
    endResetModel();
}

NoteListModel::Row NoteListModel::at(int row) const {
    const NoteEntry& e = *entries()[std::size_t(row)];
    return {e.id(), e.meta.title, e.meta.updatedMs.value_or(0), e.meta.pinned, e.meta.hidden, e.meta.hasNp};
}

int NoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries().size()); }

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries().size())) return {};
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
    const auto& list = entries();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->id() == id) return int(i);
    return -1;
}

}  // namespace skerrow
