#pragma once

// The toolbox's templates tab: the library's whole-note templates and snippets in two groups,
// searched like the picker. Enter, a double click or the Apply button hands the current one to
// the pane; Down in the search field goes to the list.

#include "utils/app_api.h"
#include "widgets/toolbox/template_library.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace skerrow {

class SKERROW_APP_API TemplatesTab : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Points the library at its folders and reads them (the pane's settings and vault).
        std::function<void()> load;
        std::function<void(const TemplateItem&)> apply;
        QString paperColorHex;
    };
    explicit TemplatesTab(Inputs inputs, QWidget* parent = nullptr);

    // Reads the folders again and lists them.
    void reload();
    void setPaperColorHex(const QString& hex);
    // Applies the current row's template; false when no template row is current.
    bool applyCurrent();

    QLineEdit* searchField() const { return search_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* skippedLabel() const { return skipped_; }
    QLabel* emptyLabel() const { return empty_; }
    // The templates listed, whole-note ones first, in row order.
    const QList<TemplateItem>& shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    const TemplateItem* itemOf(QTreeWidgetItem* row) const;

    Inputs in_;
    QLineEdit* search_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* skipped_ = nullptr;
    QPushButton* apply_ = nullptr;
    QList<TemplateItem> shown_;
};

}  // namespace skerrow
