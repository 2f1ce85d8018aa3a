#pragma once

// The sheet of the filter panel's tag card that lists the tags beyond its six chips: a search
// over them, chips that edit a working copy of the whole tag selection, Clear Selection and
// Reset inside the sheet, and Apply that closes it with the copy. Closing it any other way
// gives no result, so nothing reaches the list before Apply.

#include "utils/app_api.h"

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace skerrow::sidebar {

class SKERROW_APP_API AllTagsSheet : public QDialog {
    Q_OBJECT
public:
    AllTagsSheet(QStringList rest, QSet<QString> selection, QWidget* parent = nullptr);

    // The working selection once Apply closed the sheet; nothing otherwise.
    const std::optional<QSet<QString>>& result() const { return result_; }
    const QSet<QString>& working() const { return working_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* chip(const QString& tag) const;
    QStringList shownTags() const;
    QToolButton* clearButton() const { return clear_; }
    QToolButton* closeButton() const { return close_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* applyButton() const { return apply_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildChips();

    QStringList rest_;
    QSet<QString> working_;
    std::optional<QSet<QString>> result_;
    QLineEdit* search_;
    QWidget* chips_ = nullptr;
    QVBoxLayout* chipsHolder_;
    QToolButton* clear_;
    QToolButton* close_;
    QPushButton* reset_;
    QPushButton* apply_;
};

}  // namespace skerrow::sidebar
