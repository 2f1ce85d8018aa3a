#pragma once

// The template picker: the library's whole-note templates (by category) and snippets, searched
// by title, tag, keyword or subtitle, shown as cards; a chosen card closes the dialog. Its
// folder buttons ask the owner for another root or the default one; it says which files of the
// folders it skipped and why.

#include "utils/app_api.h"
#include "core/template_library.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QListWidget;
class QTabBar;
class QButtonGroup;
class QLabel;
class QWidget;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API TemplatePickerDialog : public QDialog {
    Q_OBJECT
public:
    TemplatePickerDialog(TemplateLibrary& library, const QColor& paper, const QColor& ink, QWidget* parent = nullptr);

    // A trimmed, lower-cased search in the title, a tag, a keyword or the subtitle (not the summary).
    static bool matchesSearch(const TemplateItem& item, const QString& search);
    // "all" (or empty) passes everything; another key only its own category.
    static bool inCategory(const TemplateItem& item, const QString& key);
    static QStringList categoryKeys();  // all, work, study, research, life
    static QString categoryLabel(const QString& key);

    // The template chosen, none while nothing is.
    const std::optional<TemplateItem>& chosen() const { return chosen_; }
    // The templates the grid shows now.
    const QList<TemplateItem>& shown() const { return shown_; }
    void choose(int row);
    QLineEdit* searchField() const { return search_; }
    QTabBar* tabs() const { return tabs_; }
    QToolButton* folderButton() const { return folder_; }
    QToolButton* defaultFolderButton() const { return defaultFolder_; }
    // The line naming the skipped files; hidden while none are.
    QLabel* skippedLabel() const { return skipped_; }
    void setCategory(const QString& key);
    // The library's folders or lists changed: the header and the cards show them again.
    void refresh();

    // "N files skipped" with one line per file and reason, in the user's language; "" for none.
    static QString skippedSummary(const QList<TemplateSkip>& skipped);
    static QString skippedDetails(const QList<TemplateSkip>& skipped);

signals:
    // The folder button: the owner asks for a folder and makes it the root.
    void chooseFolderRequested();
    // Back to the default folder with the shipped templates.
    void defaultFolderRequested();

private:
    void rebuild();
    void showFolders();

    TemplateLibrary& library_;
    QLineEdit* search_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* categories_ = nullptr;
    QButtonGroup* categoryGroup_ = nullptr;
    QListWidget* grid_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* vaultPath_ = nullptr;
    QLabel* skipped_ = nullptr;
    QToolButton* folder_ = nullptr;
    QToolButton* defaultFolder_ = nullptr;
    QString category_ = QStringLiteral("all");
    QList<TemplateItem> shown_;
    std::optional<TemplateItem> chosen_;
};

}  // namespace skerrow
