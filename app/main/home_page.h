#pragma once

// The main window's page. Its screens (main/home_screens) show one of: the unlock screen, the
// launch splash, the switching splash, the vault gate, or the notes of the open vault, which
// the page builds (the top row, main/home_top_row; the list and the editor area). It holds the
// window's vault (main/window_vault: the session, its opening, lock and quit), the window's notes
// (main/window_notes: new notes, opening, the tabs' keys, the list's scan, the autosave), the
// settings notice (main/settings_damage), the note list, the pane and the status line.

#include "main/home_screens.h"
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

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;

namespace skerrow {

class SettingsOwner;

class AgentApiStep;
class AiStep;
class BackupStep;
class HomeNavigation;
class AgendaActions;
class FloatingReminders;
class ReminderStep;
class SyncStep;
class EditorArea;
class EditorPane;
class PaneHost;
class HomeKeys;
class ModalOverlay;
class SearchBar;
class SearchFocusSwitch;
class SnackBar;
class HomePageCommands;
class HomeTopRow;
class NoteListModel;
class NoteListPanel;
struct NoteEntry;
namespace explorer {
class NoteListEngine;
}
namespace tabs {
class MetaSaveController;
class StyleHintsStore;
}
class NoteActions;
class NotesApp;
class SettingsDamage;
class SettingsDamageNotice;
class UnlockScreen;
class VaultGate;
class VaultOpening;
class VaultServices;
class VaultCentreHost;
class VaultSession;
class WindowNotes;
class WindowVault;
enum class VaultTransferMode;

class SKERROW_APP_API HomePage : public QWidget {
    Q_OBJECT
public:
    using Screen = HomeScreens::Screen;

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
    // The window's notes: new notes, opening notes, the tabs' keys, the list's scan and the
    // writes of what is open.
    WindowNotes& windowNotes() const { return *notes_; }

    Screen screen() const;
    UnlockScreen* unlockScreen() const;
    VaultGate* gate() const;
    // Above every screen while a damaged settings file's notice waits for the user.
    SettingsDamageNotice* settingsDamageNotice() const { return damageNotice_; }
    // What the notice tells and offers, and its acknowledgement.
    SettingsDamage& settingsDamage() const { return *damage_; }
    // The pane of the current note (the active tab's), when one is live.
    EditorPane* pane() const;
    // The note shown: the active tab's, or the single pane's.
    std::shared_ptr<NoteEntry> currentEntry() const;
    EditorArea* editorArea() const { return notesScreen().editorArea_; }
    // The vault centre (security, data, repair, sync, trash) and the imports it offers.
    VaultCentreHost& vaultCentre() const { return *vaultCentre_; }
    QCoro::Task<void> openVaultCentre(QString section = {});
    // The settings centre (Ctrl+, and the settings buttons; "backup" from the backup entries).
    SettingsOwner& settingsOwner() const { return *settingsOwner_; }
    void openSettings(std::optional<QString> section = std::nullopt);
    QPushButton* vaultCentreButton() const;

    // ---- Navigation ----
    // The sidebar, focus mode, the search's entry points, the activity bar and the chrome, the
    // narrow layout and the welcome panel.
    HomeNavigation& navigation() const { return *notesScreen().navigation_; }
    // A short message at the bottom of the page (1500 ms unless told).
    void showSnack(const QString& text, int ms = 0);
    // The same on the warning (orange) background.
    void showSnack(const QString& text, int ms, bool warning);
    SnackBar* snackBar() const { return notesScreen().snack_; }
    SearchBar* searchBar() const { return notesScreen().searchBar_; }
    SearchFocusSwitch* searchSwitch() const { return notesScreen().searchSwitch_; }
    // The search weights and highlight colour dialog (the search field's tune action, the
    // quick-open command); Save hands the values to the root state.
    ModalOverlay* openSearchHighlight();
    QAction* searchTuneAction() const { return notesScreen().searchTune_; }
    HomeKeys* keys() const { return keys_; }
    // The current note's metadata save (Ctrl+S, the 8 s tick).
    tabs::MetaSaveController& metaSave() const { return *notesScreen().meta_; }
    // The open vault's paper colour hints ("style_hints.json"), read when it opens.
    tabs::StyleHintsStore& styleHints() const { return *styleHints_; }
    QSplitter* splitter() const { return notesScreen().split_; }
    QListView* noteList() const;
    NoteListModel* noteModel() const;
    // The sidebar's note list and the engine behind it (notes, query, pins, navigation).
    NoteListPanel* noteListPanel() const { return notesScreen().panel_; }
    explorer::NoteListEngine& noteListEngine() const { return *engine_; }
    QLabel* statusLine() const { return status_; }
    // ---- The window's services of the open vault ----
    // Sync, the daily backup, reminders and the chat provider: each lives as long as the window
    // and runs as a step of every vault's services.
    SyncStep& sync() const { return *sync_; }
    BackupStep& backups() const { return *backups_; }
    ReminderStep& reminders() const { return *reminders_; }
    AiStep& ai() const { return *ai_; }
    AgentApiStep& agentApi() const { return *agentApi_; }

    // "unlock", "splash", "switching", "gate" or "notes".
    static QString screenName(Screen screen);

signals:
    // The screen shown changed.
    void screenShown(HomePage::Screen screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The notes screen (the list, the editor area and their chrome) is built when first asked
    // for: when a vault opens or a caller reaches one of its parts, not before the first paint.
    // Every accessor of those parts builds it; the page's own code checks `main_`.
    HomePage& notesScreen() const;
    void buildNotesScreen();
    void buildMainContent();
    void buildShell();
    void buildKeys();
    // The notes screen's texts and state (rebuild()'s part once the screen exists).
    void rebuildNotesScreen();
    EditorArea* buildEditorArea(QWidget* parent);
    // The owner's callbacks of one editor pane.
    class PaneHome;
    std::unique_ptr<PaneHost> makePaneHost(EditorPane& pane, std::weak_ptr<bool> alive);
    // Opens the note when it is among the listed notes; false when it is not.
    bool openListedNote(const QString& noteId);
    // A pane's toolbox opened or closed: remembered in the navigation preferences.
    void toolboxOpenChanged(EditorPane* from, bool open, int tab);
    void showScreen();
    void showMessage(const QString& text);
    QCoro::Task<void> refreshGate();
    class NavigationHost;
    // Sync, backups, reminders and AI, with what they need of the page.
    void makeVaultServiceSteps();
    std::unique_ptr<NavigationHost> navigationHost_;
    std::unique_ptr<HomeNavigation> navigation_;
    std::unique_ptr<SyncStep> sync_;
    std::unique_ptr<BackupStep> backups_;
    // Before the reminder step, which may still report its list while it goes.
    std::unique_ptr<FloatingReminders> floating_;  // the fired reminders' cards
    std::unique_ptr<ReminderStep> reminders_;
    std::unique_ptr<AgendaActions> agenda_;  // the agenda's rows' operations
    std::unique_ptr<AiStep> ai_;
    std::unique_ptr<AgentApiStep> agentApi_;

    NotesApp& app_;
    // What the note actions ask of the page (home_page.cpp), made before them.
    class NoteActionsHost;
    std::unique_ptr<NoteActionsHost> noteActionsHost_;
    std::unique_ptr<NoteActions> noteActions_;
    // The window's notes and the settings notice, with what they ask of the page.
    class NotesHost;
    class DamageHost;
    std::unique_ptr<NotesHost> notesHost_;
    std::unique_ptr<WindowNotes> notes_;
    std::unique_ptr<DamageHost> damageHost_;
    std::unique_ptr<SettingsDamage> damage_;
    std::unique_ptr<HomeScreens> screens_;
    QWidget* main_ = nullptr;
    std::unique_ptr<HomeTopRow> topRow_;
    // The page's side of the window's vault and of the vault centre (home_page.cpp).
    class VaultHost;
    class CentreHost;
    std::unique_ptr<CentreHost> centreHost_;
    std::unique_ptr<VaultCentreHost> vaultCentre_;
    std::unique_ptr<SettingsOwner> settingsOwner_;
    QSplitter* split_ = nullptr;
    std::unique_ptr<explorer::NoteListEngine> engine_;
    NoteListPanel* panel_ = nullptr;
    EditorArea* editorArea_ = nullptr;
    QLabel* status_;
    SettingsDamageNotice* damageNotice_ = nullptr;
    HomePageCommands* commands_;
    HomeKeys* keys_ = nullptr;
    tabs::MetaSaveController* meta_ = nullptr;
    std::unique_ptr<tabs::StyleHintsStore> styleHints_;
    SnackBar* snack_ = nullptr;
    SearchBar* searchBar_ = nullptr;
    SearchFocusSwitch* searchSwitch_ = nullptr;
    QAction* searchTune_ = nullptr;

    std::unique_ptr<VaultHost> vaultHost_;
    std::unique_ptr<WindowVault> windowVault_;
    int signalListener_ = 0;
    void beginDerivedIndexAfter(QObject* watched);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
