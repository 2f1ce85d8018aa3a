#pragma once

// The date tree body of the note list: years, months and days of the shown notes as a tree
// view over a model (no widget per row), each group opening and closing through the one
// expansion map of the navigation state, the notes of an open day under it.

#include "services/explorer/date_tree.h"
#include "utils/app_api.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>
#include <map>

class QLabel;
class QStackedWidget;

namespace skerrow::sidebar {

class SKERROW_APP_API DateTreeView : public QWidget {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, NoteRole };
    enum Kind { yearRow = 1, monthRow, dayRow, noteRow };

    explicit DateTreeView(QWidget* parent = nullptr);

    // Shows the groups; absent keys are added closed. With pinnedOnlyEmpty the view says
    // "No pinned notes" instead.
    void setTree(std::vector<explorer::DateYear> years, std::map<QString, bool>* expanded, bool pinnedOnlyEmpty);
    void retranslate();

    QStandardItemModel* model() const { return model_; }
    QTreeView* tree() const { return view_; }
    QLabel* emptyLabel() const { return empty_; }
    QModelIndex indexOfKey(const QString& key) const;

signals:
    void noteActivated(QString noteId);
    void noteMenuRequested(QPoint globalPos, QString noteId);

private:
    void rebuildModel();
    void restoreExpansion(const QModelIndex& parent);

    std::vector<explorer::DateYear> years_;
    std::map<QString, bool>* expanded_ = nullptr;
    bool rebuilding_ = false;
    QStandardItemModel* model_;
    QTreeView* view_;
    QLabel* empty_;
    QStackedWidget* stack_;
};

}  // namespace skerrow::sidebar
