#pragma once

// The compact strip for picking LaTeX symbols and formula templates, Unicode characters,
// favourites and the current date or time. It never edits a document: a pick goes to the
// host's insert callback with whether it is LaTeX. Tabs: "LaTeX ∑", "Unicode Ω", "★ Favorites".

#include "core/math/latex_symbol_database.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTabBar;
class QToolButton;
class QScrollArea;

namespace skerrow {

class FlowLayout;

class SKERROW_APP_API SymbolFormulaPanel : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void(const QString& text, bool isLatex)> insert;
        QStringList favoriteIds;
        std::function<void(const QStringList& ids)> favoritesChanged;
        std::function<void()> close;  // none: no close button
        int initialTab = 1;           // 0 LaTeX, 1 Unicode, 2 favourites (clamped)
    };
    SymbolFormulaPanel(Inputs inputs, QWidget* parent = nullptr);

    int currentTab() const { return tab_; }
    std::optional<QString> selectedCategory() const { return category_; }
    QLineEdit* searchField() const { return search_; }
    QTabBar* tabBar() const { return tabs_; }
    // The entries shown, in table order.
    std::vector<math::SymbolEntry> shownEntries() const;
    QList<QToolButton*> chips() const;
    QList<QToolButton*> categoryChips() const;
    QLabel* emptyHint() const { return empty_; }
    void toggleFavorite(const QString& id);
    void selectCategory(const QString& id);
    // The date and time texts of the chips: "MM/dd/yyyy" and "HH:mm".
    static QString dateText(const QDateTime& now);
    static QString timeText(const QDateTime& now);

private:
    void setTab(int tab);
    void rebuildCategories();
    void rebuildGrid();
    QString tooltipFor(const math::SymbolEntry& e) const;

    Inputs in_;
    QStringList favorites_;
    int tab_ = 1;
    std::optional<QString> category_;
    QTabBar* tabs_;
    QLineEdit* search_;
    QWidget* categoryRow_;
    QWidget* grid_;
    FlowLayout* flow_;
    QLabel* empty_;
    QScrollArea* categoryScroll_;
};

}  // namespace skerrow
