#pragma once

// The main window's page. It chooses one screen, in this order: the launch's unlock screen
// while the start vault waits for its password; the launch splash while the launch runs with
// no vault; the switching splash while a vault opens; the vault gate while no vault is open;
// else the notes of the open vault (list and one editor pane). It owns the window's vault
// session (opened and closed as one unit), the note list, the pane and its 8 s autosave, the
// status line, and the quit path.

#include "platform/platform_utils.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "widgets/dialogs/dialog_service.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <QDateTime>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace skerrow {

class AiStep;
class BackupStep;
class HomeNavigation;
class ReminderStep;
class SyncStep;
class EditorArea;
class EncryptedRepo;
class EditorPane;
class PaneHost;
class HomeKeys;
class SearchBar;
class SearchFocusSwitch;
class SnackBar;
class HomePageCommands;
class NoteListModel;
class NoteListPanel;
struct NoteEntry;
struct NoteMenuCallbacks;
enum class NoteKind;
struct WindowMessage;
namespace explorer {
class NoteListEngine;
}
namespace tabs {
class MetaSaveController;
class StyleHintsStore;
}
class NotesApp;
class SettingsDamageNotice;
class SplashScreen;
class UnlockScreen;
class VaultGate;
class VaultOpening;
class VaultServices;
class VaultCentreHost;
class VaultSession;
enum class VaultTransferMode;

class SKERROW_APP_API HomePage : public QWidget {
    Q_OBJECT
public:
    enum class Screen { unlock, splash, switching, gate, notes };

    HomePage(NotesApp& app, QWidget* parent = nullptr);
    ~HomePage() override;
    // Texts and state from the current localisation and values.
    void rebuild();
    HomePageCommands& commands() const { return *commands_; }

    // The launch: restores nothing it need not, then opens the last used vault when allowed
    // and its folder exists (through the unlock screen), else ends on the vault gate.
    QCoro::Task<void> bootstrapOnLaunch();
    // Opens the folder as the vault of this window; the open vault stays when it fails. The
    // prompts name the vault displayName (a new vault's typed name), else its label or folder.
    // silent: no "Opened vault"; tellRefusedPassword false: a refused or cancelled password is
    // left to the caller to tell (a switch says it in its own words).
    QCoro::Task<bool> openVault(QString path, bool silent = false, QString displayName = {}, bool tellRefusedPassword = true);
    // A vault of the recent list opened from the switcher: while another vault is open it is a
    // switch, told as the switch tells it.
    QCoro::Task<bool> openListedVault(QString path);
    // Asks for a name and folder, creates the folder and opens it as a new vault.
    QCoro::Task<void> createVaultFromGate();
    QCoro::Task<void> openFolderFromGate();

    // ---- Other vaults ----
    // The vault switcher: the open vault (rename, its folder), the other existing recent vaults
    // (open, fingerprint unlock, rename, folder, remove from the list), Open Other and New Vault.
    QCoro::Task<void> showVaultSwitcher();
    // Open Other (a folder picked, its password asked and checked before the switching splash
    // shows) or, with newVault, the new-vault flow. Ignored while another switch or opening runs.
    QCoro::Task<void> switchOrCreateVault(bool newVault = false);
    // Opens a listed vault (its password asked by the opening).
    QCoro::Task<bool> explorerUnlockVault(QString path);
    // The system's presence check first, then the password remembered for this vault's
    // fingerprint is handed to the opening.
    QCoro::Task<bool> explorerUnlockVaultWithBiometric(QString path);
    // Asks for a new display name and stores it (sanitised) with the time of the change.
    QCoro::Task<void> promptRenameVaultLabel(QString path);
    QPushButton* vaultSwitcherButton() const { return vaultName_; }
    // The open vault's password changed: the current one checked, the new one typed twice with
    // its hint, then the store's journalled change; the remembered password follows and the
    // one kept for sync is forgotten.
    QCoro::Task<void> changeVaultPassword();
    // A new recovery key for the open vault, shown once, after its password was checked.
    QCoro::Task<void> setupRecoveryKey();
    // The password the user typed for a vault being opened, kept for one hand-over within 300 s
    // and matched by the vault's canonical path; taking it forgets it.
    std::optional<QString> takeSessionPasswordFor(const QString& vaultPath);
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
    // A note's own style as its stored document holds it (read when an editor loads it): its
    // paper colour becomes the note's hint when it differs (the list's row paints the hint).
    void restorePaperHint(std::shared_ptr<NoteEntry> note);
    // The note's attachment a link names ("att://", "attachment://", "att:") opened with the
    // system's program through a private decrypted copy; "Open failed: ..." when it cannot be.
    QCoro::Task<void> openAttachmentLink(QString noteId, QString link);
    QCoro::Task<void> openNote(QString noteId);
    // A wiki link's target ("Title", "Title#block", "Title|shown"): the note of that title or
    // alias (else of that id, among the notes listed) opens and scrolls to the block; the
    // current note without a block is only said so; for a name no note has, creating one is
    // offered.
    QCoro::Task<void> openLinkedNote(QString target);
    // A note of that title (kind note, tagged "Wikilink" / "双链") made and opened.
    QCoro::Task<void> createAndSwitchTo(QString title);
    // Content (Markdown) appended as blocks to the end of a note picked from the list ("Select
    // Note"); an open editor of that note writes its edits first and shows the result after.
    // "Appended to note" or "Append failed: ..." in the snack bar; a cancelled pick does nothing.
    QCoro::Task<void> appendContentToNote(QString content);
    // After a rename: the old title stays an alias, and the links of the notes linking to it
    // (their stored documents, the text of unencrypted ones) name the new title; the status
    // says how many notes changed.
    QCoro::Task<void> keepLinksAfterRename(std::shared_ptr<NoteEntry> note, QString oldTitle, QString newTitle,
                                           QSet<QString> rewrittenInEditors = {});
    // Saves the pane's note now.
    void save();
    // The quit path: confirmation, final flush (bounded; the window asks when it runs out).
    QCoro::Task<bool> quit();
    // Writes the metadata of every open note that its index record does not hold yet.
    QCoro::Task<void> saveOpenMetadata();

    Screen screen() const;
    bool bootstrapping() const { return bootstrapping_; }
    std::optional<QString> vaultDir() const { return vaultDir_; }
    std::shared_ptr<VaultSession> session() const { return session_; }
    UnlockScreen* unlockScreen() const;
    VaultGate* gate() const { return gate_; }
    // Above every screen while a damaged settings file's notice waits for the user.
    SettingsDamageNotice* settingsDamageNotice() const { return damageNotice_; }
    // The pane of the current note (the active tab's), when one is live.
    EditorPane* pane() const;
    // The note shown: the active tab's, or the single pane's.
    std::shared_ptr<NoteEntry> currentEntry() const;
    EditorArea* editorArea() const { return editorArea_; }
    // Tabs: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+W.
    void nextTab();
    void previousTab();
    void closeActiveTab();
    // A more-menu entry of the tab strip that the page answers.
    void runMoreAction(const QString& id);
    // The vault centre (security, data, repair, sync, trash) and the imports it offers.
    VaultCentreHost& vaultCentre() const { return *vaultCentre_; }
    QCoro::Task<void> openVaultCentre(QString section = {});
    QPushButton* vaultCentreButton() const { return vaultCentreButton_; }

    // ---- Note actions ----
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
    // The note as Markdown in the Downloads folder under a free name (the export panel's
    // other formats come with the export pipeline).
    QCoro::Task<void> exportNoteAsMarkdown(std::shared_ptr<NoteEntry> note);
    // Import Documents: files chosen in a file dialog become notes; a summary counts the
    // imported and the failed files.
    QCoro::Task<void> pickAndImportFiles();
    // The menu's export of a multi-selection: each note as Markdown into Downloads.
    QCoro::Task<void> exportNotesAsMarkdown(std::vector<std::shared_ptr<NoteEntry>> notes);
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
    // The menu's notification-bar pin; where the system offers none the user is told so.
    QCoro::Task<void> toggleStatusBarPin(std::shared_ptr<NoteEntry> note);
    // A sub-window's "open_link": an attachment link opens the attachment of the caller's note
    // (the current note when the caller shows none), a web link goes to the system, anything
    // else is a wiki link.
    QCoro::Task<void> openLinkForWindow(QString url, qint64 callerWindow);
    // A sub-window's message on the window bus (the main window's own are ignored): saving
    // signals, "note_updated" (an offer to reload the open note) and "open_note" (the note
    // back here, its window closed).
    void onWindowMessage(const WindowMessage& message);
    // The open note read again from the vault, its editor too.
    QCoro::Task<void> reloadNote(QString noteId);

    // ---- Navigation ----
    // The sidebar, focus mode, the search's entry points, the activity bar and the chrome, the
    // narrow layout and the welcome panel.
    HomeNavigation& navigation() const { return *navigation_; }
    // The current note's wiki link on the clipboard.
    void copyCurrentLink();
    // A short message at the bottom of the page (1500 ms unless told).
    void showSnack(const QString& text, int ms = 0);
    // The same on the warning (orange) background.
    void showSnack(const QString& text, int ms, bool warning);
    SnackBar* snackBar() const { return snack_; }
    SearchBar* searchBar() const { return searchBar_; }
    SearchFocusSwitch* searchSwitch() const { return searchSwitch_; }
    HomeKeys* keys() const { return keys_; }
    // The current note's metadata save (Ctrl+S, the 8 s tick).
    tabs::MetaSaveController& metaSave() const { return *meta_; }
    // The open vault's paper colour hints ("style_hints.json"), read when it opens.
    tabs::StyleHintsStore& styleHints() const { return *styleHints_; }
    QPushButton* sidebarButton() const { return sidebarButton_; }
    QSplitter* splitter() const { return split_; }
    QListView* noteList() const { return list_; }
    NoteListModel* noteModel() const { return model_; }
    // The sidebar's note list and the engine behind it (notes, query, pins, navigation).
    NoteListPanel* noteListPanel() const { return panel_; }
    explorer::NoteListEngine& noteListEngine() const { return *engine_; }
    QLabel* statusLine() const { return status_; }
    // Reloads the list from the vault's index.
    QCoro::Task<void> rescan();
    // A note's tags into its index record (updated time kept), then a rescan.
    QCoro::Task<void> writeNoteTags(QString noteId, QStringList tags);
    // The current note's title in the list becomes a rename field (F2).
    void renameCurrentInList();
    // ---- Moving and copying notes into another vault ----
    // The note menu's "Move/Copy to Another Vault": the target picked from the recent vaults or
    // browsed for and its password checked; the note's pending edits written first (a failed
    // write stops it), then the note (with its note password and hint) written into the target
    // as a new note. Moving puts the source in the trash and closes its tab.
    QCoro::Task<void> moveOrCopyToVault(std::shared_ptr<NoteEntry> note, VaultTransferMode mode);
    // The same for several notes, one after another; failures are counted and reported.
    QCoro::Task<void> batchMoveOrCopyToVault(std::vector<std::shared_ptr<NoteEntry>> notes, VaultTransferMode mode);

    // ---- The window's services of the open vault ----
    // Sync, the daily backup, reminders and the chat provider: each lives as long as the window
    // and runs as a step of every vault's services.
    SyncStep& sync() const { return *sync_; }
    BackupStep& backups() const { return *backups_; }
    ReminderStep& reminders() const { return *reminders_; }
    AiStep& ai() const { return *ai_; }

    // ---- Auto-lock and note locking ----
    // After autoLockMinutes (read at each 20 s tick) without a pointer press, scroll or key in
    // the window: every pane's write awaited and the panes closed, the vault locked (its
    // decrypted caches emptied, the store's keys forgotten) and the unlock screen shown. The
    // right password brings the list and the tabs back and arms the watchdog again, with the
    // text of any save the lock had to seal back in its note's editor; cancelling closes the
    // vault and ends on the gate, after asking when such text would go with it.
    QCoro::Task<void> autoLock();
    // The same lock at once, asked for by the user (the vault switcher's menu, the palette).
    QCoro::Task<void> lockVaultNow();
    bool locked() const { return locked_; }
    // User activity: restarts the idle count of the auto-lock and of the note-password re-lock.
    void feedActivity();
    static constexpr qint64 kWatchdogTickMs = 20000;
    // Re-locks every note that has its own password: their panes written and closed (their
    // tabs too), the typed note passwords forgotten, their decrypted documents and images
    // dropped, and the other windows told ("lock_all_notes"). Also after npIdleTimeoutMinutes
    // idle while a note password is remembered.
    QCoro::Task<void> lockAllNotes();

    // Told every start and stop step of the vault's session and of the window's own services
    // ("start:store", …, "start:sync", "stop:…"), in order.
    void setStepListener(std::function<void(const QString&)> listener) { stepListener_ = std::move(listener); }

    // Within this time the quit's flush must finish before the window asks (ms).
    static constexpr qint64 kQuitFlushMs = 3000;
    static constexpr qint64 kAutosaveMs = 8000;
    // How many autosave ticks ran (a tick writes whatever is open).
    int autosaveTicks() const { return autosaveTicks_; }
    // "unlock", "splash", "switching", "gate" or "notes".
    static QString screenName(Screen screen);

signals:
    // The screen shown changed.
    void screenShown(HomePage::Screen screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The kind picker's change is under way: the header's style offer stays out of it.
    bool pickingKind_ = false;
public:
    // How an attachment's copy is handed to the system (tests catch it).
    void setAttachmentOpener(UrlOpener opener) { attachmentOpener_ = std::move(opener); }

private:
    UrlOpener attachmentOpener_ = openUrlInSystem;
    friend class VaultCentreHost;
    // The lock that auto-lock and lockVaultNow share.
    QCoro::Task<void> lockVault();
    void buildMainContent();
    void installNoteActions(NoteMenuCallbacks& callbacks);
    void installDropImport();
    void installNewNoteMenu();
    void reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error);
    // The new note's title takes the keyboard once its pane shows the note.
    void focusNewNoteTitle(const QString& noteId);
    bool runNoteMoreAction(const QString& id);
    // Switches to the note; false when another note stayed current.
    QCoro::Task<bool> switchToNoteFor(std::shared_ptr<NoteEntry> note);
    QCoro::Task<void> saveBeforeWindow(std::shared_ptr<NoteEntry> note);
    void showReloadPrompt(const std::shared_ptr<NoteEntry>& note);
    QCoro::Task<void> returnNoteFromWindow(QString noteId, qint64 fromWindow);
    std::optional<QPoint> mainWindowPosition() const;
    std::optional<QRect> availableScreenArea() const;
    void buildShell();
    EditorArea* buildEditorArea(QWidget* parent);
    // The owner's callbacks of one editor pane.
    std::unique_ptr<PaneHost> makePaneHost(EditorPane& pane, std::weak_ptr<bool> alive);
    // What a pane changed of the note it shows (home_page_pane_meta.cpp): the list follows at
    // once and the note is saved, the current one by its metadata save.
    enum class PaneMetaChange { pin, hidden, tags, kind, lock };
    void followPaneMeta(std::shared_ptr<NoteEntry> note, PaneMetaChange change);
    // A pane set or cleared its note's own style: its paper becomes the note's hint (none
    // without one) and the list's row is drawn again.
    void savePaperHint(std::shared_ptr<NoteEntry> note);
    // The tabs of the last session of this vault; false when none came back.
    bool restoreTabs();
    // The entry of a note open in the editor area, if any: its one shared entry.
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const;
    // The live pane and the tab that show the note, by its id.
    EditorPane* paneOfNote(const NoteEntry& note) const;
    int tabOfNote(const NoteEntry& note) const;
    void showScreen();
    void showMessage(const QString& text);
    QWidget* screenWidget() const;
    QCoro::Task<DialogService::UnlockAnswer> askUnlock(DialogService::Unlock request);
    // Hands the open vault over before its session closes: the pane flushed, the window's
    // services stopped, the list emptied.
    QCoro::Task<void> handOverCurrent();
    QCoro::Task<void> startVaultServices(std::shared_ptr<VaultSession> session);
    QCoro::Task<void> resetWithRecoveryKey(QString path, QString name);
    QCoro::Task<void> refreshGate();
    // The notice of a settings file kept aside and not acknowledged yet, with the vault it
    // names (or one found in the default vaults folder) offered.
    void presentSettingsDamage();
    QCoro::Task<void> openFromSettingsDamage(QString path);
    QCoro::Task<void> acknowledgeSettingsDamage();
    // The gate's recent vaults, then those a kept settings copy knew.
    QStringList withRecoveredVaults(QStringList recents) const;
    void cycleLanguage();
    void showAboutLabel();
    void clearClipboardOnExit();
    void startAutoLockWatchdog();
    QCoro::Task<std::optional<QString>> askCurrentVaultPassword(std::shared_ptr<VaultSession> session);
    void watchdogTick();
    void npIdleTick();
    QCoro::Task<void> unlockAfterLock(std::shared_ptr<VaultSession> session);
    // Asked before a locked vault holding the text its failed saves left goes (closed or quit).
    static DialogService::Question keptTextQuestion(int notes, bool quitting);
    void attachList(std::shared_ptr<VaultSession> session);
    struct TransferTarget {
        QString path;
        QString label;
        QString password;
        bool hasMk = true;
        bool keepCreated = true;
        bool browsed = false;
    };
    bool ensureUnlockedOrSnack(const QString& action);
    class NavigationHost;
    // Sync, backups, reminders and AI, with what they need of the page.
    void makeVaultServiceSteps();
    std::unique_ptr<NavigationHost> navigationHost_;
    std::unique_ptr<HomeNavigation> navigation_;
    std::unique_ptr<SyncStep> sync_;
    std::unique_ptr<BackupStep> backups_;
    std::unique_ptr<ReminderStep> reminders_;
    std::unique_ptr<AiStep> ai_;
    QCoro::Task<std::optional<TransferTarget>> pickTransferTarget(VaultTransferMode mode, int count);
    QCoro::Task<void> flushNoteBeforeTransfer(QString noteId);
    // One note into the opened target: its pending edits written, then exported, imported and,
    // for a move, trashed here with its tab closed. False when the page or its vault went.
    QCoro::Task<bool> transferOneNote(std::shared_ptr<VaultSession> session, QString noteId, std::optional<QString> notePassword,
                                      bool keepCreated, std::shared_ptr<EncryptedRepo> targetStore, VaultTransferMode mode);

    NotesApp& app_;
    QStackedWidget* stack_;
    SplashScreen* splash_;
    SplashScreen* switching_;
    VaultGate* gate_;
    QPointer<UnlockScreen> unlock_;
    QWidget* main_;
    QPushButton* vaultName_;
    QPushButton* newNote_;
    QPushButton* saveButton_;
    QPushButton* sidebarButton_;
    QPushButton* themeButton_;
    QPushButton* languageButton_;
    QPushButton* paletteButton_;
    QPushButton* shortcutsButton_;
    QPushButton* tourButton_;
    QPushButton* aboutButton_;
    QPushButton* vaultCentreButton_ = nullptr;
    std::unique_ptr<VaultCentreHost> vaultCentre_;
    QSplitter* split_;
    std::unique_ptr<explorer::NoteListEngine> engine_;
    NoteListPanel* panel_;
    QListView* list_;
    NoteListModel* model_;
    bool restorePending_ = false;           // the first scan of a vault opens a note
    EditorArea* editorArea_ = nullptr;
    QLabel* status_;
    SettingsDamageNotice* damageNotice_ = nullptr;
    QStringList recoveredVaults_;  // vault folders a kept settings copy knew, for the gate
    HomePageCommands* commands_;
    HomeKeys* keys_ = nullptr;
    tabs::MetaSaveController* meta_ = nullptr;
    std::unique_ptr<tabs::StyleHintsStore> styleHints_;
    SnackBar* snack_ = nullptr;
    SearchBar* searchBar_ = nullptr;
    SearchFocusSwitch* searchSwitch_ = nullptr;

    bool bootstrapping_ = true;
    bool switchingVault_ = false;
    QString switchingLabel_;
    std::optional<QString> vaultDir_;
    std::shared_ptr<VaultSession> session_;
    std::shared_ptr<VaultServices> services_;
    std::function<void(const QString&)> stepListener_;
    // What sessions call for each step: the listener as it is then, never after the page went.
    std::function<void(const QString&)> stepForwarder();
    std::unique_ptr<VaultOpening> opening_;
    struct SessionPassword {
        QString password;
        QString canonPath;
        qint64 atMs = 0;
    };
    std::optional<SessionPassword> sessionPassword_;
    Timer sessionPasswordWipe_;
    void handOverPassword(const QString& vaultPath, const QString& password);
    void forgetSessionPassword();
    std::optional<Completion<bool>> openInProgress_;
    bool quitting_ = false;
    bool quitConfirmed_ = false;
    Timer autosave_;
    int autosaveTicks_ = 0;
    Timer autoLockTimer_;
    Timer npIdleTimer_;
    qint64 lastActivityMs_ = 0;
    bool locked_ = false;
    std::optional<Completion<DialogService::UnlockAnswer>> unlockAnswer_;  // the unlock screen's, while it shows
    Timer statusClear_;
    int signalListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
