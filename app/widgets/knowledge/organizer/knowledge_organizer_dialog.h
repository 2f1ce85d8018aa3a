#pragma once

// The knowledge organizer's window: a thin view of OrganizerState. A header with the scan
// options and the scan button, the status banner, the screen of the state's view mode (the
// scanning view, the overview, the drill-down lists, the tag tree, the result) and, under the
// overview, the maintenance bar and the bottom bar with Apply. Everything is reached by keyboard:
// Tab moves between the controls, Space toggles a row, Enter opens a card, F2 renames a tree
// node, Escape closes (except while an apply runs).

#include "core/ai/knowledge/organizer_state.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace skerrow {

class AiService;
class NoteTagCards;
class OrganizerFades;

class SKERROW_APP_API KnowledgeOrganizerDialog : public QWidget {
    Q_OBJECT
public:
    KnowledgeOrganizerDialog(AiService& ai, std::shared_ptr<knowledge::KnowledgeVault> vault, knowledge::OrganizerHost host,
                             QWidget* parent = nullptr);
    ~KnowledgeOrganizerDialog() override;

    knowledge::OrganizerState& state() const { return *state_; }
    // The page form (a narrow window) shows a back control in the header instead of a close cross.
    void setPageForm(bool page);
    bool isPageForm() const { return pageForm_; }

    // The controls, for tests and the accessibility tree.
    QToolButton* scanModeButton() const { return modeButton_; }
    QToolButton* granularityButton() const { return granularityButton_; }
    QToolButton* titleModeButton() const { return titleModeButton_; }
    QPushButton* scanButton() const { return scanButton_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* rescanButton() const { return rescan_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* cleanDuplicatesButton() const { return cleanDuplicates_; }
    QPushButton* deleteAllButton() const { return deleteAll_; }
    QListWidget* reviewList() const { return list_; }
    NoteTagCards* noteCards() const { return noteCards_; }
    const OrganizerFades& fades() const { return *fades_; }
    QTreeWidget* tagTree() const { return tree_; }
    QLabel* statusLabel() const { return banner_; }
    QLabel* selectedLabel() const { return selected_; }
    // The overview's category cards and the intro, in order.
    QList<QPushButton*> cards() const;
    QWidget* currentScreen() const;

    // Closes: a running scan stops; an undoable apply goes to closed() for the caller's undo.
    void requestClose();

    // The header's band (the drag handle of the panel form), in the dialog's coordinates.
    int headerBottom() const;

signals:
    void closed(std::shared_ptr<knowledge::KnowledgeApplyTransaction> transaction);
    // The header was dragged by delta (the panel form only).
    void dragged(QPoint delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildScreens();
    void buildBars();
    void refresh();
    void refreshHeader();
    void rebuildOverview();
    void rebuildList();
    void refreshListHeader();
    void rebuildTree();
    void refreshResult();
    void keepFocusInside();
    void onListItemChanged(QListWidgetItem* item);
    void onTreeItemChanged(QTreeWidgetItem* item, int column);
    void runMaintenance(bool deleteAll);

    knowledge::OrganizerState* state_;
    QPushButton* back_;
    QLabel* title_;
    QToolButton* modeButton_;
    QToolButton* granularityButton_;
    QToolButton* titleModeButton_;
    QPushButton* scanButton_;
    QPushButton* close_;
    QLabel* banner_;
    QStackedWidget* stack_;
    QWidget* scanning_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QLabel* tip_;
    QWidget* overview_;
    QWidget* listPage_;
    QLabel* listHeader_;
    QPushButton* selectAll_;
    QListWidget* list_;
    NoteTagCards* noteCards_;
    QWidget* treePage_;
    QTreeWidget* tree_;
    QWidget* resultPage_;
    QLabel* resultText_;
    QPushButton* undo_;
    QPushButton* rescan_;
    QPushButton* done_;
    QWidget* reviewFooter_;
    QWidget* maintenanceBar_;
    QPushButton* cleanDuplicates_;
    QPushButton* deleteAll_;
    QWidget* bottomBar_;
    QLabel* selected_;
    QPushButton* apply_;
    // What the list and tree show: rebuilt only when the screen or the report changes.
    int shownMode_ = -1;
    const void* shownReport_ = nullptr;
    bool filling_ = false;
    bool pageForm_ = false;
    std::optional<QPoint> dragFrom_;
    std::unique_ptr<OrganizerFades> fades_;  // global position of the last drag step
};

// The panel's place in an area of the given size: 700 wide, 80 % of the height within 400 to
// 680, centred, moved by offset. The offset is first clamped so that the whole header (its
// height given) stays inside the area.
SKERROW_APP_API QRect organizerPanelRect(const QSize& area, QPoint& offset, int headerHeight);

// Opens the organizer over host's window, one per window (a second call focuses the open one):
// a panel at 600 logical pixels or wider, the whole window below. closed carries the last
// apply's transaction while it can still be undone.
SKERROW_APP_API KnowledgeOrganizerDialog* showKnowledgeOrganizer(
    QWidget* host, AiService& ai, std::shared_ptr<knowledge::KnowledgeVault> vault, knowledge::OrganizerHost organizerHost,
    std::function<void(std::shared_ptr<knowledge::KnowledgeApplyTransaction>)> handOver);

}  // namespace skerrow
