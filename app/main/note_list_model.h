#pragma once

// The note list of the open vault: one row per note not in the trash, pinned notes first,
// then the most recently changed.

#include "utils/app_api.h"

#include <QAbstractListModel>
#include <QList>

namespace skerrow {

struct IndexRecord;

class SKERROW_APP_API NoteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, UpdatedRole, PinnedRole };
    struct Row {
        QString id;
        QString title;
        qint64 updated = 0;
        bool pinned = false;
    };

    using QAbstractListModel::QAbstractListModel;
    void setRecords(const QList<IndexRecord>& records);
    void clear();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    int rowOf(const QString& id) const;
    const Row& at(int row) const { return rows_[row]; }

private:
    QList<Row> rows_;
};

}  // namespace skerrow
