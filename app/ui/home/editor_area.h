#pragma once

// The editor area of the main window: in multi-tab mode the tab strip above the open notes'
// panes, else one pane switched from note to note; the empty state when nothing is open. It
// owns the tab model and the panes. Only the active tab and its direct neighbours keep a live
// pane; the others are built again when they come near. Each pane is built for one note and
// everything it reports is bound to that note.

#include "config/app_settings.h"
#include "ui/editor_pane/editor_pane.h"
#include "services/tabs/tabs_controller.h"
#include "utils/app_api.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
#include <QMenu>
class QStackedWidget;

namespace skerrow {

class EditorEmptyState;
class EditorPane;
class TabStrip;
class VaultSession;

class SKERROW_APP_API EditorArea : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<AppSettings()> settings = [] { return AppSettings(); };
        // Writes the open tabs for the next start.
        std::function<void(QStringList paths, int activeIndex)> saveSessionState;
        // The strip's new-tab button and "new_note".
        std::function<void()> newNote;
        // More-menu entries that the page answers ("export", "duplicate", "trash", "import", …).
        std::function<void(QString id)> moreAction;
        // Whether the page answers a more-menu entry (the others are greyed).
        std::function<bool(QString id)> moreActionAvailable;
        // A tab asked to go to a window of its own, and the merge of every window.
        std::function<void(int index)> popout;
        std::function<void()> mergeAllWindows;
        // Short confirmations (snack bar) and status messages.
        std::function<void(QString text, int ms)> snack;
        std::function<void(QString text)> info;
        std::function<void(QString text)> error;
        // The editors' previews of references to other notes.
        std::function<QCoro::Task<std::optional<QString>>(QString reference)> queryNotePreview;
        // A note link followed in an editor (its target title).
        std::function<void(QString target)> openLink;
        // Fills in the rest of a new pane's inputs (note lookup, settings saves, font size, focus).
        std::function<void(EditorPane::Inputs&)> paneInputs;
        bool useWindows = true;
    };

    explicit EditorArea(Inputs inputs, QWidget* parent = nullptr);
    ~EditorArea() override;

    tabs::TabsController& tabs() const { return *tabs_; }
    TabStrip* strip() const { return strip_; }
    EditorEmptyState* emptyState() const { return empty_; }
    // The pane of the current note, when one is live.
    EditorPane* activePane() const;
    EditorPane* paneOf(const NoteId& id) const;
    QList<EditorPane*> livePanes() const;

    // The open vault (none: every pane goes, with its writes handed to the note service first).
    void setSession(std::shared_ptr<VaultSession> session);
    // The settings changed: multi-tab mode on or off; the live panes draw them.
    void applySettings();
    // Below 635 the strip goes and the current note shows alone.
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    bool stripShown() const;

    QCoro::Task<void> open(std::shared_ptr<NoteEntry> entry);
    // The pane of the note once it shows the note loaded; none when another note became
    // current meanwhile, the area went, or nothing showed within ms. A switch in single-tab
    // mode waits for the last note's write, so the pane may still show that note at first.
    QCoro::Task<QPointer<EditorPane>> shownPane(NoteId id, qint64 ms = 10000);
    // Every live pane hands its draft over now (not awaited); with endCellEdits false a table
    // cell being edited stays open (a flush while the user works on).
    void flushAllNow(bool endCellEdits = true);
    // Every live pane's write, each within ms; the title of a note still saving, if any.
    QCoro::Task<std::optional<QString>> flushAllAndWait(qint64 ms);
    // The open notes: every tab, and the single pane's note.
    QList<std::shared_ptr<NoteEntry>> openEntries() const;
    // The titles of the open notes with an edit that is not on disk (the open-notes model's word).
    QStringList unsavedTitles() const;
    // A note that left the vault (trash, delete): its tab and pane go without questions.
    void dropNote(const QString& noteId);
    // The vault goes: every pane's write awaited (each within ms), then no tab and no pane. The
    // ids of the notes whose write failed or ran out of time.
    QCoro::Task<QStringList> closeAll(qint64 ms);

    // Tab operations the keys, commands and menus use.
    void nextTab();
    void previousTab();
    QCoro::Task<void> closeActiveTab();
    // The tab menu for a tab, at a point of the window.
    QMenu* showTabMenu(int index, QPoint windowPos);
    QMenu* tabMenu() const { return tabMenu_; }
    // "Opened Notes": one entry per tab, the active one marked.
    QMenu* showOpenedTabsList();
    void retranslate();
    // The strip again from the tabs' entries (a title, the unsaved mark or the paper changed).
    void refreshTabs() { refreshStrip(); }
    // The paper the active tab's note shows (the settings' paper with no tab).
    QColor activePaperColor() const;
    // What the empty state tells: no vault, an empty vault (syncing or not), or pick a note.
    void setVaultState(bool hasVault, bool vaultEmpty);

    static constexpr int kCompactWidth = 635;

signals:
    // The current note or its tab changed.
    void currentChanged();
    // The active pane may have become ready: it loaded, or a single-tab switch ended.
    void activePaneSettled();

protected:
    // A theme change recolours the strip.
    void changeEvent(QEvent* event) override;

private:
    void showSyncStatus();
    void sync();
    void refreshStripColors();
    QCoro::Task<void> syncSingle();
    EditorPane* makePane(std::shared_ptr<NoteEntry> entry);
    // flush false: the note left the vault, nothing of it is written any more.
    void disposePane(const NoteId& id, bool flush = true);
    void showActive();
    void refreshStrip();
    void watchEntries();
    tabs::TabsController::Host makeHost();

    Inputs inputs_;
    std::unique_ptr<tabs::TabsController> tabs_;
    std::weak_ptr<VaultSession> session_;
    // Whether the open-notes model counts the note unsaved (nothing is without a session).
    bool isUnsaved(const std::shared_ptr<NoteEntry>& entry) const;
    bool isUnsaved(const NoteId& id) const;
    int openNotesListener_ = 0;
    TabStrip* strip_ = nullptr;
    QStackedWidget* stack_;
    EditorEmptyState* empty_;
    QHash<NoteId, QPointer<EditorPane>> panes_;
    QPointer<EditorPane> single_;
    QPointer<QMenu> tabMenu_;
    struct Watch {
        std::weak_ptr<NoteEntry> entry;
        quint64 id = 0;
    };
    QHash<NoteId, Watch> watched_;  // the listener on each shown note
    bool compact_ = false;
    bool syncingSingle_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
