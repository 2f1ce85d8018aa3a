#pragma once

// The sidebar's note list for the open vault: the search field, the list mode
// buttons, the multi-selection toolbar, the topics bar and the body (titles, flat
// list with the pinned card and day groups, search sections, card grid). It
// composes the list engine (catalog, query, searches, navigation state,
// selection) and reports what the user asks through hooks; note menus dispatch
// to the callbacks record the page gives it.

#include "config/app_settings.h"
#include "services/explorer/explorer_types.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/navigation_state.h"
#include "ui/sidebar/explorer_body.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/note_list_menu/menu_callbacks.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QStackedWidget;
class QToolButton;
class QLabel;

namespace skerrow {
class VaultSession;
class QVTagChip;
}

namespace skerrow::explorer {
class NoteCatalog;
class ListQuery;
class PinOrderStore;
class SearchController;
class SelectionModel;
}

namespace skerrow::sidebar {

struct RowContext;
class CardPreviewCache;
class MultiSelectToolbar;
class NoteCardGrid;
class NoteListView;
class RowDelegateBase;
class SidebarListModel;

class SKERROW_APP_API NoteListPanel : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Opens the note in the editor (the page's switch); completes when done or refused.
        std::function<QCoro::Task<void>(QString noteId)> openNote;
        // The note open in the editor now, empty for none.
        std::function<QString()> currentPath;
        // A renamed note's new title (the page updates the open editor and saves).
        std::function<QCoro::Task<void>(explorer::Entry note, QString title)> renamed;
        // The settings and colours as they are now.
        std::function<AppSettings()> settings;
        std::function<bool()> dark;
        std::function<QColor()> highlight;
        std::function<QColor()> seed;
    };

    explicit NoteListPanel(Hooks hooks, QWidget* parent = nullptr);
    ~NoteListPanel() override;

    // Binds the open vault (restores the navigation state); nullptr empties the list.
    void setSession(std::shared_ptr<VaultSession> session);
    // Rebuilds the list from the vault's index.
    QCoro::Task<void> scan();
    void setMenuCallbacks(NoteMenuCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    const NoteMenuCallbacks& menuCallbacks() const { return callbacks_; }
    // The menu callbacks this panel can honour itself (pin, hide, rename, trash, link, batches).
    NoteMenuCallbacks ownMenuCallbacks();

    // Redraws with the current note, colours and texts.
    void refresh();
    void retranslate();

    // ---- what users do, reachable for commands and tests ----
    void setListMode(explorer::ListMode mode);
    explorer::ListMode listMode() const;
    void setDimension(explorer::NavDimension dimension);
    void setSearchText(const QString& text);
    // The inline rename field on the note's row (the current note when path is empty).
    bool startInlineRename(const QString& path = {});
    void cancelInlineRename();
    QCoro::Task<void> submitInlineRename(explorer::Entry note, QString text);
    // Opens the right menu for the note at a global position.
    QCoro::Task<void> showNoteContextMenu(QPoint globalPos, explorer::Entry note);
    void togglePinnedCollapsed();
    void togglePinnedExpanded();
    void toggleDay(const QString& key);

    // ---- state ----
    explorer::NoteCatalog* catalog() const { return catalog_.get(); }
    explorer::SelectionModel& selection() const { return *selection_; }
    explorer::ListQuery& query() const { return *query_; }
    const explorer::NavState& navState() const { return nav_; }
    explorer::EntryList displayedNotes() const;
    // The notes of the body in display order (titles and cards; the flat list's rows).
    explorer::EntryList shownNotes() const { return shown_; }
    Body body() const { return body_; }
    QString renamingPath() const;
    NoteListView* listView() const { return list_; }
    NoteCardGrid* cardGrid() const { return cards_; }
    SidebarListModel* listModel() const { return model_; }
    MultiSelectToolbar* toolbar() const { return toolbar_; }
    QWidget* quickBar() const { return quickBar_; }
    QLineEdit* searchField() const { return search_; }
    CardPreviewCache* previews() const { return previews_.get(); }
    const PinnedCardState& pinnedCard() const { return pinnedCard_; }

signals:
    // A rename could not be written; the old title is back.
    void renameFailed(QString message);
    // Something the user should read ("Renamed to ...").
    void notice(QString text);

private:
    QCoro::Task<void> openFromList(explorer::Entry note);
    void rebuildQuickBar(const QStringList& tags);
    void syncContext();
    void saveNav();
    QCoro::Task<bool> switchTo(explorer::Entry note);

    Hooks hooks_;
    std::shared_ptr<VaultSession> session_;
    std::shared_ptr<explorer::PinOrderStore> pins_;
    std::shared_ptr<explorer::NoteCatalog> catalog_;
    std::unique_ptr<explorer::ListQuery> query_;
    std::unique_ptr<explorer::SearchController> searchCtl_;
    std::unique_ptr<explorer::SelectionModel> selection_;
    explorer::NavState nav_;
    std::shared_ptr<RowContext> context_;
    NoteMenuCallbacks callbacks_;
    PinnedCardState pinnedCard_;
    Body body_ = Body::titles;
    explorer::EntryList shown_;
    QStringList quickTags_;
    QSet<QString> tagFilter_;

    QLineEdit* search_;
    QToolButton* titlesButton_;
    QToolButton* flatButton_;
    QToolButton* cardsButton_;
    MultiSelectToolbar* toolbar_;
    QWidget* quickBar_;
    QLabel* quickTitle_;
    QStackedWidget* stack_;
    NoteListView* list_;
    SidebarListModel* model_;
    RowDelegateBase* titleDelegate_;
    RowDelegateBase* noteDelegate_;
    std::unique_ptr<CardPreviewCache> previews_;
    NoteCardGrid* cards_;
    SidebarListModel* cardModel_;
    Timer searchDebounce_;
    bool refreshQueued_ = false;
    bool wasMulti_ = false;
    int catalogListener_ = 0;
    int queryListener_ = 0;
    int selectionListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::sidebar
