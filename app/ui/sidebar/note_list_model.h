#pragma once

// The note list of the open vault: one row per listed note, in the order given (the list
// engine's display order), or from index records: pinned first, then the most recently changed.

#include "utils/app_api.h"

#include <QAbstractListModel>
#include <QList>
#include <memory>
#include <vector>

namespace skerrow {

struct IndexRecord;
struct NoteEntry;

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
    void setRecords(const QList<IndexRecord>& records);
    // The rows of the entries in their order; an unchanged list resets nothing.
    void setEntries(const std::vector<std::shared_ptr<NoteEntry>>& entries);
    void clear();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    int rowOf(const QString& id) const;
    const Row& at(int row) const { return rows_[row]; }

private:
    QList<Row> rows_;
};

}  // namespace skerrow
