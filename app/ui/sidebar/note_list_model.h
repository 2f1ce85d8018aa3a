#pragma once

// The note list of the open vault: one row per listed note, in the order given (the list
// engine's display order). It holds the entries themselves, read when a row is asked for: a copy
// of each row's id, title and flags was 64 bytes a note where a shared entry is 16.

#include "utils/app_api.h"

#include <QAbstractListModel>
#include <QList>
#include <memory>
#include <vector>

namespace skerrow {

class NoteEntry;

class SKERROW_APP_API NoteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, UpdatedRole, PinnedRole, HiddenRole, LockedRole };
    struct Row {
        QString id;
        QString title;
        qint64 updated = 0;
        bool pinned = false;
        bool hidden = false;
        bool locked = false;  // has a note password
        friend bool operator==(const Row&, const Row&) = default;
    };

    using QAbstractListModel::QAbstractListModel;
    // The rows of the entries in their order; the same entries in the same order reset nothing
    // (their rows are repainted, as a row reads its entry as it is now). The list is shared with
    // whoever gave it (the list engine's memo), never changed here.
    void setEntries(std::shared_ptr<const std::vector<std::shared_ptr<NoteEntry>>> entries);
    void clear();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    int rowOf(const QString& id) const;
    Row at(int row) const;

private:
    const std::vector<std::shared_ptr<NoteEntry>>& entries() const { return entries_ ? *entries_ : none_; }

    std::shared_ptr<const std::vector<std::shared_ptr<NoteEntry>>> entries_;
    static inline const std::vector<std::shared_ptr<NoteEntry>> none_{};
};

}  // namespace skerrow
