#pragma once

// Picks the icon of a tag's style: a named icon from the catalogue or one of
// the quick emoji, with a search field and category chips. It only answers;
// it changes no style.

#include "utils/app_api.h"
#include "core/tags/tag_style.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLineEdit;
class QToolButton;
class QPushButton;
class QLabel;
class QGridLayout;
class QWidget;

namespace skerrow {

class SKERROW_APP_API IconSelectorDialog : public QDialog {
    Q_OBJECT
public:
    explicit IconSelectorDialog(TagIcon currentIcon, QWidget* parent = nullptr);

    // The picked icon (type none for "Clear"); none when closed without a choice.
    const std::optional<TagIcon>& result() const { return result_; }

    // For tests and keyboard users.
    QLineEdit* searchField() const { return search_; }
    QPushButton* categoryButton(const QString& key) const;
    const QList<QToolButton*>& cells() const { return cells_; }
    const QList<TagIcon>& cellIcons() const { return cellIcons_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* clearButton() const { return clear_; }
    QString selectedCategory() const { return category_; }

private:
    void rebuildGrid();
    void selectCategory(const QString& key);
    void finishWith(const TagIcon& icon);

    TagIcon current_;
    QString query_;
    QString category_ = QStringLiteral("all");
    std::optional<TagIcon> result_;
    QLineEdit* search_ = nullptr;
    QList<QPair<QString, QPushButton*>> categoryButtons_;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* clear_ = nullptr;
    QList<QToolButton*> cells_;
    QList<TagIcon> cellIcons_;
};

}  // namespace skerrow
