#pragma once

// The sidebar's note list over the list engine: the search field (the list follows
// 200 ms after typing stops, a semantic search 500 ms after that when one is
// available), the list mode tabs of the current dimension, the sort and filter
// menus, the pin button of the open note, and the list itself in display order.
// It holds no list state of its own: every action goes to the engine, and every
// change of the engine redraws it.

#include "services/explorer/note_list_engine.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QActionGroup;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QToolButton;
class QAction;

namespace skerrow {

namespace sidebar {
class DimensionTabs;
class FilterPanel;
class NoteListBody;
}

class NoteListModel;

class SKERROW_APP_API NoteListPanel : public QWidget {
    Q_OBJECT
public:
    // The search field waits this long after the last key before the list follows (ms).
    static constexpr qint64 kSearchRefreshMs = 200;
    // Then this long before a semantic search starts (ms).
    static constexpr qint64 kSemanticDelayMs = 500;

    explicit NoteListPanel(explorer::NoteListEngine& engine, QWidget* parent = nullptr);
    ~NoteListPanel() override;

    // The note the editor shows (the pin button acts on it); empty for none.
    void setCurrentNote(NoteId id);
    const NoteId& currentNote() const { return currentNote_; }
    // Texts in the current language.
    void retranslate();
    // Draws the engine's list and state again.
    void refresh();

    // The list of rows (the body's list view; the card grid is beside it in the body).
    QListView* view() const { return view_; }
    sidebar::NoteListBody* body() const { return body_; }
    // The filter sub-view above the list; shown while the navigation says so.
    // Built the first time it is asked for (opened, or read): start-up builds what shows.
    sidebar::FilterPanel* filterPanel();
    void setFilterPanelOpen(bool open);
    NoteListModel* model() const { return model_; }
    QLineEdit* searchField() const { return search_; }
    // "Indexing notes for semantic search: 12 / 340" while the embedding index runs.
    QLabel* indexProgress() const { return indexing_; }
    QToolButton* filterButton() const { return filterButton_; }
    QToolButton* sortButton() const { return sortButton_; }
    QToolButton* pinButton() const { return pinButton_; }
    // The mode tab of a list mode; null when the dimension offers none.
    QToolButton* modeButton(explorer::ListMode mode) const;
    // The filter's count on the Filter button's corner (0: none shown).
    int filterBadge() const;
    // The Filter button's tap; opens or closes the filter sub-view when none is set.
    std::function<void()> onFilterTapped;
    // The quick filters, on the Filter button's secondary click.
    QMenu* filterMenu() const { return filterMenu_; }
    QMenu* sortMenu() const { return sortMenu_; }
    // The tags dimension's sub-view tab; null outside that dimension.
    QToolButton* tagSubViewButton(explorer::TagSubView view) const;
    sidebar::DimensionTabs* dimensionTabs() const { return tabs_; }

signals:
    // The user opened a note from the list (click, Enter).
    void noteActivated(const QString& noteId);
    // A pin could not be stored; the message says why.
    void pinFailed(const QString& message);

private:
    void buildFilterMenu();
    void buildSortMenu();
    void resizeEvent(QResizeEvent* event) override;
    void syncControls();
    void onSearchEdited(const QString& text);
    void applySearchNow();
    void togglePin();
    void editFilters(const std::function<void(explorer::ListFilters&)>& change);

    explorer::NoteListEngine& engine_;
    int engineListener_ = 0;
    QLineEdit* search_;
    QProgressBar* searching_;
    QLabel* indexing_;
    sidebar::DimensionTabs* tabs_;
    QToolButton* sortButton_;
    QToolButton* filterButton_;
    QToolButton* pinButton_;
    QMenu* sortMenu_;
    QMenu* filterMenu_;
    sidebar::NoteListBody* body_;
    sidebar::FilterPanel* filterPanel_ = nullptr;
    QAction* openFilterPanel_ = nullptr;
    std::optional<bool> filterIconOpen_;  // the state the Filter icon was drawn for
    QListView* view_;
    NoteListModel* model_;
    NoteId currentNote_;
    Timer refreshTimer_;
    Timer semanticTimer_;
    bool pinning_ = false;

    // Filter and sort menu entries, kept to check and name them.
    QAction* pinnedOnly_ = nullptr;
    QAction* showHidden_ = nullptr;
    QMenu* lockedMenu_ = nullptr;
    QMenu* kindMenu_ = nullptr;
    QMenu* focusMenu_ = nullptr;
    QAction* clearFilters_ = nullptr;
    std::map<int, QAction*> lockedActions_;  // -1 all, 0 without, 1 with a note password
    std::map<int, QAction*> kindActions_;    // -1 all, else the kind's value
    std::map<explorer::FocusFilter, QAction*> focusActions_;
    std::map<explorer::NoteSortBy, QAction*> sortActions_;
    std::optional<explorer::NoteSortBy> sortIconsFor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
