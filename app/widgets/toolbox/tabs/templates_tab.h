#pragma once

// The toolbox's templates tab: the library's whole-note templates or its snippets (a type bar
// switches), the whole-note ones narrowed by a category chip (first "Study"), both searched like
// the picker. Enter, a double click or the Apply button hands the current one to the pane;
// Down in the search field goes to the list.

#include "utils/app_api.h"
#include "core/template_library.h"

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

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
        // The library listed (the pane's: its vault session's, else its own); asked again at
        // each listing, as the session's goes when its vault closes. None: nothing is listed.
        std::function<TemplateLibrary*()> library;
        // Points the library at its folders and reads them (the pane's settings and vault).
        std::function<void()> load;
        std::function<void(const TemplateItem&)> apply;
        // The folder button (the system's folder chooser; the tab reloads afterwards) and the
        // assistant link (the editor's AI chat); none: the control is not shown.
        std::function<QCoro::Task<void>()> chooseFolder;
        std::function<void()> openAssistant;
        QString paperColorHex;
    };
    explicit TemplatesTab(Inputs inputs, QWidget* parent = nullptr);

    // The category chips in order: key, English and Chinese label.
    struct Category {
        const char* key;
        const char* en;
        const char* zh;
    };
    static const Category kCategories[5];
    // Pure: the kept items in their order. The search text is trimmed and lower-cased; an
    // empty one keeps all. The key "all" (or none) keeps all, another only that category.
    static QList<TemplateItem> applyFilter(const QList<TemplateItem>& items, const QString& search);
    static QList<TemplateItem> applyCategory(const QList<TemplateItem>& items, const QString& key);
    // A template's preview without a summary: up to the first blank line, trimmed, without a
    // leading run of "#" and the blanks after it.
    static QString firstParagraph(const QString& content);

    TemplateType currentType() const { return type_; }
    void showType(TemplateType type);
    QString category() const { return category_; }
    void selectCategory(const QString& key);
    QToolButton* typeButton(TemplateType type) const {
        return type == TemplateType::full ? fullButton_ : snippetButton_;
    }
    QToolButton* categoryChip(const QString& key) const;
    QWidget* categoryRow() const { return categoryRow_; }
    QToolButton* folderButton() const { return folder_; }
    QToolButton* assistantLink() const { return assistant_; }
    // The library's folder, or "Not Set".
    QLabel* rootLabel() const { return root_; }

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
    // The library now, its scans followed.
    TemplateLibrary* library();

    Inputs in_;
    QPointer<TemplateLibrary> followed_;
    QLineEdit* search_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* folder_ = nullptr;
    QToolButton* assistant_ = nullptr;
    QLabel* root_ = nullptr;
    QToolButton* fullButton_ = nullptr;
    QToolButton* snippetButton_ = nullptr;
    QWidget* categoryRow_ = nullptr;
    QList<QToolButton*> chips_;
    TemplateType type_ = TemplateType::full;
    QString category_ = QStringLiteral("study");
    QTreeWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* skipped_ = nullptr;
    QPushButton* apply_ = nullptr;
    QList<TemplateItem> shown_;
};

}  // namespace skerrow
