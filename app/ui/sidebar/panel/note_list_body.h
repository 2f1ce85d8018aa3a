#pragma once

// The body of the sidebar's note list over the list engine: the multi-selection
// toolbar, the topics bar and the body the list mode chooses (titles, the flat list
// with the pinned card and day groups, search sections, the card grid), with the
// row gestures, the note menus and the inline rename. Selection, the pinned card's
// two flags and the rename target are its own; everything listed comes from the engine.

#include "config/app_settings.h"
#include "services/explorer/explorer_types.h"
#include "services/explorer/filter_pipeline.h"
#include "ui/sidebar/explorer_body.h"
#include "utils/app_api.h"
#include "widgets/note_list_menu/menu_callbacks.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace skerrow {
namespace knowledge {
class KnowledgeApplyTransaction;
}
using knowledge::KnowledgeApplyTransaction;
class VaultWelcomeScreen;
}

namespace skerrow::explorer {
class NoteListEngine;
class SelectionModel;
}

namespace skerrow::topics {
class TopicBoardWidget;
class TopicTimelineView;
enum class TopicRole;
}

namespace skerrow::sidebar {

struct RowContext;
class CardPreviewCache;
class MultiSelectToolbar;
class TagTreeView;
class TagViewsBody;
class AgendaView;
class CalendarMonthView;
class DateTreeView;
class NoteCardGrid;
class NoteListView;
class RowDelegateBase;
class SidebarListModel;

class SKERROW_APP_API NoteListBody : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Opens the note in the editor; completes when done or refused.
        std::function<QCoro::Task<void>(QString noteId)> openNote;
        // The note open in the editor now, empty for none.
        std::function<NoteId()> currentNote;
        // A renamed note's new and old title (the page updates the open editors and saves).
        std::function<QCoro::Task<void>(explorer::Entry note, QString title, QString oldTitle)> renamed;
        // The entry the open editor holds for a note id, when open and not among the session's
        // open notes (flags reach it).
        std::function<explorer::Entry(const QString& noteId)> openEntry;
        // Has the open editors of a note load it again after a batch wrote it.
        std::function<void(const QString& noteId)> reloadNote;
        // The settings and colours as they are now.
        std::function<AppSettings()> settings;
        std::function<bool()> dark;
        std::function<QColor()> highlight;
        std::function<QColor()> seed;
        // The vault's paper colour hints by note id (a note's paper when it sets none itself).
        std::function<QHash<QString, QString>()> styleHints;
        // The settings changed here (the tag sort order) go to the window's settings.
        std::function<void(const AppSettings&)> updateSettings;
        // A new note carrying these tags, opened in the editor.
        std::function<QCoro::Task<void>(QStringList tags)> newNoteWithTags;
        // The quick reminder dialog, offering this time first.
        std::function<QCoro::Task<void>(QDateTime initial)> createReminder;
        // While no vault is open the body is the vault welcome screen: its actions, and the
        // recent vaults it lists at each refresh.
        std::function<void()> createVault;
        std::function<void()> openOtherVault;
        std::function<void(QString path)> openRecentVault;
        std::function<void()> syncFromCloud;
        std::function<QStringList()> recentVaults;
    };

    NoteListBody(explorer::NoteListEngine& engine, QWidget* parent = nullptr);
    ~NoteListBody() override;

    void setHooks(Hooks hooks);
    void setMenuCallbacks(NoteMenuCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    // What the rows are painted with (after the last refresh).
    const RowContext& rowContext() const { return *context_; }
    const NoteMenuCallbacks& menuCallbacks() const { return callbacks_; }
    // The menu callbacks this list honours itself (pin, hide, rename, trash, link, batches).
    NoteMenuCallbacks ownMenuCallbacks();

    // Redraws from the engine with the current note, colours and texts.
    void refresh();
    void retranslate();
    // The vault changed: selection and previews start over.
    void reset();
    // Gives the keyboard to the first control of the view shown now.
    void focusView();

    // ---- what users do, reachable for commands and tests ----
    // The inline rename field on the note's row (the current note when id is empty).
    bool startInlineRename(const NoteId& id = {});
    void cancelInlineRename();
    QCoro::Task<void> submitInlineRename(explorer::Entry note, QString text);
    // Renames the note (index record, the old title kept as an alias, the open editor's entry,
    // then the renamed hook); false when nothing was renamed (renameFailed tells why).
    QCoro::Task<bool> renameNote(explorer::Entry note, QString title);
    // A completed swipe in the narrow layout: towards the end pins or unpins the note,
    // towards the start moves it to the trash, each after switching to it.
    QCoro::Task<void> swipeRow(explorer::Entry note, bool towardsEnd);
    // Opens the right menu for the note at a global position.
    QCoro::Task<void> showNoteContextMenu(QPoint globalPos, explorer::Entry note);
    void togglePinnedCollapsed();
    void togglePinnedExpanded();
    void toggleDay(const QString& key);
    // A short message under the list for 10 s, with an action when one is named.
    void showSnack(const QString& text, const QString& action = {}, std::function<void()> onAction = {});
    // "N changes applied" with the action that undoes the batch while its window is open.
    void showUndoSnack(std::shared_ptr<KnowledgeApplyTransaction> transaction);
    // The knowledge organizer over this window for the open vault's notes (one per window): an
    // apply rescans the list and reloads open notes; an apply still undoable when the organizer
    // closes is offered here as the batch's undo is. False without an open vault.
    bool openKnowledgeOrganizer();
    std::optional<QString> snackText() const;
    QPushButton* snackAction() const { return snackAction_; }

    // The welcome screen shown while no vault is open; null until first shown.
    VaultWelcomeScreen* vaultGate() const { return vaultGate_; }

    // ---- state ----
    explorer::SelectionModel& selection() const { return *selection_; }
    explorer::EntryList displayedNotes() const;
    // The notes of the body in display order (the engine's list, as the last refresh drew it).
    explorer::EntryList shownNotes() const;
    Body body() const { return body_; }
    // The note whose row holds the rename field; empty for none.
    const NoteId& renamingNote() const;
    const PinnedCardState& pinnedCard() const { return pinnedCard_; }
    NoteListView* listView() const { return list_; }
    NoteCardGrid* cardGrid() const { return cards_; }
    SidebarListModel* listModel() const { return model_; }
    MultiSelectToolbar* toolbar() const { return toolbar_; }
    QWidget* quickBar() const { return quickBar_; }
    CardPreviewCache* previews() const { return previews_.get(); }
    TagTreeView* tagTree() const { return tagTree_; }
    DateTreeView* dateTree() const { return dateTree_; }
    // The pinned card above the date tree and the tag tree.
    NoteListView* pinnedCardList() const { return pinnedList_; }
    SidebarListModel* pinnedCardModel() const { return pinnedModel_; }
    TagViewsBody* tagViews();  // built when first asked for
    CalendarMonthView* calendar();  // built when first asked for
    AgendaView* agenda();  // built when first asked for
    topics::TopicBoardWidget* topicBoard();  // built when first asked for
    topics::TopicTimelineView* topicTimeline();  // built when first asked for
    // The topics the board and the timeline show first (the board's dock chips choose them).
    const QStringList& selectedTopics() const { return selectedTopics_; }
    void selectTopic(const QString& topic);
    // A role chosen on the board: the user's choice, written into the note at once.
    QCoro::Task<void> setTopicRole(QString noteId, topics::TopicRole role);
    // "Create Topic": a new note carrying the tag, then that topic shown.
    QCoro::Task<void> createTopic();
    QCoro::Task<void> applyTopicTag(QString tag, QStringList noteIds);
    // The tag filter of the tag views: a selected tag is added (and a use recorded), else removed.
    void toggleTagFilter(const QString& tag, bool selected);
    // The menu of a tag tree row: a tag path's, or a tag-graph tag's ("(Untagged)" has none).
    void showTagRowMenu(QPoint globalPos, const QString& key);
    QCoro::Task<void> showTagGraphMenu(QPoint globalPos, QString tagId);
    // The tag-graph tree's empty area: Add Top-level Tag.
    QCoro::Task<void> showTagEmptyAreaMenu(QPoint globalPos);

signals:
    // The user opened a note from the list (click, Enter, a card).
    void noteActivated(QString noteId);
    // A rename could not be written; the old title is back.
    void renameFailed(QString message);
    // Something the user should read ("Renamed to ...").
    void notice(QString text);

private:
    QCoro::Task<void> openFromList(explorer::Entry note);
    void rebuildQuickBar(const QStringList& tags);
    // Shows the pinned card over the tree bodies; an empty list hides it.
    void setPinnedAbove(const explorer::EntryList& pinned);
    void showVaultGate();
    void syncContext();
    QCoro::Task<bool> switchTo(explorer::Entry note);
    // The entry an open editor holds for the note (flags and titles set here reach it).
    explorer::Entry openEntryOf(const NoteEntry& note) const;
    QCoro::Task<void> dropNote(QString noteId, QString tagName);
    QCoro::Task<void> dropTag(QString draggedId, QString rowId, bool above, bool nest);
    QCoro::Task<void> dropOnRoot(QString tagId);
    QCoro::Task<void> dropNoteOnPath(QString noteId, QString rowKey);
    QCoro::Task<void> dropPath(QString draggedKey, QString rowKey);
    QCoro::Task<void> renameTagPath(QString oldKey, QString newKey);
    QCoro::Task<void> rescanAndRefresh();
    QCoro::Task<void> editTagStyle(QString tagId);
    void setTagSortMode(const QString& mode);
    static QCoro::Task<void> undoBatch(QPointer<NoteListBody> self, std::shared_ptr<KnowledgeApplyTransaction> transaction);

    explorer::NoteListEngine& engine_;
    Hooks hooks_;
    std::unique_ptr<explorer::SelectionModel> selection_;
    std::shared_ptr<RowContext> context_;
    NoteMenuCallbacks callbacks_;
    PinnedCardState pinnedCard_;
    Body body_ = Body::titles;
    QStringList quickTags_;
    QSet<QString> tagFilter_;

    MultiSelectToolbar* toolbar_;
    QWidget* quickBar_;
    QLabel* quickTitle_;
    NoteListView* pinnedList_;
    SidebarListModel* pinnedModel_;
    QStackedWidget* stack_;
    VaultWelcomeScreen* vaultGate_ = nullptr;
    NoteListView* list_;
    SidebarListModel* model_;
    RowDelegateBase* titleDelegate_;
    RowDelegateBase* noteDelegate_;
    std::unique_ptr<CardPreviewCache> previews_;
    NoteCardGrid* cards_;
    SidebarListModel* cardModel_;
    TagTreeView* tagTree_;
    DateTreeView* dateTree_;
    TagViewsBody* tagViews_ = nullptr;
    CalendarMonthView* calendar_ = nullptr;
    AgendaView* agenda_ = nullptr;
    topics::TopicBoardWidget* topicBoard_ = nullptr;
    topics::TopicTimelineView* topicTimeline_ = nullptr;
    QStringList selectedTopics_;
    QFrame* snack_;
    QLabel* snackLabel_;
    QPushButton* snackAction_;
    std::function<void()> snackCallback_;
    quint64 snackTimer_ = 0;
    bool wasMulti_ = false;
    int selectionListener_ = 0;
    const void* boundSession_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::sidebar
