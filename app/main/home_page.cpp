#include "main/home_page.h"
#include "main/tag_centre_entry.h"

#include "main/settings_owner.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/ai/writing/ai_writing_service.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/secure_temp_manager.h"
#include "export/models/export_run_file.h"
#include "core/sync/sync_controller.h"
#include "core/sync/vault_identity.h"
#include "core/unlock_throttle.h"
#include "core/update/update_service.h"
#include "core/vault_keychain.h"
#include "main/agent_api_step.h"
#include "platform/credential_store.h"
#include "main/ai_step.h"
#include "main/backup_step.h"
#include "main/home_navigation.h"
#include "main/conflict_opener.h"
#include "main/home_page_commands.h"
#include "main/home_top_row.h"
#include "main/home_pane_host.h"
#include "main/note_actions.h"
#include "main/notes_app.h"
#include "main/agenda_actions.h"
#include "main/floating_reminders.h"
#include "main/reminder_step.h"
#include "main/settings_damage.h"
#include "main/sync_step.h"
#include "main/vault_centre_host.h"
#include "main/vault_open_report.h"
#include "main/vault_opening.h"
#include "main/vault_recovery.h"
#include "main/vault_services.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "models/note_model.h"
#include "platform/platform_utils.h"
#include "core/backup/backup_scheduler.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/process/clipboard_guard.h"
#include "services/process/local_auth_service.h"
#include "services/process/signal_service.h"
#include "services/session/note_catalogue.h"
#include "services/reminders/reminder_store.h"
#include "services/session/open_notes.h"
#include "services/session/embedding_index.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "services/tabs/note_flows.h"
#include "services/tabs/tabs_controller.h"
#include "services/vault_transfer.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/home/editor_area.h"
#include "ui/home/focus_regions.h"
#include "ui/home/home_keys.h"
#include "ui/home/search_bar.h"
#include "ui/home/search_focus_switch.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "ui/home/top_bar.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/line_label.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/search_highlight_dialog.h"
#include "widgets/dialogs/semantic_search_settings_dialog.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"
#include "utils/owned_coroutine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QBoxLayout>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

// The list engine's preview of a reference, nothing once the page is gone.
QCoro::Task<std::optional<QString>> previewReference(explorer::NoteListEngine* engine, std::weak_ptr<bool> alive,
                                                     QString reference) {
    if (alive.expired()) co_return std::nullopt;
    co_return co_await engine->previewReference(std::move(reference));
}

const QString kTag = QStringLiteral("HomePage");

QString signalText(const SignalState& s) {
    if (s.message && !s.message->isEmpty()) return *s.message;
    switch (s.type) {
    case SignalType::saving:
        return localized(QStringLiteral("Saving…"), QStringLiteral("正在保存…"));
    case SignalType::saved:
        return localized(QStringLiteral("Saved"), QStringLiteral("已保存"));
    case SignalType::error:
        return localized(QStringLiteral("Error"), QStringLiteral("错误"));
    default:
        return {};
    }
}

// The tallest Han faces' lines (Noto Sans CJK, Source Han Sans): 1.16 em above the baseline and
// 0.288 em below it.
constexpr qreal kHanAscentEm = 1.16;
constexpr qreal kHanDescentEm = 0.288;

// The status line's row fits a line of either script (a Han note title in an English notice).
// Where the line's font reads Latin text in a face of its own and Han text in a later family, the
// row is kept as high as the tallest Han faces' lines at the font's size: a mixed sample would
// look for the face among the desktop's fallbacks and shape with it, and opening the family's
// face for its metrics cost the first paint a millisecond on the UI thread. A line of both
// scripts is as high as the larger ascent and the larger descent.
int statusRowHeight(QLabel& line) {
    const QFont font = line.font();
    const QStringList families = font.families();
    const auto hasHan = [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
    };
    const auto han = std::find_if(families.begin(), families.end(), hasHan);
    const bool ownHanFace = !families.isEmpty() && han != families.begin() && han != families.end();
    line.setText(ownHanFace ? QStringLiteral("Saved") : QString::fromUtf8("Saved 已保存"));
    int height = line.sizeHint().height();
    line.clear();
    if (ownHanFace) {
        // The Latin face's engine is open already (the sample above): its size is the font's.
        const QFontMetricsF latin(font);
        const qreal pixels = QRawFont::fromFont(font).pixelSize();
        // Rounded up as a laid out line is.
        height += int(std::ceil(std::max(latin.ascent(), kHanAscentEm * pixels) + std::max(latin.descent(), kHanDescentEm * pixels)) -
                      std::ceil(latin.ascent() + latin.descent()));
    }
    return height;
}

bool isQuitKey(const QKeyEvent& key) { return keyMatches(QStringLiteral("app.quit"), key); }

}  // namespace

// What the note actions ask of the page: its state as it is at each call.
class HomePage::NoteActionsHost final : public NoteActions::Host {
public:
    explicit NoteActionsHost(HomePage& page) : page_(page) {}
    std::shared_ptr<VaultSession> session() const override { return page_.windowVault_->session(); }
    std::optional<QString> vaultDir() const override { return page_.windowVault_->vaultDir(); }
    bool ensureUnlockedOrSnack(const QString& action) override { return page_.notes_->ensureUnlockedOrSnack(action); }
    std::shared_ptr<NoteEntry> currentEntry() const override { return page_.currentEntry(); }
    EditorPane* pane() const override { return page_.pane(); }
    EditorPane* paneOfNote(const NoteEntry& note) const override { return page_.notes_->paneOfNote(note); }
    int tabOfNote(const NoteEntry& note) const override { return page_.notes_->tabOfNote(note); }
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const override { return page_.notes_->openEntry(noteId); }
    EditorArea& editorArea() const override { return *page_.editorArea(); }
    explorer::NoteListEngine& listEngine() const override { return *page_.engine_; }
    NoteListPanel* noteListPanel() const override { return page_.noteListPanel(); }
    tabs::MetaSaveController& metaSave() const override { return page_.metaSave(); }
    tabs::StyleHintsStore& styleHints() const override { return *page_.styleHints_; }
    SnackBar* snackBar() const override { return page_.snackBar(); }
    void showSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    QCoro::Task<void> rescan() override { co_await page_.notes_->rescan(); }
    QCoro::Task<void> openNote(QString noteId) override { co_await page_.notes_->openNote(std::move(noteId)); }
    QCoro::Task<void> openLinkedNote(QString target) override { co_await page_.notes_->openLinkedNote(std::move(target)); }
    QCoro::Task<void> importDocuments() override { co_await page_.vaultCentre_->importDocuments(); }
    void rebuild() override { page_.rebuild(); }

private:
    HomePage& page_;
};

// What the window's notes ask of the page: its parts as they are at each call.
class HomePage::NotesHost final : public WindowNotes::Host {
public:
    explicit NotesHost(HomePage& page) : page_(page) {}
    std::shared_ptr<VaultSession> session() const override { return page_.windowVault_->session(); }
    bool vaultLocked() const override { return page_.windowVault_->locked(); }
    EditorArea& editorArea() const override { return *page_.editorArea(); }
    explorer::NoteListEngine& listEngine() const override { return *page_.engine_; }
    NoteListPanel& noteListPanel() const override { return *page_.noteListPanel(); }
    tabs::MetaSaveController& metaSave() const override { return page_.metaSave(); }
    tabs::StyleHintsStore& styleHints() const override { return *page_.styleHints_; }
    void showSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    void showSnackWithAction(const QString& text, int ms, const QString& action, std::function<void()> run) override {
        if (SnackBar* snack = page_.snackBar()) snack->post(text, ms, action, std::move(run));
    }
    bool runNoteMoreAction(const QString& id) override { return page_.noteActions_->runNoteMoreAction(id); }
    QCoro::Task<void> importDocuments() override { co_await page_.vaultCentre_->importDocuments(); }
    void rebuild() override { page_.rebuild(); }

private:
    HomePage& page_;
};

// What the settings notice asks of the page.
class HomePage::DamageHost final : public SettingsDamage::Host {
public:
    explicit DamageHost(HomePage& page) : page_(page) {}
    SettingsDamageNotice& notice() const override { return *page_.damageNotice_; }
    VaultGate& gate() const override { return *page_.gate(); }
    bool gateShown() const override { return page_.screen() == Screen::gate; }
    QCoro::Task<bool> openVault(QString path) override { return page_.windowVault_->openVault(std::move(path)); }

private:
    HomePage& page_;
};

// The page's side of the window's vault: its screens, the list, the panes and the window.
class HomePage::VaultHost final : public WindowVault::Host {
public:
    explicit VaultHost(HomePage& page) : page_(page) {}

    QWidget* dialogParent() override { return &page_; }
    void showScreen() override { page_.showScreen(); }
    void rebuild() override { page_.rebuild(); }
    void showSnack(const QString& text, int ms, bool warning) override { page_.showSnack(text, ms, warning); }
    QCoro::Task<void> refreshGate() override { return page_.refreshGate(); }

    void presentUnlockScreen(DialogService::Unlock request, std::optional<int> keptUnsaved,
                             Completion<DialogService::UnlockAnswer> answer) override {
        page_.screens_->presentUnlock(std::move(request), keptUnsaved, std::move(answer));
    }
    void dismissUnlockScreen() override { page_.screens_->dismissUnlock(); }
    bool unlockScreenShown() const override { return page_.screens_->unlockScreen() != nullptr; }

    void attachList(std::shared_ptr<VaultSession> session) override { page_.notes_->attachList(std::move(session)); }
    void detachList() override { page_.notes_->detachList(); }
    QCoro::Task<void> rescan() override { return page_.notes_->rescan(); }
    QCoro::Task<void> openNote(QString noteId) override { return page_.notes_->openNote(std::move(noteId)); }
    EditorArea& editorArea() override { return *page_.editorArea(); }
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const override { return page_.notes_->openEntry(noteId); }
    std::shared_ptr<NoteEntry> currentEntry() const override { return page_.currentEntry(); }
    QCoro::Task<void> saveOpenMetadata() override { return page_.notes_->saveOpenMetadata(); }

    void addServiceHooks(VaultServices::Hooks& hooks, const std::shared_ptr<VaultSession>&) override {
        HomePage* page = &page_;
        const std::weak_ptr<bool> alive = page_.alive_;
        hooks.rescanList = ownedCoroutine([page, alive](std::function<void()> listReady) -> QCoro::Task<void> {
            if (!alive.expired()) co_await page->notes_->rescan(std::move(listReady));
        });
        hooks.backups = page_.backups_.get();
        hooks.ai = page_.ai_.get();
        hooks.agentApi = page_.agentApi_.get();
        hooks.reminders = page_.reminders_.get();
        hooks.sync = page_.sync_.get();
    }
    QCoro::Task<void> stopSyncForLock() override { co_await page_.sync_->stopForLock(); }
    QCoro::Task<void> resumeSyncAfterUnlock() override { co_await page_.sync_->resumeAfterUnlock(); }
    QCoro::Task<void> pushKeyFile(QString vaultPath) override {
        // Peers need the new "mk.json" before any index wrapped under the new key: when the
        // upload fails it stays pending and the next round pushes it first.
        if (SyncController* sync = page_.sync_->controller()) co_await sync->pushMkJsonOrMarkPending(vaultPath);
    }
    void hideWindow() override {
        if (QWidget* w = page_.window()) w->hide();
    }
    void closeWindow() override {
        if (QWidget* w = page_.window(); w && w != &page_) w->close();
    }

private:
    HomePage& page_;
};

// What the navigation needs of the page.
class HomePage::NavigationHost final : public HomeNavigation::Host {
public:
    explicit NavigationHost(HomePage& page) : page_(page) {}
    QWidget& navPage() override { return page_; }
    QWidget& navMainContent() override { return *page_.main_; }
    QSplitter& navSplitter() override { return *page_.split_; }
    NoteListPanel& navListPanel() override { return *page_.panel_; }
    EditorArea& navEditorArea() override { return *page_.editorArea_; }
    explorer::NoteListEngine& navListEngine() override { return *page_.engine_; }
    QPushButton& navSidebarButton() override { return *page_.topRow_->sidebarButton(); }
    QList<QPushButton*> navWideOnlyButtons() override { return page_.topRow_->wideOnlyButtons(); }
    SearchFocusSwitch& navSearchSwitch() override { return *page_.searchSwitch_; }
    HomePageCommands& navCommands() override { return *page_.commands_; }
    bool navNotesShown() const override { return page_.screen() == Screen::notes; }
    EditorPane* navPane() const override { return page_.pane(); }
    bool navHasCurrentNote() const override { return page_.currentEntry() != nullptr; }
    std::optional<QString> navVaultDir() const override { return page_.windowVault_->vaultDir(); }
    const AppSettings& navSettings() const override { return page_.app_.settings(); }
    void navSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    QCoro::Task<void> navOpenNote(QString noteId) override { return page_.notes_->openNote(std::move(noteId)); }
    void navShowVaultSwitcher() override {
        auto t = page_.windowVault_->showVaultSwitcher();
        Q_UNUSED(t);
    }
    void navOpenVaultCentre(const QString& section) override {
        auto t = page_.openVaultCentre(section);
        Q_UNUSED(t);
    }
    void navUnlockListedVault(const QString& path) override {
        auto t = page_.windowVault_->explorerUnlockVault(path);
        Q_UNUSED(t);
    }
    void navSwitchOrCreateVault(bool newVault) override {
        auto t = page_.windowVault_->switchOrCreateVault(newVault);
        Q_UNUSED(t);
    }
    std::shared_ptr<ConflictStore> navConflicts() override;
    QCoro::Task<void> navOpenConflicts() override;

private:
    HomePage& page_;
};

// What the vault centre reads and calls of the page.
class HomePage::CentreHost final : public VaultCentreHost::Page {
public:
    explicit CentreHost(HomePage& page) : page_(page) {}

    QWidget* widget() override { return &page_; }
    std::shared_ptr<VaultSession> session() const override { return page_.windowVault_->session(); }
    void showSnack(const QString& text, int ms, bool warning) override { page_.showSnack(text, ms, warning); }
    QCoro::Task<void> rescan() override { return page_.notes_->rescan(); }
    BackupScheduler* backupScheduler() const override { return page_.backups_->scheduler(); }
    SyncController* syncController() const override { return page_.sync_->controller(); }
    QCoro::Task<bool> configureSyncForCurrentVault() override { return page_.sync_->configureSyncForCurrentVault(); }
    QCoro::Task<void> resetSyncStateForCurrentVault() override { return page_.sync_->resetSyncStateForCurrentVault(); }
    void openSettings(const QString& section) override { page_.openSettings(section); }
    QCoro::Task<void> openCloudSyncWizard() override { return page_.windowVault_->openCloudSyncWizard(true); }
    QCoro::Task<std::optional<QString>> askCurrentVaultPassword(std::shared_ptr<VaultSession> session) override {
        return page_.windowVault_->askCurrentVaultPassword(std::move(session));
    }
    QCoro::Task<bool> openVault(QString path) override { return page_.windowVault_->openVault(std::move(path)); }
    QCoro::Task<void> showVaultSwitcher() override { return page_.windowVault_->showVaultSwitcher(); }
    QCoro::Task<void> promptRenameVaultLabel(QString path) override {
        return page_.windowVault_->promptRenameVaultLabel(std::move(path));
    }
    QCoro::Task<void> changeVaultPassword() override { return page_.windowVault_->changeVaultPassword(); }

private:
    HomePage& page_;
};

// The sidebar's conflict signal settles conflicts as the vault centre does.
std::shared_ptr<ConflictStore> HomePage::NavigationHost::navConflicts() { return conflictStoreFor(*page_.centreHost_); }
QCoro::Task<void> HomePage::NavigationHost::navOpenConflicts() { return openConflictManager(*page_.centreHost_); }

void HomePage::makeVaultServiceSteps() {
    const auto settings = [this]() -> const AppSettings& { return app_.settings(); };
    ai_ = std::make_unique<AiStep>(settings, [this] { return &engine_->search(); });
    agentApi_ = std::make_unique<AgentApiStep>(app_.agentApiServer(), CredentialStore::instance(), settings);
    agentApi_->setTokenInUse([this](const QString& token) {
        if (app_.settings().aiAgentApiToken != token)
            app_.updateFullSettings(app_.settings().copyWith({.aiAgentApiToken = token}));
    });
    agentApi_->setReloadNote([this](QString noteId) {
        if (noteActions_) noteActions_->reloadNote(std::move(noteId));
    });
    agentApi_->setRescan([this] { return notes_->rescan(); });
    agentApi_->setHandOverTyping([this] {
        if (EditorArea* area = editorArea()) area->flushAllNow(false);  // a cell being edited stays open
    });
    BackupStep::Host backups;
    backups.settings = settings;
    backups.session = [this] { return windowVault_->session(); };
    backups.pageShown = [this] { return isVisible(); };
    backups.snack = [this](const QString& text, int ms) { showSnack(text, ms); };
    backups_ = std::make_unique<BackupStep>(std::move(backups));
    ReminderStep::Host reminders;
    reminders.dialogParent = this;
    reminders.vaultOpen = [this] { return windowVault_->vaultDir().has_value(); };
    reminders.snack = [this](const QString& text) { showSnack(text); };
    reminders.remindersChanged = [this] {
        rebuild();
        if (panel_) panel_->body()->refresh();  // the calendar's markers and the day's reminders
    };
    reminders.privacyLevel = [this] { return app_.settings().notificationPrivacyLevel; };
    reminders.notificationsEnabled = [this] { return app_.settings().systemNotificationsEnabled; };
    reminders.raiseWindow = [this] {
        QWidget* w = window();
        w->show();
        w->raise();
        w->activateWindow();
    };
    reminders.openNote = [this](const QString& noteId) {
        QCoro::Task<void> opening = notes_->openNote(noteId);
        Q_UNUSED(opening);  // runs on: the note's load
    };
    reminders.inAppChanged = [this](const QList<InAppReminderInfo>& fired) {
        if (floating_) floating_->show(fired);
    };
    reminders_ = std::make_unique<ReminderStep>(std::move(reminders));
    FloatingReminders::Host floating;
    floating.window = this;
    floating.step = reminders_.get();
    floating.agenda = [this] { return agenda_.get(); };
    floating.openListedNote = [this](const QString& noteId) { return openListedNote(noteId); };
    floating_ = std::make_unique<FloatingReminders>(std::move(floating));
    SyncStep::Host sync;
    sync.dialogParent = this;
    sync.settings = settings;
    sync.session = [this] { return windowVault_->session(); };
    sync.vaultDir = [this] { return windowVault_->vaultDir(); };
    sync.locked = [this] { return windowVault_->locked(); };
    sync.askVaultPassword = [this](std::shared_ptr<VaultSession> session) {
        return windowVault_->askCurrentVaultPassword(std::move(session));
    };
    sync.takeSessionPasswordFor = [this](QString path) { return windowVault_->takeSessionPasswordFor(path); };
    sync.rescan = [this] { return notes_->rescan(); };
    sync.currentNote = [this] { return currentEntry(); };
    sync.noteStyleReloaded = [this](const std::shared_ptr<NoteEntry>& note) {
        if (EditorArea* area = editorArea())
            for (EditorPane* p : area->livePanes())
                if (p->noteEntry() == note) p->followSettings();
        noteActions_->restorePaperHint(note);
        rebuild();
    };
    sync.rebuild = [this] { rebuild(); };
    sync.snack = [this](const QString& text, int ms) { showSnack(text, ms); };
    sync.snackWithAction = [this](const QString& text, int ms, const QString& action, std::function<void()> run) {
        if (SnackBar* snack = snackBar()) snack->post(text, ms, action, std::move(run));
    };
    sync_ = std::make_unique<SyncStep>(std::move(sync));
}

HomePage::HomePage(NotesApp& app, QWidget* parent)
    : QWidget(parent), app_(app), engine_(std::make_unique<explorer::NoteListEngine>()) {
    setObjectName(QStringLiteral("homePage"));
    styleHints_ = std::make_unique<tabs::StyleHintsStore>();
    vaultHost_ = std::make_unique<VaultHost>(*this);
    windowVault_ = std::make_unique<WindowVault>(app_, *vaultHost_);
    notesHost_ = std::make_unique<NotesHost>(*this);
    notes_ = std::make_unique<WindowNotes>(app_, *this, *notesHost_);
    noteActionsHost_ = std::make_unique<NoteActionsHost>(*this);
    noteActions_ = std::make_unique<NoteActions>(app_, *this, *noteActionsHost_);
    centreHost_ = std::make_unique<CentreHost>(*this);
    vaultCentre_ = std::make_unique<VaultCentreHost>(app_, *centreHost_);
    settingsOwner_ = std::make_unique<SettingsOwner>(app_, *this);
    engine_->applySettings(app_.settings());
    makeVaultServiceSteps();
    ai_->applySettings();
    agentApi_->applySettings();
    connect(&app_, &NotesApp::rebuilt, this, [this] {
        ai_->applySettings();
        agentApi_->applySettings();
        backups_->followSettings();
    });
    engine_->loadNavPrefs(app_.settings(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // First in the keyboard's order: the notice is what the user must see first.
    damageNotice_ = new SettingsDamageNotice(this);
    outer->addWidget(damageNotice_);
    HomeScreens::Hooks screens;
    screens.notesScreen = [this]() -> QWidget* { return notesScreen().main_; };
    screens.notesFocus = [this]() -> QWidget* { return pane() ? pane()->editorWidget() : static_cast<QWidget*>(panel_->view()); };
    screens.shown = [this](Screen shown) { damageNotice_->offerVault(shown == Screen::gate); };
    screens.changed = [this](Screen shown) { emit screenShown(shown); };
    screens_ = std::make_unique<HomeScreens>(*windowVault_, std::move(screens), this);
    outer->addWidget(screens_->stack(), 1);
    status_ = new LineLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setContentsMargins(12, 4, 12, 4);
    // The line keeps its row while empty: a notice coming or going must not move the page
    // under the pointer (a press aimed at a button would land on what was beneath it).
    QSizePolicy keepRow = status_->sizePolicy();
    keepRow.setRetainSizeWhenHidden(true);
    status_->setSizePolicy(keepRow);
    status_->ensurePolished();  // the window's style sheet may set the line's font
    status_->setMinimumHeight(statusRowHeight(*status_));
    status_->hide();
    outer->addWidget(status_);

    // "Sync from Cloud" of the gate and the open-vault dialog: the wizard, then the link.
    windowVault_->syncFromCloud = [this] {
        auto wizard = windowVault_->openCloudSyncWizard();
        Q_UNUSED(wizard);
    };
    damageHost_ = std::make_unique<DamageHost>(*this);
    damage_ = std::make_unique<SettingsDamage>(app_, *this, *damageHost_);

    // Notices (damaged settings, failed tag saves, save errors) show in the status line.
    signalListener_ = SignalService::instance().addListener([this, alive = std::weak_ptr<bool>(alive_)](const SignalState& s) {
        if (alive.expired()) return;
        const QString text = signalText(s);
        status_->setText(text);
        status_->setAccessibleName(text);
        status_->setMinimumHeight(std::max(status_->minimumHeight(), status_->sizeHint().height()));
        status_->setVisible(!text.isEmpty());
        status_->setStyleSheet(s.type == SignalType::error     ? QStringLiteral("color: #C62828;")
                               : s.type == SignalType::warning ? QStringLiteral("color: #B26A00;")
                                                               : QString());
    });

    // Commands are bound after the first frame, while the page still exists.
    commands_ = new HomePageCommands(app_, *this);
    QTimer::singleShot(0, commands_, [this] { commands_->bind(); });
    buildKeys();
    noteActions_->installDropImport();

    // Every close request of the window comes here first (installed after the window's other
    // filters, so it runs before them): the quit path decides.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
        keys_->attach(window());
    });
    // Pointer and key input anywhere in the window counts as activity (auto-lock).
    qApp->installEventFilter(this);
    // Copies made by this program on platforms that tell (the note menu's link, the editors').
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (QGuiApplication::clipboard()->ownsClipboard())
            ClipboardGuard::instance().adoptCurrent(app_.settings().clearClipboardAfterSeconds);
    });
    windowVault_->startAutoLockWatchdog();
    showScreen();
}

UnlockScreen* HomePage::unlockScreen() const { return screens_->unlockScreen(); }
EditorPane* HomePage::pane() const { return editorArea_ ? editorArea_->activePane() : nullptr; }

std::shared_ptr<NoteEntry> HomePage::currentEntry() const { return editorArea_ ? editorArea_->tabs().current() : nullptr; }

HomePage::~HomePage() {
    *alive_ = false;
    // No event reaches the filter while the members go: their widgets send events as they are
    // deleted, and the filter reads members already gone (the screens before the reminder cards).
    qApp->removeEventFilter(this);
    if (QWidget* w = window(); w && w != this) w->removeEventFilter(this);
    noteActions_.reset();
    SignalService::instance().removeListener(signalListener_);
    // The list goes before the engine it draws (children outlive the members otherwise).
    delete std::exchange(panel_, nullptr);
}

VaultGate* HomePage::gate() const { return screens_->gate(); }

QPushButton* HomePage::vaultCentreButton() const { return notesScreen().topRow_->vaultCentreButton(); }

QListView* HomePage::noteList() const { return notesScreen().panel_->view(); }

NoteListModel* HomePage::noteModel() const { return notesScreen().panel_->model(); }

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A launch still under way when the window shows: its splash comes now, before any paint.
    if (!screens_->stack()->currentWidget() && screen() == Screen::splash) showScreen();
}

HomePage& HomePage::notesScreen() const {
    auto& page = const_cast<HomePage&>(*this);
    if (!main_) page.buildNotesScreen();
    return page;
}

void HomePage::buildNotesScreen() {
    if (main_) return;
    buildMainContent();
    screens_->stack()->addWidget(main_);
    buildShell();
    // The new-tab menu, the writes on leaving the application and at its end, the autosave.
    notes_->install();
    // Built after the window's first resize, the layout follows its width now.
    if (!testAttribute(Qt::WA_PendingResizeEvent)) {
        navigation_->setCompact(width() < EditorArea::kCompactWidth);
        navigation_->followWidth(width());
    }
    rebuildNotesScreen();
}

void HomePage::buildMainContent() {
    main_ = new QWidget(screens_->stack());
    main_->setObjectName(QStringLiteral("main-content"));
    auto* col = new QVBoxLayout(main_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    HomeTopRow::Actions top;
    top.switchVault = [this] {
        auto t = windowVault_->showVaultSwitcher();
        Q_UNUSED(t);
    };
    top.newNote = [this] {
        auto t = notes_->createNote();
        Q_UNUSED(t);
    };
    top.save = [this] { notes_->save(); };
    top.toggleSidebar = [this] { navigation_->setSidebarCollapsed(!navigation_->sidebarCollapsed()); };
    top.openVaultCentre = [this] {
        auto t = openVaultCentre();
        Q_UNUSED(t);
    };
    top.commandPalette = [this] { commands_->openCommandPalette(); };
    top.shortcuts = [this] { commands_->openShortcuts(); };
    top.featureTour = [this] { commands_->openFeatureTour(); };
    top.about = [this] { commands_->openAbout(); };
    topRow_ = std::make_unique<HomeTopRow>(app_, std::move(top), main_);
    col->addWidget(topRow_->widget());

    split_ = new QSplitter(Qt::Horizontal, main_);
    panel_ = new NoteListPanel(*engine_, split_);
    panel_->onFilterTapped = [this] { navigation_->toggleFilterPanel(); };  // the library's filter, the sidebar shown
    editorArea_ = buildEditorArea(split_);
    split_->addWidget(panel_);
    split_->addWidget(editorArea_);
    split_->setStretchFactor(1, 1);
    split_->setChildrenCollapsible(false);
    // The splitter keeps the sidebar within its range while it is dragged.
    panel_->setMinimumWidth(HomeNavigation::kSidebarMinWidth);
    panel_->setMaximumWidth(HomeNavigation::kSidebarMaxWidth);
    split_->setSizes({HomeNavigation::clampSidebarWidth(int(engine_->nav().sidebarWidth)), 700});
    col->addWidget(split_, 1);

    {
        sidebar::NoteListBody::Hooks hooks;
        hooks.openNote = ownedCoroutine([this](QString noteId) -> QCoro::Task<void> { co_await notes_->openNote(noteId); });
        hooks.currentNote = [this] { return currentEntry() ? currentEntry()->noteId() : NoteId(); };
        hooks.renamed = ownedCoroutine([this](std::shared_ptr<NoteEntry> note, QString title, QString oldTitle) -> QCoro::Task<void> {
            // The open editor must save the new title, not the one it opened with.
            for (EditorPane* p : editorArea_->livePanes()) {
                if (p->note().id() != note->id()) continue;
                // A rename answering late (the editor already shows a later title) leaves the
                // editor as it is: the later rename brings its own title.
                const QString shown = p->titleField()->text().trimmed();
                if (shown != title && shown != oldTitle) continue;
                p->setTitle(title);
                // The list set the open entry's title in place: its tab is told here.
                p->noteEntry()->notifyListeners();
                p->flushSaveChain();
            }
            // Open editors would write the old links back with their next draft. Their notes
            // change through the editor's save, which link upkeep may then find done.
            QSet<QString> rewrittenInEditors;
            for (EditorPane* p : editorArea_->livePanes()) {
                try {
                    if (p->updateWikiLinkTargets(oldTitle, title)) rewrittenInEditors.insert(p->note().id());
                } catch (const std::exception& e) {
                    log::swallowed(QStringLiteral("HomePage"), QStringLiteral("rewriting the links of an open note"), e);
                }
            }
            co_await noteActions_->keepLinksAfterRename(note, oldTitle, title, std::move(rewrittenInEditors));
        });
        hooks.openEntry = [this](const QString& noteId) -> std::shared_ptr<NoteEntry> {
            return notes_->openEntry(noteId);
        };
        hooks.reloadNote = [this](const QString& noteId) {
            if (noteActions_) auto t = noteActions_->reloadNote(noteId);
        };
        hooks.settings = [this] { return app_.settings(); };
        hooks.dark = [this] { return app_.effectiveDark(); };
        hooks.highlight = [this] { return app_.highlight(); };
        hooks.seed = [this] { return app_.seed(); };
        hooks.styleHints = [this] { return styleHints_->hints(); };
        hooks.updateSettings = [this](const AppSettings& s) { app_.updateFullSettings(s); };
        hooks.newNoteWithTags = ownedCoroutine([this](QStringList tags) -> QCoro::Task<void> { co_await notes_->createNote(std::move(tags)); });
        hooks.createReminder = ownedCoroutine([this](QDateTime at) -> QCoro::Task<void> {
            co_await reminders_->showQuickReminderDialog(at);
        });
        // The sidebar's vault gate acts as the full-window one.
        hooks.createVault = [this] {
            auto t = windowVault_->createVaultFromGate();
            Q_UNUSED(t);
        };
        hooks.openOtherVault = [this] {
            auto t = windowVault_->openFolderFromGate();
            Q_UNUSED(t);
        };
        hooks.openRecentVault = [this](QString path) {
            auto t = windowVault_->openVault(std::move(path));
            Q_UNUSED(t);
        };
        hooks.syncFromCloud = [this] { windowVault_->syncFromCloud(); };
        hooks.recentVaults = [this] { return screens_->recents(); };
        sidebar::NoteListBody* body = panel_->body();
        body->setHooks(std::move(hooks));
        AgendaActions::Host agenda;
        agenda.dialogParent = this;
        agenda.session = [this] { return windowVault_->session(); };
        agenda.rescan = [this] { return notes_->rescan(); };
        agenda.refresh = [this] { if (panel_) panel_->body()->refresh(); };
        agenda.shown = [this] { return isVisible(); };
        agenda.snack = [this](const QString& text, int ms, const QString& action, std::function<void()> run) {
            if (SnackBar* snack = snackBar()) snack->post(text, ms > 0 ? ms : SnackBar::kDefaultMs, action, std::move(run));
        };
        agenda.openListedNote = [this](const QString& noteId) { return openListedNote(noteId); };
        agenda.editWidth = [this](bool on) { navigation_->widenSidebarForEdit(on); };
        agenda_ = std::make_unique<AgendaActions>(std::move(agenda));
        agenda_->bind(*body->agenda(), ownedCoroutine([this]() -> QCoro::Task<void> { co_await reminders_->showQuickReminderDialog(); }));
        NoteMenuCallbacks callbacks = body->ownMenuCallbacks();
        callbacks.onCreateNewNote = ownedCoroutine([this]() -> QCoro::Task<void> { co_await notes_->createNote(); });
        callbacks.onOpenTagCenter = ownedCoroutine([this]() -> QCoro::Task<void> { co_await openTagCentre(this); });
        noteActions_->installNoteActions(callbacks);
        body->setMenuCallbacks(std::move(callbacks));
        // "Renamed to …" is a short confirmation of the snack bar.
        connect(body, &sidebar::NoteListBody::notice, this, [this](const QString& text) { showSnack(text, 0); });
        connect(body, &sidebar::NoteListBody::renameFailed, this, [](const QString& message) {
            SignalService::instance().emitSignal(SignalType::error, message);
        });
    }
    connect(panel_, &NoteListPanel::noteActivated, this, [this](const QString& id) {
        auto t = notes_->openNote(id);
        Q_UNUSED(t);
    });
}

bool HomePage::openListedNote(const QString& noteId) {
    const explorer::EntryList& all = engine_->notes();
    if (std::none_of(all.begin(), all.end(), [&](const explorer::Entry& n) { return n->id() == noteId; })) return false;
    QCoro::Task<void> opening = notes_->openNote(noteId);
    Q_UNUSED(opening);  // runs on: the note's load
    return true;
}

HomePage::Screen HomePage::screen() const { return screens_->screen(); }

QString HomePage::screenName(Screen screen) {
    switch (screen) {
    case Screen::unlock:
        return QStringLiteral("unlock");
    case Screen::splash:
        return QStringLiteral("splash");
    case Screen::switching:
        return QStringLiteral("switching");
    case Screen::gate:
        return QStringLiteral("gate");
    case Screen::notes:
        return QStringLiteral("notes");
    }
    return {};
}

void HomePage::showScreen() {
    screens_->show();
    // A window already narrow when the notes show yields its sidebar as one narrowed then.
    if (navigation_ && main_ && !testAttribute(Qt::WA_PendingResizeEvent)) navigation_->followWidth(width());
}

void HomePage::showMessage(const QString& text) {
    SignalService::instance().emitSignal(SignalType::info, text);
}

ModalOverlay* HomePage::openSearchHighlight() {
    const AppSettings& now = app_.settings();
    QPointer<NotesApp> app(&app_);
    return SearchHighlightDialog::show(
        this, app_.highlight(), [app](const QColor& colour) { if (app) app->pickHighlight(colour); },
        [app](double title, double tag, double body, double pin) {
            if (app) app->updateWeights(title, tag, body, pin);
        },
        {now.searchWeightTitle, now.searchWeightTag, now.searchWeightBody, now.searchWeightPin});
}

void HomePage::openSettings(std::optional<QString> section) {
    auto t = settingsOwner_->open(std::move(section));
    Q_UNUSED(t);
}

void HomePage::rebuild() {
    commands_->rebuild();
    screens_->retranslate();
    if (damageNotice_->isVisibleTo(this)) damageNotice_->retranslate();
    if (main_)
        rebuildNotesScreen();
    else
        engine_->applySettings(app_.settings());
}

void HomePage::rebuildNotesScreen() {
    navigation_->refreshChrome();
    engine_->applySettings(app_.settings());
    panel_->retranslate();
    searchBar_->retranslate();
    searchBar_->refresh();
    searchSwitch_->retranslate();
    const QString tune = localized(QStringLiteral("Search & Highlight Settings"), QStringLiteral("搜索与高亮设置"));
    searchTune_->setText(QString(tune).replace(QLatin1Char('&'), QStringLiteral("&&")));  // not a mnemonic
    searchTune_->setToolTip(tune);
    searchTune_->setIcon(iconFontIcon(QStringLiteral("tune"), UiColors::of(*panel_->searchField()).onSurface, 18));
    navigation_->applySidebarState();
    editorArea_->setVaultState(windowVault_->session() != nullptr, engine_->notes().empty());
    // Multi-tab mode switched in the settings takes effect at once.
    editorArea_->applySettings();
    editorArea_->retranslate();
    topRow_->retranslate(windowVault_->vaultDir(), windowVault_->session() != nullptr, pane() != nullptr);
}

// ---- Launch ----

QCoro::Task<void> HomePage::bootstrapOnLaunch() {
    const std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await windowVault_->openOnLaunch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (!windowVault_->vaultDir()) co_await refreshGate();
    if (alive.expired()) co_return;
    showScreen();
    rebuild();
    damage_->present();
    log::info(kTag, windowVault_->vaultDir() ? QStringLiteral("launch ended with a vault open")
                                             : QStringLiteral("launch ended on the vault gate"));
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> HomePage::refreshGate() {
    const std::weak_ptr<bool> alive = alive_;
    VaultRegistry registry(app_.settingsStore());
    QStringList recents;
    try {
        recents = co_await registry.listRecent();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("list recent vaults"), e);
    }
    if (alive.expired()) co_return;
    gate()->setRecents(damage_->withRecoveredVaults(recents));
    if (panel_ && !windowVault_->vaultDir()) panel_->body()->refresh();
}

EditorArea* HomePage::buildEditorArea(QWidget* parent) {
    EditorArea::Inputs in;
    // Panes closing as the page's children ask after its members are gone: then only the
    // application's settings answer.
    in.settings = [this, app = &app_, alive = std::weak_ptr<bool>(alive_)] {
        AppSettings s = app->settings();
        // New panes start on the toolbox tab the navigation preferences remember.
        if (const auto live = alive.lock(); live && *live) s.toolboxLastTab = engine_->nav().toolboxTab;
        return s;
    };
    in.saveSessionState = [this](QStringList paths, int active) {
        const AppSettings s = app_.settings();
        if (s.openedNotePaths == paths && s.lastActiveTabIndex == active) return;
        app_.updateFullSettings(s.copyWith({.openedNotePaths = paths, .lastActiveTabIndex = active}));
    };
    in.newNote = [this] {
        auto t = notes_->createNote();
        Q_UNUSED(t);
    };
    in.moreAction = [this](QString id) { notes_->runMoreAction(id); };
    in.queryNotePreview = [engine = engine_.get(), alive = std::weak_ptr<bool>(alive_)](QString reference) {
        return previewReference(engine, alive, std::move(reference));
    };
    in.openLink = [this](QString target) {
        auto t = notes_->openLinkedNote(std::move(target));
        Q_UNUSED(t);
    };
    in.moreActionAvailable = [](QString id) {
        return id == QLatin1String("copy_markdown") || id == QLatin1String("duplicate") || id == QLatin1String("trash") ||
               id == QLatin1String("import") || id == QLatin1String("export") || id == QLatin1String("print");
    };
    in.popout = [this](int index) { auto t = noteActions_->popoutTab(index); };
    in.mergeAllWindows = [this] { auto t = noteActions_->mergeAllWindows(); };
    in.paneInputs = [this, alive = std::weak_ptr<bool>(alive_)](EditorPane::Inputs& pane) {
        pane.stickers = windowVault_->stickers().panelServices();
        pane.saveSettings = [&app = app_](AppSettings next) { app.updateFullSettings(next); };
        // The stored size stays within 12..80.
        pane.editorFontSizeChanged = [&app = app_](double size) {
            app.updateFullSettings(app.settings().copyWith({.editorFontSize = std::clamp(size, 12.0, 80.0)}));
        };
        pane.toggleFocusMode = [this, alive] {
            if (!alive.expired()) navigation_->toggleFocusMode();
        };
        pane.noteLookup = [this, alive] {
            PaneNoteLookup lookup;
            if (alive.expired() || !engine_) return lookup;
            for (const auto& e : engine_->notes()) lookup.notes.push_back(e);
            return lookup;
        };
        pane.openNote = [this, alive](std::shared_ptr<NoteEntry> note) {
            if (alive.expired() || !note) return;
            auto t = notes_->openNote(note->id());
            Q_UNUSED(t);
        };
        pane.makeHost = [this, alive](EditorPane& p) -> std::unique_ptr<PaneHost> { return makePaneHost(p, alive); };
    };
    in.snack = [this](QString text, int ms) { showSnack(text, ms); };
    in.info = [this](QString text) { showMessage(text); };
    in.error = [](QString text) { SignalService::instance().emitSignal(SignalType::error, text); };
    auto* area = new EditorArea(std::move(in), parent);
    connect(area, &EditorArea::currentChanged, this, [this] {
        const std::shared_ptr<NoteEntry> current = currentEntry();
        if (panel_) panel_->setCurrentNote(current ? current->noteId() : NoteId());
        if (topRow_) topRow_->setSaveEnabled(pane() != nullptr);
        ai_->noteShown(current ? current->id() : QString());
    });
    return area;
}

// The home page's side of a pane's host. Every call first asks whether the page is still there;
// a wait runs in a coroutine of its own that holds the page and that question, not this object.
class HomePage::PaneHome final : public HomePaneHost::Home {
public:
    PaneHome(HomePage& page, std::weak_ptr<bool> alive) : page_(page), alive_(std::move(alive)) {}

    std::shared_ptr<VaultSession> session() override { return gone() ? nullptr : page_.windowVault_->session(); }
    void changed(std::shared_ptr<NoteEntry> note) override {
        if (gone() || !note) return;
        // The current note's metadata save follows its debounce; another tab's is kept marked.
        if (note == page_.currentEntry())
            page_.meta_->markDirty();
        else
            note->dirty = true;
    }
    QCoro::Task<bool> rename(std::shared_ptr<NoteEntry> note, QString title) override {
        return renaming(&page_, alive_, std::move(note), std::move(title));
    }
    void settingsChanged(AppSettings settings) override {
        if (!gone()) page_.app_.updateFullSettings(settings);
    }
    void snack(QString text, int ms) override {
        if (!gone()) page_.showSnack(text, ms);
    }
    void createNoteWithContent(QString text) override {
        if (gone()) return;
        auto t = page_.notes_->createNote({}, text);
        Q_UNUSED(t);
    }
    void metaLoaded(std::shared_ptr<NoteEntry> note) override {
        if (!gone()) page_.noteActions_->restorePaperHint(std::move(note));
    }
    QCoro::Task<void> openAttachment(QString noteId, QString link) override {
        return opening(&page_, alive_, std::move(noteId), std::move(link));
    }
    void appendToNote(QString text) override {
        if (gone()) return;
        auto t = page_.noteActions_->appendContentToNote(text);
        Q_UNUSED(t);
    }
    void latexFavoritesChanged(QStringList ids) override {
        if (!gone()) page_.app_.updateFullSettings(page_.app_.settings().copyWith({.latexFavoriteIds = ids}));
    }
    void pinToggled(std::shared_ptr<NoteEntry> note) override { follow(std::move(note), NoteActions::PaneMetaChange::pin); }
    void hiddenToggled(std::shared_ptr<NoteEntry> note) override { follow(std::move(note), NoteActions::PaneMetaChange::hidden); }
    void tagsChanged(std::shared_ptr<NoteEntry> note) override { follow(std::move(note), NoteActions::PaneMetaChange::tags); }
    void lockChanged(std::shared_ptr<NoteEntry> note, bool) override { follow(std::move(note), NoteActions::PaneMetaChange::lock); }
    void styleChanged(std::shared_ptr<NoteEntry> note) override {
        if (gone()) return;
        page_.noteActions_->savePaperHint(std::move(note));
        // The active tab shows the note's new paper.
        if (page_.editorArea_) page_.editorArea_->refreshTabs();
    }
    void kindChanged(std::shared_ptr<NoteEntry> note, NoteKind kind) override {
        if (!gone()) page_.noteActions_->followPaneKind(std::move(note), kind);
    }
    void notesWritten() override {
        if (!gone()) auto rescanning = page_.notes_->rescan();
    }
    void openTagCentre() override {
        if (!gone()) auto opening = skerrow::openTagCentre(&page_);
    }
    void exportNote(std::shared_ptr<NoteEntry> note) override {
        if (gone()) return;
        auto t = page_.noteActions_->exportNotes({std::move(note)});
        Q_UNUSED(t);
    }
    bool openKnowledgeOrganizer() override { return !gone() && page_.panel_ && page_.panel_->body()->openKnowledgeOrganizer(); }
    void openSettings() override {
        if (!gone() && page_.navigation_) page_.navigation_->openSettingsCentre();
    }
    void rebuildVectorIndex() override {
        if (gone()) return;
        if (const std::shared_ptr<VaultSession> s = page_.windowVault_->session()) auto indexing = s->embeddings().indexAll();
    }
    // The AI service takes the switch with the other settings it follows.
    void toggleVision() override {
        if (!gone()) page_.app_.updateFullSettings(page_.app_.settings().copyWith({.aiVisionEnabled = !page_.app_.settings().aiVisionEnabled}));
    }
    void createReminder(QString noteId, QString noteTitle, QString title) override {
        if (!gone()) auto asking = page_.reminders_->showQuickReminderDialog(std::nullopt, noteId, noteTitle, title);
    }
    void toolboxOpenChanged(EditorPane* from, bool open, int tab) override {
        if (!gone()) page_.toolboxOpenChanged(from, open, tab);
    }

private:
    bool gone() const { return alive_.expired(); }
    void follow(std::shared_ptr<NoteEntry> note, NoteActions::PaneMetaChange change) {
        if (!gone()) page_.noteActions_->followPaneMeta(std::move(note), change);
    }
    static QCoro::Task<bool> renaming(HomePage* page, std::weak_ptr<bool> alive, std::shared_ptr<NoteEntry> note, QString title) {
        if (alive.expired() || !note || !page->panel_) co_return false;
        // The list's entry when it lists the note: the list, the index and the tabs follow.
        std::shared_ptr<NoteEntry> listed = note;
        for (const std::shared_ptr<NoteEntry>& e : page->engine_->notes())
            if (e->id() == note->id()) listed = e;
        auto renamed = page->panel_->body()->renameNote(listed, title);
        co_return co_await std::move(renamed);
    }
    static QCoro::Task<void> opening(HomePage* page, std::weak_ptr<bool> alive, QString noteId, QString link) {
        if (alive.expired()) co_return;
        auto opened = page->noteActions_->openAttachmentLink(std::move(noteId), std::move(link));
        co_await std::move(opened);
    }

    HomePage& page_;
    std::weak_ptr<bool> alive_;
};

std::unique_ptr<PaneHost> HomePage::makePaneHost(EditorPane& pane, std::weak_ptr<bool> alive) {
    return std::make_unique<HomePaneHost>(pane, std::make_unique<PaneHome>(*this, std::move(alive)));
}

void HomePage::toolboxOpenChanged(EditorPane* from, bool open, int tab) {
    explorer::NavState& nav = engine_->nav();
    nav.toolboxOpen = open;
    // A toolbox a pane opened (the restore's or the user's) ends the wait to restore it.
    if (open) nav.reopenToolboxPending = false;
    // The tab remembered is the active pane's.
    EditorPane* active = pane();
    nav.toolboxTab = std::clamp(active && active != from ? active->toolboxTabIndex() : tab, 0, 4);
    // The compact layout gives the toolbox the room of the sidebar.
    if (open && editorArea_ && editorArea_->compact() && navigation_ && !navigation_->sidebarCollapsed())
        navigation_->setSidebarCollapsed(true);
    engine_->saveNavPrefs();
}

QCoro::Task<void> HomePage::openVaultCentre(QString section) { co_await vaultCentre_->open(std::move(section)); }

// ---- Quit ----

// The derived index loads once the list has painted rows: its parse (tens of megabytes at
// 50,000 notes) would otherwise share that paint's memory and time. Until then search and the
// readers of the index see it not ready, as while it loads.
void HomePage::beginDerivedIndexAfter(QObject* watched) {
    const std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->derivedIndexWaiting() || screen() != Screen::notes) return;
    NoteListPanel* list = noteListPanel();
    if (!list || watched != list->view()->viewport() || noteModel()->rowCount() == 0) return;
    QTimer::singleShot(0, this, [weak = std::weak_ptr<VaultSession>(session)] {  // after this paint
        if (auto s = weak.lock()) s->beginDerivedIndex();
    });
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!screens_->painted() && type == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) {
        screens_->setPainted();
        // What ended processes left goes once the first screen is up (listing the temporary
        // folders cost the first paint a millisecond and more); no vault opens before that.
        QTimer::singleShot(0, this, [] {
            // No session folder of its own: it sweeps what ended processes left in the root.
            Q_UNUSED(SecureTempManager().cleanupOrphans());
            // The same for the export runs' files that a killed or crashed run left, on a worker
            // (it reads the whole temporary folder, thousands of names on a busy machine); a run
            // begun since is left alone by its time.
            QThreadPool::globalInstance()->start(
                [before = QDateTime::currentMSecsSinceEpoch()] { Q_UNUSED(ExportRunFile::sweepLeftovers(before)); });
        });
    }
    if (type == QEvent::Paint) beginDerivedIndexAfter(watched);
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window()) {
            windowVault_->feedActivity();
            if (type == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
                const bool copies = (key->key() == Qt::Key_C || key->key() == Qt::Key_X) &&
                                    (mods == Qt::ControlModifier || mods == Qt::MetaModifier);
                // What the focused editor put there is known once it has handled the key.
                if (copies) ClipboardGuard::instance().armAfterKeyboardCopy(app_.settings().clearClipboardAfterSeconds);
            }
        }
    }
    if (watched != window()) return QWidget::eventFilter(watched, event);
    // The quit key goes through the quit confirmation like the close button, also before
    // the commands are bound.
    if (watched == window() && event->type() == QEvent::KeyPress && isQuitKey(*static_cast<QKeyEvent*>(event))) {
        if (!windowVault_->quitting()) {
            auto t = windowVault_->quit();
            Q_UNUSED(t);
        }
        return true;
    }
    if (watched == window() && event->type() == QEvent::Close && !windowVault_->quitConfirmed()) {
        event->ignore();
        if (!windowVault_->quitting()) {
            auto t = windowVault_->quit();
            Q_UNUSED(t);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The shell ----

void HomePage::buildShell() {
    snack_ = new SnackBar(main_);
    tabs::MetaSaveController::Host metaHost;
    metaHost.current = [this] { return currentEntry(); };
    metaHost.masked = [this](const std::shared_ptr<NoteEntry>& entry) {
        // A note shown locked (its own password not given) holds no content of its own.
        for (EditorPane* p : editorArea_->livePanes())
            if (p->noteEntry() == entry && p->isLocked()) return true;
        return entry->masked;
    };
    metaHost.saveEntry = ownedCoroutine([alive = std::weak_ptr<bool>(alive_), this](std::shared_ptr<NoteEntry> entry) -> QCoro::Task<bool> {
        if (alive.expired() || !windowVault_->session()) co_return false;
        const bool written = co_await windowVault_->session()->notes().saveEntryMetadata(std::move(entry));
        co_return written;
    });
    metaHost.tagNames = [this]() -> const TagNames* {
        const std::shared_ptr<VaultSession> session = windowVault_->session();
        return session ? &session->tagNames() : nullptr;
    };
    metaHost.signal = [](SignalType type, std::optional<QString> message, std::function<void()> retry) {
        SignalService::instance().emitSignal(type, std::move(message), std::move(retry));
    };
    meta_ = new tabs::MetaSaveController(std::move(metaHost), this);
    // Only another note shown starts clean; a redraw of the same one keeps what is unsaved.
    connect(editorArea_, &EditorArea::currentChanged, meta_, [this, shown = std::make_shared<std::weak_ptr<NoteEntry>>()] {
        const std::shared_ptr<NoteEntry> current = currentEntry();
        if (shown->lock() == current) return;
        *shown = current;
        meta_->noteShown();
    });
    SearchBar::Hooks search;
    search.resultCount = [this] { return int(engine_->filtered().size()); };
    search.clearSemantic = [this] { engine_->search().clearSemantic(); };
    search.filterOpen = [this] { return engine_->nav().explorerSubView == explorer::ExplorerSubView::filter; };
    search.closeFilter = [this] { panel_->setFilterPanelOpen(false); };
    searchBar_ = new SearchBar(panel_->searchField(), panel_, std::move(search), this);
    engine_->addListener([bar = QPointer<SearchBar>(searchBar_)] {
        if (bar) bar->refresh();
    });
    // The empty editor area follows the vault and whether it has notes.
    engine_->addListener([this, area = QPointer<EditorArea>(editorArea_), alive = std::weak_ptr<bool>(alive_)] {
        const std::shared_ptr<bool> live = alive.lock();  // false from the page's destructor on
        if (live && *live && area) area->setVaultState(windowVault_->session() != nullptr, engine_->notes().empty());
    });
    engine_->addIndexingListener([bar = QPointer<SearchBar>(searchBar_), engine = engine_.get()] {
        if (bar) bar->setIndexing(engine->indexing());
    });
    // The search bar's switch sits at the end of the list-mode row, before the pin button.
    searchSwitch_ = new SearchFocusSwitch(panel_->searchField(), [this] { searchBar_->clear(); }, panel_);
    const std::function<QBoxLayout*(QLayout*)> rowOfPin = [&](QLayout* layout) -> QBoxLayout* {
        if (!layout) return nullptr;
        if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(panel_->pinButton()) >= 0) return box;
        for (int i = 0; i < layout->count(); ++i)
            if (QBoxLayout* found = rowOfPin(layout->itemAt(i)->layout())) return found;
        return nullptr;
    };
    if (QBoxLayout* row = rowOfPin(panel_->layout())) row->insertWidget(row->indexOf(panel_->pinButton()), searchSwitch_);
    searchSwitch_->setBarHidden(engine_->nav().searchBarHidden);
    // The semantic search's settings while that search is there, else the keyword dialog.
    searchTune_ = new QAction(this);
    searchTune_->setObjectName(QStringLiteral("searchTuneAction"));
    panel_->searchField()->addAction(searchTune_, QLineEdit::TrailingPosition);
    connect(searchTune_, &QAction::triggered, this, [this] {
        if (!engine_->search().semanticAvailable()) {
            openSearchHighlight();
            return;
        }
        const AppSettings s = app_.settings();
        const QPointer<HomePage> self(this);
        auto shown = SemanticSearchSettingsDialog::show(
            window(), int(s.semanticMaxResults), s.semanticPrecision,
            [self] {
                if (const std::shared_ptr<VaultSession> v = self ? self->windowVault_->session() : nullptr)
                    auto indexing = v->embeddings().indexAll();
            },
            [self](const QString& precision, int maxResults) {
                if (!self) return;
                self->app_.updateFullSettings(
                    self->app_.settings().copyWith({.semanticPrecision = precision, .semanticMaxResults = maxResults}));
                if (self->engine_->search().semanticAvailable() && !self->panel_->searchField()->text().trimmed().isEmpty())
                    auto again = self->engine_->executeSemanticSearch();
            });
    });
    connect(searchSwitch_, &SearchFocusSwitch::toggledByUser, this, [this](bool hidden) {
        engine_->nav().searchBarHidden = hidden;
        engine_->saveNavPrefs();
    });

    navigationHost_ = std::make_unique<NavigationHost>(*this);
    navigation_ = std::make_unique<HomeNavigation>(*navigationHost_);
    navigation_->applySidebarState();
    navigation_->buildChrome();
}

// The window's keys, there from the first screen on: what they reach of the notes screen
// builds it when asked.
void HomePage::buildKeys() {
    HomeKeys::Actions keys;
    keys.tabsOpen = [this] { return editorArea_ && editorArea_->stripShown() && !editorArea_->tabs().tabs().isEmpty(); };
    keys.nextTab = [this] { notes_->nextTab(); };
    keys.previousTab = [this] { notes_->previousTab(); };
    keys.closeTab = [this] { notes_->closeActiveTab(); };
    keys.toggleFocusMode = [this] { navigation().toggleFocusMode(); };
    keys.toggleSidebar = [this] {
        if (screen() == Screen::notes) navigation().setSidebarCollapsed(!navigation().sidebarCollapsed());
    };
    keys.save = [this] {
        if (EditorPane* p = pane()) {
            p->flushSaveChain();
            notes_->save();
        }
    };
    keys.openSearch = [this] { navigation().openSearch(); };
    keys.focusSearch = [this] { navigation().focusSearch(); };
    keys.openVault = [this] {
        auto t = windowVault_->switchOrCreateVault();
        Q_UNUSED(t);
    };
    keys.commandPalette = [this] { commands_->openCommandPalette(); };
    keys.quickReminder = [this] {
        auto t = reminders_->showQuickReminderDialog();
        Q_UNUSED(t);
    };
    keys.keyboardCopy = [this] { ClipboardGuard::instance().armAfterKeyboardCopy(app_.settings().clearClipboardAfterSeconds); };
    auto regions = std::make_shared<FocusRegions>();
    regions->add({QStringLiteral("list"), [this]() -> QWidget* { return screen() == Screen::notes ? panel_ : nullptr; },
                  [this]() -> QWidget* { return noteList(); }});
    regions->add({QStringLiteral("tabs"),
                  [this]() -> QWidget* { return editorArea()->stripShown() ? editorArea()->strip() : nullptr; },
                  [this]() -> QWidget* { return editorArea()->strip()->tab(editorArea()->tabs().activeIndex()); }});
    regions->add({QStringLiteral("editor"), [this]() -> QWidget* { return pane(); },
                  [this]() -> QWidget* { return pane() ? pane()->editorWidget() : nullptr; }});
    // Shown only while open; its first Tab stop takes the keyboard.
    regions->add({QStringLiteral("toolbox"),
                  [this]() -> QWidget* { return pane() ? static_cast<QWidget*>(pane()->toolboxDrawer()) : nullptr; }});
    keys.nextRegion = [this, regions] {
        if (screen() == Screen::notes) regions->cycle(true);
    };
    keys.previousRegion = [this, regions] {
        if (screen() == Screen::notes) regions->cycle(false);
    };
    keys_ = new HomeKeys(std::move(keys), this);
    keys_->setCommandLayer(&commands_->layer());
}

void HomePage::showSnack(const QString& text, int ms) { showSnack(text, ms, false); }

void HomePage::showSnack(const QString& text, int ms, bool warning) {
    if (SnackBar* snack = snackBar()) snack->post(text, ms > 0 ? ms : SnackBar::kDefaultMs, warning ? SnackBar::Tone::warning : SnackBar::Tone::normal);
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Below this width the editor area shows the current note alone.
    if (navigation_) {
        navigation_->setCompact(event->size().width() < EditorArea::kCompactWidth);
        navigation_->followWidth(event->size().width());
    }
}

}  // namespace skerrow
