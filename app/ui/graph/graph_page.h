#pragma once

// The full-window page of the note graph. Its state (modes, filters, display options, search)
// lives in one GraphPageState whose signals update only the parts that read them. The header
// holds the view modes, the counter and the actions (buttons in a wide window, one overflow
// menu at 600 pixels and below); the body the tag filter and the graph with its cards: hint,
// statistics with the legend, minimap, tip, and the display settings (a card when wide, a
// bottom sheet when narrow). Ctrl+F opens the search; Escape closes, in turn, the info card,
// the settings, the search and the page.

#include "core/graph/graph_building.h"
#include "core/graph/graph_page_state.h"
#include "ui/graph/graph_view.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"

#include <QToolButton>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;


namespace skerrow {

class DerivedIndexEvents;
class GraphMinimap;
class GraphSettingsPanel;
class GraphStatsCard;
class GraphTagFilterPanel;

class TagServiceV2;

struct GraphPageSources {
    const GraphLinkSource* links = nullptr;
    const GraphTagSource* tags = nullptr;
    const GraphTagTree* tagTree = nullptr;
    const TagServiceV2* tagService = nullptr;  // chip styles; may be null
    DerivedIndexEvents* events = nullptr;
    // Rebuilds the link index (the toolbar's rebuild action); none: the action is absent.
    std::function<QCoro::Task<void>()> rebuildIndex;
    std::shared_ptr<void> keepAlive;  // holds what the sources point into
};

class SKERROW_APP_API GraphPage : public QWidget {
    Q_OBJECT
public:
    using NotesReader = std::function<std::vector<GraphNoteInput>()>;
    // readNotes gives the notes now; the page reads them at its start and after index updates.
    GraphPage(NotesReader readNotes, std::optional<QString> currentNoteId,
              std::function<void(const QString&)> onOpenNote, GraphPageSources sources, QWidget* host);
    ~GraphPage() override;

    // Shows the page over the whole of host (it follows host's size) with the keyboard in the view.
    void open();
    void close();

    GraphPageState* state() const { return state_; }
    GraphView* view() const { return view_; }
    QToolButton* closeButton() const { return close_; }
    bool isWide() const { return wide_; }
    QLabel* countBadge() const { return count_; }
    QAbstractButton* overviewButton() const;
    QAbstractButton* currentButton() const;
    QAbstractButton* depthButton(int depth) const;
    QToolButton* actionButton(const QString& id) const;  // "search", "reset_view", ... in the wide header
    QToolButton* overflowButton() const { return overflow_; }
    // The overflow menu as it would open now (built on opening).
    QMenu* buildOverflowMenu();
    QLineEdit* searchField() const { return searchField_; }
    QWidget* searchBar() const { return searchBar_; }
    QLabel* searchCounter() const { return counter_; }
    GraphTagFilterPanel* tagPanel() const { return tagPanel_; }
    GraphStatsCard* statsCard() const { return stats_; }
    GraphMinimap* minimap() const { return minimap_; }
    QWidget* hintCard() const { return hint_; }
    QWidget* tipCard() const { return tip_; }
    GraphSettingsPanel* settingsPanel() const { return settingsPanel_; }
    ModalOverlay* settingsSheet() const { return sheet_; }
    bool isRebuilding() const { return rebuilding_; }
    bool searchFocusPending() const { return searchFocus_.isActive(); }

    void openSearch();
    void closeSearch();
    void openSettingsSheet();
    // Runs a menu entry's id, as the overflow menu does.
    void runMenuAction(const QString& id);

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    // Tab stays on the page: the screen behind it is covered.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void buildHeader();
    void buildSearchBar();
    void buildOverlays();
    void pushInputs();
    void refreshHeader();
    void refreshSearchBar();
    void refreshOverlays();
    void placeOverlays();
    void applyWidth();
    void startRebuild();
    QCoro::Task<void> runRebuild();
    void centreOn(const std::optional<QString>& id);

    NotesReader readNotes_;
    std::optional<QString> currentNoteId_;
    std::function<void(const QString&)> onOpenNote_;
    GraphPageSources sources_;
    GraphPageState* state_ = nullptr;
    QPointer<QWidget> host_;
    QPointer<QWidget> focusBefore_;
    QWidget* header_ = nullptr;
    QAbstractButton* graphTab_ = nullptr;
    QLabel* count_ = nullptr;
    QButtonGroup* viewGroup_ = nullptr;
    QWidget* viewModes_ = nullptr;
    QLabel* levels_ = nullptr;
    QButtonGroup* depthGroup_ = nullptr;
    QWidget* depths_ = nullptr;
    QWidget* actions_ = nullptr;
    QToolButton* overflow_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QLabel* counter_ = nullptr;
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    QWidget* graphArea_ = nullptr;
    GraphTagFilterPanel* tagPanel_ = nullptr;
    GraphView* view_ = nullptr;
    QWidget* hint_ = nullptr;
    GraphStatsCard* stats_ = nullptr;
    GraphMinimap* minimap_ = nullptr;
    QWidget* tip_ = nullptr;
    QWidget* scrim_ = nullptr;
    GraphSettingsPanel* settingsPanel_ = nullptr;
    QPointer<ModalOverlay> sheet_;
    Timer searchFocus_;
    bool wide_ = true;
    bool rebuilding_ = false;
    bool refreshing_ = false;
    bool closing_ = false;
};

class NoteEntry;
class VaultSession;

// The open vault's links, tags and index events, kept alive with its session.
SKERROW_APP_API GraphPageSources graphSourcesOf(std::shared_ptr<VaultSession> session);
// The notes as the graph reads them, in list order, their tag names from the session's tags.
SKERROW_APP_API std::vector<GraphNoteInput> graphNotesOf(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                         const std::shared_ptr<VaultSession>& session);

SKERROW_APP_API GraphPage* openGraphPage(QWidget* host, GraphPage::NotesReader readNotes, std::optional<QString> currentNoteId,
                         std::function<void(const QString&)> onOpenNote, GraphPageSources sources);

}  // namespace skerrow
