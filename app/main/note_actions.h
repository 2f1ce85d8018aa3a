#pragma once

// What the window does to notes at the user's asking: the note menu's actions (duplicate, trash,
// created date, export, import, note password, reminder, properties, tags, pins, links), the
// notes' editor windows (pop out, open in a window, merge back, their messages), the note kind
// picker, what a pane changes of its note's metadata (the list and the index follow, paper
// hints, the kind's style; NoteMetaFollower) and the moving and copying of notes into another
// vault (NoteTransfer). What it needs of the window it asks its host each time.

#include "platform/platform_utils.h"
#include "utils/app_api.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QMenu;
class QWidget;

namespace skerrow {

class EditorArea;
class EditorPane;
class EncryptedRepo;
class ExportService;
class NoteListPanel;
class NoteMetaFollower;
class NoteTransfer;
class NotesApp;
class SnackBar;
class VaultSession;
struct NoteEntry;
struct NoteMenuCallbacks;
struct WindowMessage;
enum class NoteKind : unsigned char;
enum class VaultTransferMode;
namespace explorer {
class NoteListEngine;
}
namespace tabs {
class MetaSaveController;
class StyleHintsStore;
}

class SKERROW_APP_API NoteActions : public QObject {
    Q_OBJECT
public:
    // The window the actions work in. The session is asked for each time: the window's vault
    // changes under the actions (a switch, a lock, a close).
    class Host {
    public:
        virtual ~Host() = default;
        // The window's vault session; none while no vault is open.
        virtual std::shared_ptr<VaultSession> session() const = 0;
        virtual std::optional<QString> vaultDir() const = 0;
        // False, the user told that the action needs the vault's password, while it is locked.
        virtual bool ensureUnlockedOrSnack(const QString& action) = 0;
        // The note shown (the active tab's) and its live pane.
        virtual std::shared_ptr<NoteEntry> currentEntry() const = 0;
        virtual EditorPane* pane() const = 0;
        // The live pane and the tab that show the note; the one shared entry of an open note.
        virtual EditorPane* paneOfNote(const NoteEntry& note) const = 0;
        virtual int tabOfNote(const NoteEntry& note) const = 0;
        virtual std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const = 0;
        virtual EditorArea& editorArea() const = 0;
        virtual explorer::NoteListEngine& listEngine() const = 0;
        virtual NoteListPanel* noteListPanel() const = 0;
        // The current note's metadata save.
        virtual tabs::MetaSaveController& metaSave() const = 0;
        virtual tabs::StyleHintsStore& styleHints() const = 0;
        virtual SnackBar* snackBar() const = 0;
        // A short message at the bottom of the window (its default time when ms is 0).
        virtual void showSnack(const QString& text, int ms) = 0;
        // The list read again from the vault's index.
        virtual QCoro::Task<void> rescan() = 0;
        virtual QCoro::Task<void> openNote(QString noteId) = 0;
        // A wiki link's target opened (or its note offered to be made).
        virtual QCoro::Task<void> openLinkedNote(QString target) = 0;
        // The vault centre's import of documents chosen in a file dialog, with its summary.
        virtual QCoro::Task<void> importDocuments() = 0;
        // The window's texts and state from the current values.
        virtual void rebuild() = 0;
    };

    // page: the window's page, the parent of the dialogs, menus and drop overlay.
    NoteActions(NotesApp& app, QWidget& page, Host& host);
    ~NoteActions() override;

    // The note list's menu answered by these actions (the transfer between vaults included).
    void installNoteActions(NoteMenuCallbacks& callbacks);
    // Files dropped on the page become notes (importFiles).
    void installDropImport();
    // A more-menu entry of the tab strip that is a note action; false for any other.
    bool runNoteMoreAction(const QString& id);

    // A copy of the note (document, attachments, note password) opened in the editor.
    QCoro::Task<void> duplicateNote(std::shared_ptr<NoteEntry> note);
    // The current note to the trash without a question; its tab goes, the next note shows.
    QCoro::Task<void> deleteCurrentToTrash();
    // The current note's created day from a date picker (its time of day kept).
    QCoro::Task<void> changeCurrentCreatedAt();
    // The menu's "Move to Trash": switches to the note, asks, then trashes it.
    QCoro::Task<void> deleteNoteFromMenu(std::shared_ptr<NoteEntry> note);
    // The note in an editor window of its own (a tab of it pops out; a live window of it is
    // brought forward), and every such window's notes back into tabs.
    QCoro::Task<void> openNoteInNewWindow(std::shared_ptr<NoteEntry> note);
    QCoro::Task<void> popoutTab(int index);
    QCoro::Task<void> mergeAllWindows();
    // Files dropped on the page (or chosen to import) become notes tagged "Imported"; the
    // first one opens.
    QCoro::Task<void> importFiles(QStringList paths);
    // Import Documents: files chosen in a file dialog become notes; a summary counts the
    // imported and the failed files.
    QCoro::Task<void> pickAndImportFiles();
    // The export panel for the notes (the note's own title, colours and page for one note):
    // the format and options chosen there, the path asked, the run shown with its progress.
    QCoro::Task<void> exportNotes(std::vector<std::shared_ptr<NoteEntry>> notes);
    // The export panel for the note shown, if any.
    void exportCurrentNote();
    // The menu's note password entries: switched to the note, then set or removed there.
    QCoro::Task<void> changeNotePassword(std::shared_ptr<NoteEntry> note, bool set);
    // The menu's "Set Reminder": the note reminder dialog starts from the note's stored time
    // and repeat; its answer goes into the index record and the reminder scheduler.
    QCoro::Task<void> setNoteReminder(std::shared_ptr<NoteEntry> note);
    // The menu's "Properties": the note's pane opens its toolbox on the properties tab.
    QCoro::Task<void> showNoteProperties(std::shared_ptr<NoteEntry> note);
    // The menu's "Edit Tags": the quick tag popover at a screen position; each change is
    // written into the note's index record, its updated time kept.
    void editNoteTags(std::shared_ptr<NoteEntry> note, QPoint globalPos);
    // A note's tags into its index record (updated time kept), then a rescan.
    QCoro::Task<void> writeNoteTags(QString noteId, QStringList tags);
    // The menu's notification-bar pin; where the system offers none the user is told so.
    QCoro::Task<void> toggleStatusBarPin(std::shared_ptr<NoteEntry> note);
    // The current note's wiki link on the clipboard.
    void copyCurrentLink();
    // A sub-window's "open_link": an attachment link opens the attachment of the caller's note
    // (the current note when the caller shows none), a web link goes to the system, anything
    // else is a wiki link.
    QCoro::Task<void> openLinkForWindow(QString url, qint64 callerWindow);
    // A sub-window's message on the window bus (the main window's own are ignored): saving
    // signals, "note_updated" (an offer to reload the open note) and "open_note" (the note
    // back here, its window closed).
    void onWindowMessage(const WindowMessage& message);
    // The open note read again from the vault: its editor loads its stored document again. Unless overEdit (the user asked),
    // an edit of the note not yet written stays and the reload is offered instead.
    QCoro::Task<void> reloadNote(QString noteId, bool overEdit = false);
    // The note's attachment a link names ("att://", "attachment://", "att:") opened with the
    // system's program through a private decrypted copy; "Open failed: ..." when it cannot be.
    QCoro::Task<void> openAttachmentLink(QString noteId, QString link);
    // How an attachment's copy is handed to the system (tests catch it).
    void setAttachmentOpener(UrlOpener opener) { attachmentOpener_ = std::move(opener); }
    // Content (Markdown) appended as blocks to the end of a note picked from the list ("Select
    // Note"); an open editor of that note writes its edits first and shows the result after.
    // "Appended to note" or "Append failed: ..." in the snack bar; a cancelled pick does nothing.
    QCoro::Task<void> appendContentToNote(QString content);
    // After a rename: the old title stays an alias, and the links of the notes linking to it
    // (their stored documents, the text of unencrypted ones) name the new title; the status
    // says how many notes changed.
    QCoro::Task<void> keepLinksAfterRename(std::shared_ptr<NoteEntry> note, QString oldTitle, QString newTitle,
                                           QSet<QString> rewrittenInEditors = {});

    // ---- The note's kind ----
    // Ctrl+Shift+K: the current note's kind from a menu over the middle of the page (the
    // current kind checked); none without a current note.
    QMenu* showKindPicker();
    // The current note's kind set and saved (its index record and document); a task gets a
    // to-do skeleton in a rich editor. Nothing when it already has that kind.
    void changeCurrentKind(NoteKind kind);
    // After a kind chosen in a pane's header (saved by followPaneMeta): the kind's recommended
    // style offered ("Apply Kind Style"); applied, it replaces the note's own style, is saved
    // with the note and becomes the note's paper hint.
    QCoro::Task<void> offerKindStyle(std::shared_ptr<NoteEntry> note, NoteKind kind);

    // ---- What a pane changed of the note it shows ----
    // The list follows at once and the note is saved, the current one by its metadata save.
    enum class PaneMetaChange { pin, hidden, tags, kind, lock };
    void followPaneMeta(std::shared_ptr<NoteEntry> note, PaneMetaChange change);
    // A kind chosen in a pane: followed, and the kind's style offered unless the kind picker
    // made the change.
    void followPaneKind(std::shared_ptr<NoteEntry> note, NoteKind kind);
    // A pane set or cleared its note's own style: its paper becomes the note's hint (none
    // without one) and the list's row is drawn again.
    void savePaperHint(std::shared_ptr<NoteEntry> note);
    // A note's own style as its stored document holds it (read when an editor loads it): its
    // paper colour becomes the note's hint when it differs (the list's row paints the hint).
    void restorePaperHint(std::shared_ptr<NoteEntry> note);

    // ---- Moving and copying notes into another vault ----
    // The note menu's "Move/Copy to Another Vault": the target picked from the recent vaults or
    // browsed for and its password checked; the note's pending edits written first (a failed
    // write stops it), then the note (with its note password and hint) written into the target
    // as a new note. Moving puts the source in the trash and closes its tab.
    QCoro::Task<void> moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode);
    // The same for several notes, one after another; failures are counted and reported.
    QCoro::Task<void> batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode);

private:
    // Switches to the note; false when another note stayed current.
    QCoro::Task<bool> switchToNoteFor(std::shared_ptr<NoteEntry> note);
    QCoro::Task<void> saveBeforeWindow(std::shared_ptr<NoteEntry> note);
    // fromWindow: written by another window of the app; else by another writer (the
    // organizer, an AI action, the agent API, a sync) while the note held an unsaved edit.
    void showReloadPrompt(const std::shared_ptr<NoteEntry>& note, bool fromWindow = true);
    QCoro::Task<void> returnNoteFromWindow(QString noteId, qint64 fromWindow);
    std::optional<QPoint> mainWindowPosition() const;
    std::optional<QRect> availableScreenArea() const;

    // The host's, under the names the actions use.
    std::shared_ptr<NoteEntry> currentEntry() const;
    EditorPane* pane() const;
    EditorPane* paneOfNote(const NoteEntry& note) const;
    int tabOfNote(const NoteEntry& note) const;
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const;
    void showSnack(const QString& text, int ms = 0);
    QCoro::Task<void> rescan();
    QCoro::Task<void> openNote(QString noteId);
    void rebuild();

    NotesApp& app_;
    QWidget& page_;
    Host& host_;
    // Their own jobs, reached through the forwarders above: the pane's metadata and the kind
    // picker (note_pane_meta.cpp), the transfer between vaults (note_transfer.cpp).
    std::unique_ptr<NoteMetaFollower> meta_;
    std::unique_ptr<NoteTransfer> transfer_;
    UrlOpener attachmentOpener_ = openUrlInSystem;
    // The window's exports, made at the first: the PDF engine chosen in the panel stays for the
    // window's next export.
    std::shared_ptr<ExportService> exportService_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
