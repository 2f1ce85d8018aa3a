#pragma once

// The notes open in the main window: in multi-tab mode a list of tabs with one active tab,
// otherwise the one note the single pane shows. Every "open a note" of the window ends in
// openNote(). It holds no widget: panes are reached through the host's flush calls, questions
// through the host's prompts, so it runs the same under tests and in the window.

#include "models/note_model.h"
#include "services/notes/note_resolver.h"
#include "services/session/open_notes.h"
#include "services/store/index_record.h"
#include "utils/app_api.h"
#include "utils/completion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow::tabs {


// The list's entry of an index record, as the editor opens it: its saves write the entry's
// metadata back, so it carries every field the record holds that a save would otherwise drop.
SKERROW_APP_API std::shared_ptr<NoteEntry> entryForRecord(const QString& vaultDir, const IndexRecord& record);

// Tab widths of a tab area of the given width (the 15-pixel lead and the 30-pixel new-tab
// button taken off): one tab within [80, 200], more within [48, 200] each.
SKERROW_APP_API double tabWidth(int tabCount, double areaWidth);
// Below this width a tab shows neither its close button nor its unsaved mark.
inline constexpr double kNarrowTab = 72;

class SKERROW_APP_API TabsController : public QObject {
    Q_OBJECT
public:
    enum class UnsavedAnswer { discard, cancel, save };

    // What the window lends the controller. Every member may be empty (nothing is done).
    struct Host {
        // Awaits the save chain of the note's pane when one is mounted; raises when the
        // write failed.
        std::function<QCoro::Task<void>(std::shared_ptr<NoteEntry>)> flushPane;
        // Hands the pane's pending draft to the note service now (not awaited).
        std::function<void(std::shared_ptr<NoteEntry>)> flushPaneNow;
        // "Save changes to "<title>"?": a dismissed question answers cancel.
        std::function<QCoro::Task<UnsavedAnswer>(QString title)> askUnsaved;
        // "<N> tabs have unsaved changes, continue?"
        std::function<QCoro::Task<bool>(int count)> askCloseWithUnsaved;
        // Whether an edit of the note is still not on disk (asked after its pane's write): the
        // open-notes model's dirty flag. Empty: nothing counts as unsaved.
        std::function<bool(const NoteId&)> unsaved;
        // A hold of the note in the open-notes model for as long as a tab or the single pane
        // shows it: its entry is the one every tab, pane and window of the note shares. Empty
        // (or an empty hold): the entry is used as given.
        std::function<OpenNotes::Hold(std::shared_ptr<NoteEntry>)> hold;
        // Writes the entry's metadata; raises when the write failed.
        std::function<QCoro::Task<bool>(std::shared_ptr<NoteEntry>)> saveEntry;
        // The content of a masked entry ("" for a note stored as a document), none when the
        // unlock was cancelled.
        std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<NoteEntry>)> unlockMasked;
        // Drops a protected note's cached plain content (the "none" cache policy).
        std::function<void(std::shared_ptr<NoteEntry>)> forgetPlainContent;
        // Forgets the note service's pending-save state of a closed note.
        std::function<void(QString noteId)> cleanupDebounce;
        std::function<void(QString text)> info;
        std::function<void(QString text)> warning;
        std::function<void(QString text)> error;
        std::function<void(QString text, int ms)> snack;
        // The open tabs in the settings' form (each note's file in its vault) and the active
        // index, to restore them next time.
        std::function<void(QStringList paths, int activeIndex)> saveSessionState;
        // Whether window ids (registry, focus) are consulted; off in tools without windows.
        bool useWindows = true;
    };

    explicit TabsController(Host host, QObject* parent = nullptr);
    ~TabsController() override;

    void setMultiTab(bool on);
    bool multiTab() const { return multiTab_; }
    // "none" masks a protected note again when it is left.
    void setNpCachePolicy(const QString& policy) { npCachePolicy_ = policy; }
    // The open vault's folder (none: every tab closes without a question). Reads
    // "last_opened_note.txt" of the new folder.
    void setVault(std::optional<QString> folder);
    std::optional<QString> vaultDir() const { return vaultDir_; }

    const QList<std::shared_ptr<NoteEntry>>& tabs() const { return tabs_; }
    int activeIndex() const { return activeIndex_; }
    std::shared_ptr<NoteEntry> current() const { return current_; }
    // The tab of the note, or -1.
    int indexOf(const NoteId& id) const;
    bool switching() const { return switchingNote_; }
    quint64 switchGeneration() const { return switchGeneration_; }
    // Whether the note is shown: the current one, or (multi-tab) any open tab.
    bool isNoteEditing(const QString& noteId) const;

    // Opens the note as the mode asks: a tab (switching to its tab when it has one, focusing
    // the window that holds it) or the single pane's note.
    QCoro::Task<void> openNote(std::shared_ptr<NoteEntry> entry);
    // Loads the entry and appends it as the active tab (no duplicate check).
    QCoro::Task<void> loadAndOpenTab(std::shared_ptr<NoteEntry> entry);
    QCoro::Task<void> switchToTab(int index);
    // The single pane's switch; a second switch while one runs is dropped.
    QCoro::Task<void> switchToNote(std::shared_ptr<NoteEntry> entry);
    struct CloseOptions {
        bool skipSaveDialog = false;
        bool skipUnregister = false;
    };
    // Closes a tab after its pane's write; true when it closed. A note still unsaved after it
    // (a failed write, unsaved metadata) is asked about: Cancel, or Save whose write fails
    // again, keeps it open; Discard closes. A note whose text is on disk closes unasked.
    QCoro::Task<bool> closeTab(int index, CloseOptions options);
    QCoro::Task<bool> closeTab(int index) { return closeTab(index, CloseOptions{}); }
    // Bulk closes: the panes' writes first (a failure closes nothing), then one question when
    // some tabs still have unsaved metadata; true when tabs closed.
    QCoro::Task<bool> closeTabsToRight(int index);
    QCoro::Task<bool> closeOtherTabs(int index);
    // Moves the tab at from to just before the tab at to (the same note stays active).
    void reorderTabs(int from, int to);
    void switchToNextTab();
    void switchToPreviousTab();
    // The tabs of the last session (their order, the active one); each is registered under
    // the main window.
    void restoreTabs(QList<std::shared_ptr<NoteEntry>> entries, int activeIndex);
    // Takes a note away without questions (moved to the trash, deleted, locked).
    void dropNote(const QString& noteId);
    // No vault: no tabs, no current note.
    void clear();

    // "last_opened_note.txt" of the open vault; written for notes without a note password
    // that are not hidden.
    std::optional<QString> lastOpenedNoteId() const { return lastOpenedNoteId_; }
    std::optional<QString> lastOpenedNoteFile() const;
    void saveLastOpenedNote(const QString& noteId);
    // Completes when the writes of "last_opened_note.txt" asked for so far are done.
    QCoro::Task<void> lastOpenedWritten() const;

    static constexpr int kClosedSnackMs = 800;

    // "opening_note.txt" of the program's data folder names the open vault and its note whose
    // opening began and has not yet shown: written when a note becomes the current one, removed once it has painted
    // (openingShown), when another note or none takes its place, or when the vault closes or
    // the controller goes. One still there at the next opening of the vault names a note whose
    // opening never finished (the program was stopped while it opened): that note is not
    // reopened without asking.
    void openingShown(const QString& noteId);
    // The note the file names now (empty: none).
    const QString& openingMark() const { return openingMarked_; }
    // The note the file named when the vault was set, handed out once.
    std::optional<QString> takeUnfinishedOpening() { return std::exchange(unfinishedOpening_, std::nullopt); }
    std::optional<QString> openingMarkFile() const;

signals:
    // The tab list, the active tab or the current note changed.
    void changed();

private:
    void setCurrent(std::shared_ptr<NoteEntry> entry);
    // The entry of the note as the model shares it (the given one when not open elsewhere).
    std::shared_ptr<NoteEntry> shared(std::shared_ptr<NoteEntry> entry);
    // Holds the notes shown and lets go of the others.
    void syncHolds();
    void remaskIfNeeded(const std::shared_ptr<NoteEntry>& leaving);
    QCoro::Task<bool> ensureContentLoaded(std::shared_ptr<NoteEntry> entry);
    void flushCurrentNow();
    void saveSessionState();
    void rememberIfListed(const std::shared_ptr<NoteEntry>& entry);
    QCoro::Task<bool> flushAll(QList<std::shared_ptr<NoteEntry>> entries);
    bool unsaved(const std::shared_ptr<NoteEntry>& entry) const;
    int indexOfEntry(const std::shared_ptr<NoteEntry>& entry) const { return entry ? indexOf(entry->noteId()) : -1; }
    void forget(const std::shared_ptr<NoteEntry>& entry);
    static QString loadedBody(const QString& content);

    Host host_;
    bool multiTab_ = true;
    QString npCachePolicy_ = QStringLiteral("session");
    std::optional<QString> vaultDir_;
    QList<std::shared_ptr<NoteEntry>> tabs_;
    int activeIndex_ = 0;
    std::shared_ptr<NoteEntry> current_;
    bool switchingNote_ = false;
    quint64 switchGeneration_ = 0;
    std::optional<QString> lastOpenedNoteId_;
    std::optional<QString> unfinishedOpening_;
    QString openingMarked_;  // the note the file names now, empty when there is none
    void markOpening(const QString& noteId);
    Completion<void> lastOpenedWrite_ = [] {
        Completion<void> done;
        done.complete();
        return done;
    }();
    std::map<NoteId, OpenNotes::Hold> holds_;  // the model's hold of each note shown
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::tabs
