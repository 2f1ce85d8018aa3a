#pragma once

// The tag recycle bin: the binned tags latest first, each with its chip, how long ago it was
// deleted, Restore and Delete Permanently; the ticked ones restored or deleted together; Clear
// empties the bin. Confirmations go through DialogService (tests script them).

#include "utils/app_api.h"

#include <QDialog>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

namespace skerrow {

class SnackBar;
class TagServiceV2;

class SKERROW_APP_API TagRecycleBinDialog : public QDialog {
    Q_OBJECT
public:
    TagRecycleBinDialog(TagServiceV2& service, QWidget* parent = nullptr);

    // Modal; ends when it is closed.
    static QCoro::Task<void> show(QWidget* context, TagServiceV2& service);

    QStringList listedIds() const { return listed_; }
    QStringList selection() const { return selection_; }
    void setSelected(const QString& id, bool on);
    QString shownMessage() const;
    QPushButton* clearButton() const { return clear_; }
    QPushButton* restoreSelectedButton() const { return restoreSelected_; }
    QPushButton* deleteSelectedButton() const { return deleteSelected_; }
    QLabel* emptyLabel() const { return empty_; }

    QCoro::Task<void> restoreTag(QString tagId);
    QCoro::Task<void> confirmDeletePermanently(QString tagId);
    QCoro::Task<void> restoreSelected();
    QCoro::Task<void> deleteSelectedPermanently();
    QCoro::Task<void> confirmEmptyRecycleBin();

private:
    void loadDeletedTags();
    void rebuild();
    void message(const QString& text);

    TagServiceV2& service_;
    QStringList listed_;
    QStringList selection_;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* restoreSelected_ = nullptr;
    QPushButton* deleteSelected_ = nullptr;
    SnackBar* snack_ = nullptr;
    bool busy_ = false;
};

}  // namespace skerrow
