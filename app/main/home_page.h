#pragma once

// The main window's page. It chooses one screen, in this order: the launch's unlock screen
// while the start vault waits for its password; the launch splash while the launch runs with
// no vault; the switching splash while a vault opens; the vault gate while no vault is open;
// else the notes of the open vault (list and one editor pane). It holds the window's vault
// (main/window_vault: the session, its opening, lock and quit), the note list, the pane and
// its 8 s autosave, and the status line.

#include "platform/platform_utils.h"
#include "core/sync/sync_controller.h"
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

class CompactKeyboardBar;
class CompactLayout;
class EditorArea;
class EncryptedRepo;
class EditorPane;
class PaneHost;
class HomeKeys;
class SearchBar;
class SearchFocusSwitch;
class SnackBar;
class BackupScheduler;
class HomePageCommands;
class NoteListModel;
class NoteListPanel;
struct NoteEntry;
struct NoteMenuCallbacks;
enum class NoteKind;
struct WindowMessage;
class ActivityBar;
class JumpToLibraryBanner;
class MobileBottomBar;
class MobileMorePanel;
class SignalsBar;
namespace sidebar {
class FocusStack;
class SidebarCollapseStrip;
class WelcomePanel;
}
namespace explorer {
struct ChromeCounts;
class NoteListEngine;
enum class ActivityItem;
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
class WindowVault;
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
    // The window's vault: its session, opening, switching, locking, recovery and the quit.
    WindowVault& windowVault() const { return *windowVault_; }
    QPushButton* vaultSwitcherButton() const { return vaultName_; }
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
    // The quick reminder dialog (Ctrl+Shift+R, the calendar's day): a confirmed reminder goes
    // into the vault's reminder store and the list shows it; a failure is told in the snack bar.
    QCoro::Task<void> showQuickReminderDialog(std::optional<QDateTime> initial = std::nullopt);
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
    // Writes the metadata of every open note that its index record does not hold yet.
    QCoro::Task<void> saveOpenMetadata();

    Screen screen() const;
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

    // ---- The shell ----
    // The sidebar hidden or shown (remembered in the navigation preferences).
    void setSidebarCollapsed(bool collapsed);
    bool sidebarCollapsed() const;
    // Focus mode hides the sidebar and gives it back as it was when it ends.
    void toggleFocusMode();
    bool focusMode() const { return focusMode_; }
    // Ctrl+P: the library's list with the sidebar shown and the cursor in its search field.
    void openSearch();
    // Ctrl+F outside the editor: the search field, the sidebar left as it is.
    void focusSearch();
    // The filter sub-view opened, or closed when it shows.
    void toggleFilterPanel();
    // ---- The chrome ----
    ActivityBar* activityBar() const;
    SignalsBar* signalsBar() const;
    sidebar::FocusStack* focusStack() const;
    MobileBottomBar* bottomBar() const;
    MobileMorePanel* morePanel() const;
    JumpToLibraryBanner* jumpBanner() const;
    // The greeting card in the focus stack's slot while shown (null otherwise), and the strip
    // at the editor area's left edge that shows or hides the sidebar in the wide layout.
    sidebar::WelcomePanel* welcomePanel() const;
    sidebar::SidebarCollapseStrip* collapseStrip() const;
    // The narrow layout's formatting row on the on-screen keyboard (null until first shown);
    // the keyboard's height follows the input method, and tests set it.
    CompactKeyboardBar* keyboardBar() const;
    // The stack that slides the narrow layout's list pane and editor panel.
    CompactLayout* compactLayout() const;
    // The toolbox of the current note's pane, from the navigation (the more panel, the right
    // edge's flick): the list pane goes first in the narrow layout.
    void toggleToolboxFromNav();
    void setKeyboardInset(int inset);
    int keyboardInset() const { return keyboardInset_; }
    // The welcome panel: hidden at once (its collapse button), or shown with its 300 s timer.
    void collapseWelcomePanel();
    void showWelcomePanel();
    // The minute's look at the date: a new day shows the welcome panel once.
    void checkWelcomeDay();
    // A tap on an activity: the wide bar's rules, or the narrow bar's while the page is narrow.
    void tapActivity(explorer::ActivityItem item);
    // The library's titles list with the sidebar shown (the search banner's tap).
    void jumpToLibraryTitlesList();
    // The note graph; without a vault a hint says to open one first.
    QCoro::Task<void> openGraphView();
    // The graph's open-note callback: a note no longer in the list opens nothing and an info
    // signal says so (rather than opening another note in its place).
    QCoro::Task<void> openNoteFromGraph(QString noteId);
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
    // The sidebar's width range while it is dragged.
    static constexpr int kSidebarMinWidth = 240;
    static constexpr int kSidebarMaxWidth = 800;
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

    // ---- AI ----
    // The chat provider from the settings (OpenAI-compatible; none while AI is off or when the
    // settings cannot make one, which is logged). At launch and after the AI settings change.
    void initAiService();

    // ---- Sync ----
    // The window's sync controller, made by the installed engine on first use (none without one:
    // nothing syncs). It serves every vault this window opens.
    SyncController* syncController() const { return sync_.get(); }
    // After every vault open and every change of the sync settings; false when the engine
    // failed to (re)start (logged).
    QCoro::Task<bool> configureSyncForCurrentVault();
    // "Rebuild Sync State": asks first, waits for a running round (10 s at most), stops the
    // vault's sync work, clears the rebuildable sync state under the vault's sync lock, starts
    // sync again and reports. Stops quietly when the vault changes during a wait; a failing
    // reset reaches the caller with the lock released.
    QCoro::Task<void> resetSyncStateForCurrentVault();
    bool hasConflict(const QString& filePath) const;
    std::optional<QDateTime> lastSyncTime() const;
    std::optional<QString> syncStatusString() const;

    // ---- Daily backup ----
    // The open vault's daily backup scheduler from the settings (backupDir, or the default
    // folder; keep days, count and ZIP level; retries), replacing the one before; started at
    // autoBackupHour:autoBackupMinute when autoBackupEnabled, with one backup 10 s after a
    // vault opens. Without an open vault there is none.
    void restartBackupScheduler(bool firstRunSoon = false);
    void stopBackupScheduler();
    BackupScheduler* backupScheduler() const { return backupScheduler_.get(); }
    static constexpr qint64 kFirstBackupDelayMs = 10000;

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
    void applySidebarState();
    // The activity bar and the chrome around the list (home_page_chrome.cpp).
    void buildChrome();
    void refreshChrome();
    // The counts of the focus stack and the signals bar, after each list change.
    void refreshChromeCounts();
    void buildFocusStack();
    void buildSignalsBar();
    void buildMobileBars();
    void buildWelcomeAndStrip();
    void refreshWelcomePanel(const explorer::ChromeCounts& counts, bool slotShown);
    // The collapse strip's tap: the sidebar flips, and showing it ends focus mode.
    void tapCollapseStrip();
    // Narrow: one pane at a time (the list, the more panel or the editor) over the bottom bar;
    // wide: the activity bar, the sidebar as it is and the editor.
    void applyLayoutPanes();
    // After the navigation state moved: the sidebar, the filter view and the bars follow.
    void applyNavigation(bool save);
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
    void ensureSyncController();
    QCoro::Task<void> afterSyncRound();
    // A "mk.json" rotated on another device: the password asked and proven before it is taken.
    QCoro::Task<bool> adoptRemoteMkJson(QString text);
    std::unique_ptr<SyncController> sync_;
    std::unique_ptr<BackupScheduler> backupScheduler_;
    QString backupSettingsKey_;  // the settings the scheduler was built from
    QString backupSettingsKey() const;
    Timer firstBackup_;
    QByteArray aiConfig_;  // hash of the settings the chat provider was made from
    QSet<QString> conflictPaths_;
    int autoMergedCount_ = 0;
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
    // The page's side of the window's vault and of the vault centre (home_page.cpp).
    class VaultHost;
    class CentreHost;
    std::unique_ptr<CentreHost> centreHost_;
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
    // Children of the list, which goes before the page's other children.
    QPointer<ActivityBar> activityBar_;
    QPointer<SignalsBar> signalsBar_;
    QPointer<sidebar::FocusStack> focusStack_;
    QPointer<MobileBottomBar> bottomBar_;
    QPointer<JumpToLibraryBanner> jumpBanner_;
    QPointer<MobileMorePanel> morePanel_;
    QPointer<sidebar::WelcomePanel> welcomePanel_;
    QPointer<CompactKeyboardBar> keyboardBar_;
    QPointer<CompactLayout> compactLayout_;
    int keyboardInset_ = 0;
    void refreshCompactBottomBar();
    QPointer<sidebar::SidebarCollapseStrip> collapseStrip_;
    // The welcome panel's timers are never cancelled on the clock, only outdated (a test's
    // clock may go before the page): a newer showing or the collapse moves the generation on.
    quint64 welcomeGeneration_ = 0;
    void scheduleWelcomeDayCheck();
    QCoro::Task<void> refreshOtherVaults();
    bool focusMode_ = false;
    bool collapsedBeforeFocus_ = false;

    std::unique_ptr<VaultHost> vaultHost_;
    std::unique_ptr<WindowVault> windowVault_;
    Timer autosave_;
    int autosaveTicks_ = 0;
    Timer statusClear_;
    int signalListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
