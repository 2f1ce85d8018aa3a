#pragma once

// The notes of the window: a new note (made in memory, listed and opened at once, written
// behind; its title takes the keyboard; a failed write offered again), opening notes (by id,
// by a wiki link's target, made from a link), the tabs' keys and the tab strip's more-menu, the
// list's scan (notes gone from the vault leave their tabs; the first scan of a vault brings its
// last tabs back), and the writes of what is open (Save, the 8 s autosave, leaving the
// application, the metadata before the quit). What it needs of the window it asks its host
// each time: the window's vault changes under it (a switch, a lock, a close).

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class EditorArea;
class EditorPane;
class NoteListPanel;
class NotesApp;
class VaultSession;
struct NoteEntry;
namespace explorer {
class NoteListEngine;
}
namespace tabs {
class MetaSaveController;
class StyleHintsStore;
}  // namespace tabs

class SKERROW_APP_API WindowNotes : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The window's vault session; none while no vault is open.
        virtual std::shared_ptr<VaultSession> session() const = 0;
        // The window's vault is locked (its session kept, its notes out of reach).
        virtual bool vaultLocked() const = 0;
        virtual EditorArea& editorArea() const = 0;
        virtual explorer::NoteListEngine& listEngine() const = 0;
        virtual NoteListPanel& noteListPanel() const = 0;
        // The current note's metadata save.
        virtual tabs::MetaSaveController& metaSave() const = 0;
        // The open vault's paper colour hints.
        virtual tabs::StyleHintsStore& styleHints() const = 0;
        // A short message at the bottom of the window (its default time when ms is 0), with a
        // button when an action is given.
        virtual void showSnack(const QString& text, int ms) = 0;
        virtual void showSnackWithAction(const QString& text, int ms, const QString& action,
                                         std::function<void()> run) = 0;
        // A more-menu entry of the tab strip that is a note action; false for any other.
        virtual bool runNoteMoreAction(const QString& id) = 0;
        // The vault centre's import of documents chosen in a file dialog.
        virtual QCoro::Task<void> importDocuments() = 0;
        // The window's texts and state from the current values.
        virtual void rebuild() = 0;
    };

    // page: the window's page, the parent of the new-note menu and of the link's question.
    WindowNotes(NotesApp& app, QWidget& page, Host& host);
    ~WindowNotes() override;

    // The new-tab button's menu, the writes on leaving the application and at its end, and the
    // autosave; once the page's parts exist.
    void install();

    // ---- New notes ----
    // A new note, opened in the pane: empty with a date title, or from Markdown with the
    // title its content gives.
    QCoro::Task<void> createNote(QStringList tags = {}, QString initialContent = {});
    // The same, answering the new note's id (none when it was not made).
    QCoro::Task<std::optional<QString>> newNoteFlow(QStringList tags = {}, QString initialContent = {});
    // A new note whose write failed, written again (the error signal's action); its edits follow.
    QCoro::Task<void> retryNewNote(QString noteId);
    // A new note that receives a whiteboard canvas once its rich editor is up.
    QCoro::Task<void> newCanvasNote();
    // The new-tab button's menu (secondary click): a note or a whiteboard note.
    void showNewNoteMenu();
    // False, the user told that the action needs the vault's password, while it is locked.
    bool ensureUnlockedOrSnack(const QString& action);

    // ---- Opening notes ----
    QCoro::Task<void> openNote(QString noteId);
    // A wiki link's target ("Title", "Title#block", "Title|shown"): the note of that title or
    // alias (else of that id, among the notes listed) opens and scrolls to the block; the
    // current note without a block is only said so; for a name no note has, creating one is
    // offered.
    QCoro::Task<void> openLinkedNote(QString target);
    // A note of that title (kind note, tagged "Wikilink" / "双链") made and opened.
    QCoro::Task<void> createAndSwitchTo(QString title);
    // The entry of a note open in the editor area, if any: its one shared entry.
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const;
    // The live pane and the tab that show the note, by its id.
    EditorPane* paneOfNote(const NoteEntry& note) const;
    int tabOfNote(const NoteEntry& note) const;

    // ---- Tabs ----
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+W.
    void nextTab();
    void previousTab();
    void closeActiveTab();
    // A more-menu entry of the tab strip that the window answers.
    void runMoreAction(const QString& id);

    // ---- The list ----
    // The list and the panes on the session (none: nothing attached); its first scan opens
    // the vault's notes. Detached: the list emptied.
    void attachList(std::shared_ptr<VaultSession> session);
    void detachList();
    // Reloads the list from the vault's index.
    // listReady, when given, is called once the rows are in, before the first list of a vault
    // opens its notes.
    QCoro::Task<void> rescan(std::function<void()> listReady = {});
    // The current note's title in the list becomes a rename field (F2).
    void renameCurrentInList();

    // ---- Writing what is open ----
    // Saves the pane's note now.
    void save();
    // Writes the metadata of every open note that its index record does not hold yet.
    QCoro::Task<void> saveOpenMetadata();
    static constexpr qint64 kAutosaveMs = 8000;
    // How many autosave ticks ran (a tick writes whatever is open).
    int autosaveTicks() const { return autosaveTicks_; }

private:
    // The tabs of the last session of this vault (but the unfinished one); false when none came back.
    bool restoreTabs(const std::optional<QString>& unfinished);
    // Offers to open the note whose opening did not finish the last time.
    void offerUnfinishedOpening(const QString& noteId);
    // Watches the current note's first paint; once done, its opening mark goes.
    void watchOpening();
    // The first scan's notes: the last session's tabs, else one note (none when one shows).
    QCoro::Task<void> openFirstNotes(std::shared_ptr<VaultSession> session);
    // A toolbox remembered open reopens over the active pane after the first scan.
    void reopenToolbox();
    void reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error);
    // The new note's title takes the keyboard once its pane shows the note.
    void focusNewNoteTitle(const QString& noteId);
    std::shared_ptr<NoteEntry> currentEntry() const;
    EditorPane* pane() const;

    NotesApp& app_;
    QWidget& page_;
    Host& host_;
    bool restorePending_ = false;  // the first scan of a vault opens a note
    QString openingWatched_;       // the note whose first paint is watched
    QPointer<QObject> openingWatch_;
    Timer autosave_;
    int autosaveTicks_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
