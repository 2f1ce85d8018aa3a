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
class NoteActions;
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
    // The note menu's actions, the pane metadata, the kind picker and the transfer of notes.
    NoteActions& noteActions() const { return *noteActions_; }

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
    // The current note's title in the list becomes a rename field (F2).
    void renameCurrentInList();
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

    void buildMainContent();
    void installNewNoteMenu();
    void reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error);
    // The new note's title takes the keyboard once its pane shows the note.
    void focusNewNoteTitle(const QString& noteId);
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

    NotesApp& app_;
    // What the note actions ask of the page (home_page.cpp), made before them.
    class NoteActionsHost;
    std::unique_ptr<NoteActionsHost> noteActionsHost_;
    std::unique_ptr<NoteActions> noteActions_;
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
