#include "main/home_page.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/ai/ai_writing_service.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/secure_temp_manager.h"
#include "core/sync/sync_controller.h"
#include "core/sync/vault_identity.h"
#include "core/vault_keychain.h"
#include "core/unlock_throttle.h"
#include "services/local_auth_service.h"
#include "core/update/update_service.h"
#include "main/ai_step.h"
#include "main/backup_step.h"
#include "main/home_navigation.h"
#include "main/home_page_commands.h"
#include "main/reminder_step.h"
#include "main/sync_step.h"
#include "ui/sidebar/note_list_model.h"
#include "main/note_actions.h"
#include "main/notes_app.h"
#include "main/vault_open_report.h"
#include "main/vault_opening.h"
#include "main/vault_recovery.h"
#include "main/vault_services.h"
#include "main/window_vault.h"
#include "models/note_model.h"
#include "platform/platform_utils.h"
#include "services/backup_scheduler.h"
#include "services/enc_store.h"
#include "services/note_catalogue.h"
#include "services/open_notes.h"
#include "services/vault_transfer.h"
#include "services/note_creation_service.h"
#include "services/explorer/note_list_engine.h"
#include "services/reminder_store.h"
#include "services/clipboard_guard.h"
#include "services/signal_service.h"
#include "widgets/editor/note_header_component.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "services/explorer/note_catalog.h"
#include "services/note_resolver.h"
#include "services/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "main/vault_centre_host.h"
#include "ui/home/editor_area.h"
#include "ui/home/focus_regions.h"
#include "ui/home/home_keys.h"
#include "ui/home/search_bar.h"
#include "ui/home/search_focus_switch.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "widgets/toolbox/toolbox_drawer.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "main/home_pane_host.h"
#include "services/tabs/note_flows.h"
#include "services/tabs/tabs_controller.h"
#include "ui/sidebar/note_list_body.h"
#include "ui/sidebar/note_list_panel.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QStyle>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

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

bool isQuitKey(const QKeyEvent& key) { return keyMatches(QStringLiteral("app.quit"), key); }

}  // namespace

// What the note actions ask of the page: its state as it is at each call.
class HomePage::NoteActionsHost final : public NoteActions::Host {
public:
    explicit NoteActionsHost(HomePage& page) : page_(page) {}
    std::shared_ptr<VaultSession> session() const override { return page_.windowVault_->session(); }
    std::optional<QString> vaultDir() const override { return page_.windowVault_->vaultDir(); }
    bool ensureUnlockedOrSnack(const QString& action) override { return page_.ensureUnlockedOrSnack(action); }
    std::shared_ptr<NoteEntry> currentEntry() const override { return page_.currentEntry(); }
    EditorPane* pane() const override { return page_.pane(); }
    EditorPane* paneOfNote(const NoteEntry& note) const override { return page_.paneOfNote(note); }
    int tabOfNote(const NoteEntry& note) const override { return page_.tabOfNote(note); }
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const override { return page_.openEntry(noteId); }
    EditorArea& editorArea() const override { return *page_.editorArea_; }
    explorer::NoteListEngine& listEngine() const override { return *page_.engine_; }
    NoteListPanel* noteListPanel() const override { return page_.panel_; }
    tabs::MetaSaveController& metaSave() const override { return *page_.meta_; }
    tabs::StyleHintsStore& styleHints() const override { return *page_.styleHints_; }
    SnackBar* snackBar() const override { return page_.snack_; }
    void showSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    QCoro::Task<void> rescan() override { co_await page_.rescan(); }
    QCoro::Task<void> openNote(QString noteId) override { co_await page_.openNote(std::move(noteId)); }
    QCoro::Task<void> openLinkedNote(QString target) override { co_await page_.openLinkedNote(std::move(target)); }
    QCoro::Task<void> importDocuments() override { co_await page_.vaultCentre_->importDocuments(); }
    void rebuild() override { page_.rebuild(); }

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
        auto* screen = new UnlockScreen(request.vaultName, std::move(request.validator), page_.stack_);
        page_.unlock_ = screen;
        page_.stack_->addWidget(screen);
        PasswordForm* form = screen->form();
        form->setHint(request.hint);
        form->setRecoveryAvailable(request.recoveryAvailable);
        if (request.cooldownSeconds > 0) form->startCooldown(request.cooldownSeconds);
        if (keptUnsaved) screen->setKeptUnsaved(*keptUnsaved);
        connect(form, &PasswordForm::submitted, &page_, [answer](const QString& p) mutable {
            answer.complete(DialogService::UnlockAnswer{p, false});
        });
        connect(form, &PasswordForm::cancelled, &page_, [answer]() mutable { answer.complete({}); });
        connect(form, &PasswordForm::recoveryRequested, &page_, [answer]() mutable {
            answer.complete(DialogService::UnlockAnswer{std::nullopt, true});
        });
        page_.showScreen();
    }
    void dismissUnlockScreen() override {
        UnlockScreen* screen = std::exchange(page_.unlock_, nullptr);
        if (screen) {
            page_.stack_->removeWidget(screen);
            screen->deleteLater();
        }
        page_.showScreen();
    }
    bool unlockScreenShown() const override { return bool(page_.unlock_); }

    void attachList(std::shared_ptr<VaultSession> session) override { page_.attachList(std::move(session)); }
    void detachList() override {
        page_.panel_->setCurrentNote({});
        page_.engine_->detach();
        page_.model_->clear();
    }
    QCoro::Task<void> rescan() override { return page_.rescan(); }
    QCoro::Task<void> openNote(QString noteId) override { return page_.openNote(std::move(noteId)); }
    EditorArea& editorArea() override { return *page_.editorArea_; }
    std::shared_ptr<NoteEntry> openEntry(const QString& noteId) const override { return page_.openEntry(noteId); }
    std::shared_ptr<NoteEntry> currentEntry() const override { return page_.currentEntry(); }
    QCoro::Task<void> saveOpenMetadata() override { return page_.saveOpenMetadata(); }

    void addServiceHooks(VaultServices::Hooks& hooks, const std::shared_ptr<VaultSession>&) override {
        HomePage* page = &page_;
        const std::weak_ptr<bool> alive = page_.alive_;
        hooks.rescanList = [page, alive]() -> QCoro::Task<void> {
            if (!alive.expired()) co_await page->rescan();
        };
        hooks.backups = page_.backups_.get();
        hooks.ai = page_.ai_.get();
        hooks.reminders = page_.reminders_.get();
        hooks.sync = page_.sync_.get();
    }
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
    QPushButton& navSidebarButton() override { return *page_.sidebarButton_; }
    QList<QPushButton*> navWideOnlyButtons() override {
        return {page_.themeButton_,     page_.languageButton_, page_.paletteButton_,
                page_.shortcutsButton_, page_.tourButton_,     page_.aboutButton_};
    }
    SearchFocusSwitch& navSearchSwitch() override { return *page_.searchSwitch_; }
    HomePageCommands& navCommands() override { return *page_.commands_; }
    bool navNotesShown() const override { return page_.screen() == Screen::notes; }
    EditorPane* navPane() const override { return page_.pane(); }
    bool navHasCurrentNote() const override { return page_.currentEntry() != nullptr; }
    std::optional<QString> navVaultDir() const override { return page_.windowVault_->vaultDir(); }
    const AppSettings& navSettings() const override { return page_.app_.settings(); }
    void navSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    QCoro::Task<void> navOpenNote(QString noteId) override { return page_.openNote(std::move(noteId)); }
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
    QCoro::Task<void> rescan() override { return page_.rescan(); }
    BackupScheduler* backupScheduler() const override { return page_.backups_->scheduler(); }
    SyncController* syncController() const override { return page_.sync_->controller(); }
    QCoro::Task<bool> configureSyncForCurrentVault() override { return page_.sync_->configureSyncForCurrentVault(); }
    QCoro::Task<void> resetSyncStateForCurrentVault() override { return page_.sync_->resetSyncStateForCurrentVault(); }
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

void HomePage::makeVaultServiceSteps() {
    const auto settings = [this]() -> const AppSettings& { return app_.settings(); };
    ai_ = std::make_unique<AiStep>(settings);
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
    reminders_ = std::make_unique<ReminderStep>(std::move(reminders));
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
    sync.rescan = [this] { return rescan(); };
    sync.rebuild = [this] { rebuild(); };
    sync.snack = [this](const QString& text, int ms) { showSnack(text, ms); };
    sync.snackWithAction = [this](const QString& text, int ms, const QString& action, std::function<void()> run) {
        if (snack_) snack_->post(text, ms, action, std::move(run));
    };
    sync_ = std::make_unique<SyncStep>(std::move(sync));
}

HomePage::HomePage(NotesApp& app, QWidget* parent)
    : QWidget(parent), app_(app), engine_(std::make_unique<explorer::NoteListEngine>()) {
    setObjectName(QStringLiteral("homePage"));
    styleHints_ = std::make_unique<tabs::StyleHintsStore>();
    vaultHost_ = std::make_unique<VaultHost>(*this);
    windowVault_ = std::make_unique<WindowVault>(app_, *vaultHost_);
    noteActionsHost_ = std::make_unique<NoteActionsHost>(*this);
    noteActions_ = std::make_unique<NoteActions>(app_, *this, *noteActionsHost_);
    centreHost_ = std::make_unique<CentreHost>(*this);
    vaultCentre_ = std::make_unique<VaultCentreHost>(app_, *centreHost_);
    engine_->applySettings(app_.settings());
    makeVaultServiceSteps();
    ai_->applySettings();
    connect(&app_, &NotesApp::rebuilt, this, [this] {
        ai_->applySettings();
        backups_->followSettings();
    });
    engine_->loadNavPrefs(app_.settings(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // First in the keyboard's order: the notice is what the user must see first.
    damageNotice_ = new SettingsDamageNotice(this);
    outer->addWidget(damageNotice_);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setContentsMargins(12, 4, 12, 4);
    status_->hide();
    outer->addWidget(status_);

    splash_ = new SplashScreen(false, stack_);
    switching_ = new SplashScreen(true, stack_);
    gate_ = new VaultGate(stack_);
    buildMainContent();
    for (QWidget* w : std::initializer_list<QWidget*>{splash_, switching_, gate_, main_}) stack_->addWidget(w);

    connect(gate_, &VaultGate::createRequested, this, [this] {
        auto t = windowVault_->createVaultFromGate();
        Q_UNUSED(t);
    });
    connect(gate_, &VaultGate::openFolderRequested, this, [this] {
        auto t = windowVault_->openFolderFromGate();
        Q_UNUSED(t);
    });
    connect(gate_, &VaultGate::openRecentRequested, this, [this](const QString& path) {
        auto t = windowVault_->openVault(path);
        Q_UNUSED(t);
    });
    connect(damageNotice_, &SettingsDamageNotice::openRequested, this, [this](const QString& path) {
        auto t = openFromSettingsDamage(path);
        Q_UNUSED(t);
    });
    connect(damageNotice_, &SettingsDamageNotice::dismissed, this, [this] {
        auto t = acknowledgeSettingsDamage();
        Q_UNUSED(t);
    });

    // Notices (damaged settings, failed tag saves, save errors) show in the status line.
    signalListener_ = SignalService::instance().addListener([this, alive = std::weak_ptr<bool>(alive_)](const SignalState& s) {
        if (alive.expired()) return;
        const QString text = signalText(s);
        status_->setText(text);
        status_->setAccessibleName(text);
        status_->setVisible(!text.isEmpty());
        status_->setStyleSheet(s.type == SignalType::error     ? QStringLiteral("color: #C62828;")
                               : s.type == SignalType::warning ? QStringLiteral("color: #B26A00;")
                                                               : QString());
    });

    // Commands are bound after the first frame, while the page still exists.
    commands_ = new HomePageCommands(app_, *this);
    QTimer::singleShot(0, commands_, [this] { commands_->bind(); });
    buildShell();
    noteActions_->installDropImport();
    installNewNoteMenu();
    connect(paletteButton_, &QPushButton::clicked, commands_, &HomePageCommands::openCommandPalette);
    connect(shortcutsButton_, &QPushButton::clicked, commands_, &HomePageCommands::openShortcuts);
    connect(tourButton_, &QPushButton::clicked, commands_, &HomePageCommands::openFeatureTour);
    connect(aboutButton_, &QPushButton::clicked, commands_, &HomePageCommands::openAbout);
    connect(&UpdateService::instance(), &UpdateService::stateChanged, this, [this] { showAboutLabel(); });

    // Every close request of the window comes here first (installed after the window's other
    // filters, so it runs before them): the quit path decides.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* w = window(); w && w != this) w->installEventFilter(this);
        keys_->attach(window());
    });
    // Whatever ends the application, the pane's last content goes to the note service first
    // (the session's own close then writes it).
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        editorArea_->flushAllNow();
    });
    // The application losing the user (another window, a locked screen, the session ending)
    // writes the open note now rather than at the next autosave.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) editorArea_->flushAllNow();
    });
    autosave_.startPeriodic(kAutosaveMs, [this] {
        ++autosaveTicks_;
        editorArea_->flushAllNow();
        // Metadata changed outside the editor (its entry marked) is written on the same tick.
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->dirty && !meta_->saving()) {
            auto t = meta_->save();
            Q_UNUSED(t);
        }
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

UnlockScreen* HomePage::unlockScreen() const { return unlock_.data(); }
EditorPane* HomePage::pane() const { return editorArea_ ? editorArea_->activePane() : nullptr; }

std::shared_ptr<NoteEntry> HomePage::currentEntry() const { return editorArea_ ? editorArea_->tabs().current() : nullptr; }

HomePage::~HomePage() {
    *alive_ = false;
    noteActions_.reset();
    SignalService::instance().removeListener(signalListener_);
    // The list goes before the engine it draws (children outlive the members otherwise).
    delete std::exchange(panel_, nullptr);
    list_ = nullptr;
    model_ = nullptr;
}

void HomePage::buildMainContent() {
    main_ = new QWidget(stack_);
    main_->setObjectName(QStringLiteral("main-content"));
    auto* col = new QVBoxLayout(main_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget(main_);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    vaultName_ = new QPushButton(bar);
    vaultName_->setObjectName(QStringLiteral("vaultSwitcherButton"));
    vaultName_->setFlat(true);
    QFont f = vaultName_->font();
    f.setBold(true);
    vaultName_->setFont(f);
    row->addWidget(vaultName_);
    connect(vaultName_, &QPushButton::clicked, this, [this] {
        auto t = windowVault_->showVaultSwitcher();
        Q_UNUSED(t);
    });
    newNote_ = new QPushButton(bar);
    newNote_->setObjectName(QStringLiteral("newNote"));
    saveButton_ = new QPushButton(bar);
    saveButton_->setObjectName(QStringLiteral("saveNote"));
    sidebarButton_ = new QPushButton(bar);
    sidebarButton_->setObjectName(QStringLiteral("sidebarToggle"));
    sidebarButton_->setFlat(true);
    row->addWidget(sidebarButton_);
    row->addWidget(newNote_);
    row->addWidget(saveButton_);
    vaultCentreButton_ = new QPushButton(bar);
    vaultCentreButton_->setObjectName(QStringLiteral("vaultCentreButton"));
    vaultCentreButton_->setFlat(true);
    connect(vaultCentreButton_, &QPushButton::clicked, this, [this] {
        auto t = openVaultCentre();
        Q_UNUSED(t);
    });
    row->addWidget(vaultCentreButton_);
    row->addStretch(1);
    themeButton_ = new QPushButton(bar);
    themeButton_->setObjectName(QStringLiteral("themeButton"));
    languageButton_ = new QPushButton(bar);
    languageButton_->setObjectName(QStringLiteral("languageButton"));
    for (auto* b : {&paletteButton_, &shortcutsButton_, &tourButton_, &aboutButton_}) {
        *b = new QPushButton(bar);
        (*b)->setFlat(true);
    }
    for (QPushButton* b : {themeButton_, languageButton_, paletteButton_, shortcutsButton_, tourButton_, aboutButton_})
        row->addWidget(b);
    col->addWidget(bar);

    split_ = new QSplitter(Qt::Horizontal, main_);
    panel_ = new NoteListPanel(*engine_, split_);
    panel_->onFilterTapped = [this] { navigation_->toggleFilterPanel(); };  // the library's filter, the sidebar shown
    list_ = panel_->view();
    model_ = panel_->model();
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
        hooks.openNote = [this](QString noteId) -> QCoro::Task<void> { co_await openNote(noteId); };
        hooks.currentNote = [this] { return currentEntry() ? currentEntry()->noteId() : NoteId(); };
        hooks.renamed = [this](std::shared_ptr<NoteEntry> note, QString title, QString oldTitle) -> QCoro::Task<void> {
            // The open editor must save the new title, not the one it opened with.
            for (EditorPane* p : editorArea_->livePanes()) {
                if (p->note().id() != note->id()) continue;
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
        };
        hooks.openEntry = [this](const QString& noteId) -> std::shared_ptr<NoteEntry> {
            return openEntry(noteId);
        };
        hooks.settings = [this] { return app_.settings(); };
        hooks.dark = [this] { return app_.effectiveDark(); };
        hooks.highlight = [this] { return app_.highlight(); };
        hooks.seed = [this] { return app_.seed(); };
        hooks.styleHints = [this] { return styleHints_->hints(); };
        hooks.updateSettings = [this](const AppSettings& s) { app_.updateFullSettings(s); };
        hooks.newNoteWithTags = [this](QStringList tags) -> QCoro::Task<void> { co_await createNote(std::move(tags)); };
        hooks.createReminder = [this](QDateTime at) -> QCoro::Task<void> {
            co_await reminders_->showQuickReminderDialog(at);
        };
        sidebar::NoteListBody* body = panel_->body();
        body->setHooks(std::move(hooks));
        NoteMenuCallbacks callbacks = body->ownMenuCallbacks();
        callbacks.onCreateNewNote = [this]() -> QCoro::Task<void> { co_await createNote(); };
        noteActions_->installNoteActions(callbacks);
        body->setMenuCallbacks(std::move(callbacks));
        // "Renamed to …" is a short confirmation of the snack bar.
        connect(body, &sidebar::NoteListBody::notice, this, [this](const QString& text) { showSnack(text, 0); });
        connect(body, &sidebar::NoteListBody::renameFailed, this, [](const QString& message) {
            SignalService::instance().emitSignal(SignalType::error, message);
        });
    }
    connect(panel_, &NoteListPanel::noteActivated, this, [this](const QString& id) {
        auto t = openNote(id);
        Q_UNUSED(t);
    });
    connect(newNote_, &QPushButton::clicked, this, [this] {
        auto t = createNote();
        Q_UNUSED(t);
    });
    connect(saveButton_, &QPushButton::clicked, this, &HomePage::save);
    connect(sidebarButton_, &QPushButton::clicked, this, [this] {
        navigation_->setSidebarCollapsed(!navigation_->sidebarCollapsed());
    });
    connect(themeButton_, &QPushButton::clicked, this, [this] { app_.toggleThemeMode(); });
    connect(languageButton_, &QPushButton::clicked, this, &HomePage::cycleLanguage);
}

HomePage::Screen HomePage::screen() const {
    if (unlock_) return Screen::unlock;
    const WindowVault& vault = *windowVault_;
    if (vault.bootstrapping() && !vault.vaultDir()) return Screen::splash;
    if (vault.switching() && !vault.switchingLabel().isEmpty()) return Screen::switching;
    if (!vault.vaultDir()) return Screen::gate;
    return Screen::notes;
}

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
    QWidget* before = stack_->currentWidget();
    // The screen that goes is captured before it is replaced, for the cross-fade.
    ScreenFade* fade = isVisible() && before && screenWidget() != before ? ScreenFade::begin(stack_, before) : nullptr;
    // A panel open over the window keeps the keyboard; a screen that comes in takes it.
    const QWidget* focused = window()->focusWidget();
    const bool panelOpen = focused && ModalOverlay::of(focused);
    auto takeKeyboard = [&](QWidget* screen, QWidget* target) {
        if (!panelOpen && !(focused && focused->isVisible() && screen->isAncestorOf(focused))) target->setFocus();
    };
    switch (screen()) {
    case Screen::unlock:
        stack_->setCurrentWidget(unlock_);
        takeKeyboard(unlock_, unlock_);
        break;
    case Screen::splash:
        stack_->setCurrentWidget(splash_);
        break;
    case Screen::switching:
        switching_->setLabel(windowVault_->switchingLabel());
        stack_->setCurrentWidget(switching_);
        break;
    case Screen::gate:
        stack_->setCurrentWidget(gate_);
        takeKeyboard(gate_, gate_);
        break;
    case Screen::notes:
        stack_->setCurrentWidget(main_);
        takeKeyboard(main_, pane() ? pane()->editorWidget() : static_cast<QWidget*>(list_));
        break;
    }
    damageNotice_->offerVault(screen() == Screen::gate);
    if (fade) fade->start();
    if (stack_->currentWidget() != before) emit screenShown(screen());
}

QWidget* HomePage::screenWidget() const {
    switch (screen()) {
    case Screen::unlock:
        return unlock_;
    case Screen::splash:
        return splash_;
    case Screen::switching:
        return switching_;
    case Screen::gate:
        return gate_;
    case Screen::notes:
        return main_;
    }
    return nullptr;
}

void HomePage::showMessage(const QString& text) {
    SignalService::instance().emitSignal(SignalType::info, text);
}

void HomePage::cycleLanguage() {
    const QString now = app_.settings().locale;
    const QString next = now == QLatin1String("zh") ? QStringLiteral("en")
                         : now == QLatin1String("en") ? QStringLiteral("system")
                                                       : QStringLiteral("zh");
    app_.updateFullSettings(app_.settings().copyWith({.locale = next}));
}

void HomePage::showAboutLabel() {
    const bool available = UpdateService::instance().state() == UpdateState::available;
    aboutButton_->setText(commandLabel(QStringLiteral("cmd_about")) + (available ? QStringLiteral("  ●") : QString()));
    aboutButton_->setAccessibleName(commandLabel(QStringLiteral("cmd_about")));
    vaultCentreButton_->setText(localized(QStringLiteral("Vault Center"), QStringLiteral("库中心")));
    vaultCentreButton_->setAccessibleName(vaultCentreButton_->text());
}

void HomePage::rebuild() {
    const AppLocalizations& s = S::current();
    commands_->rebuild();
    splash_->retranslate();
    switching_->retranslate();
    gate_->retranslate();
    if (damageNotice_->isVisibleTo(this)) damageNotice_->retranslate();
    if (unlock_) unlock_->retranslate();
    navigation_->refreshChrome();
    const std::optional<QString> vaultDir = windowVault_->vaultDir();
    vaultName_->setText((vaultDir ? vaultDisplayName(*vaultDir) : s.vault_not_opened()) + QStringLiteral("  ▾"));
    vaultName_->setAccessibleName(localized(QStringLiteral("Switch Vault"), QStringLiteral("切换笔记库")) + QStringLiteral(": ") +
                                  (vaultDir ? vaultDisplayName(*vaultDir) : s.vault_not_opened()));
    newNote_->setText(localized(QStringLiteral("New note"), QStringLiteral("新建笔记")));
    saveButton_->setText(localized(QStringLiteral("Save"), QStringLiteral("保存")));
    engine_->applySettings(app_.settings());
    panel_->retranslate();
    searchBar_->retranslate();
    searchBar_->refresh();
    searchSwitch_->retranslate();
    navigation_->applySidebarState();
    editorArea_->setEmptyText(localized(QStringLiteral("Select a note or create a new one."),
                                        QStringLiteral("选择一篇笔记，或新建一篇。")));
    // Multi-tab mode switched in the settings takes effect at once.
    editorArea_->applySettings();
    editorArea_->retranslate();
    switch (app_.themeMode()) {
    case ThemeMode::light:
        themeButton_->setText(s.theme_light());
        break;
    case ThemeMode::dark:
        themeButton_->setText(s.theme_dark());
        break;
    case ThemeMode::system:
        themeButton_->setText(s.theme_system());
        break;
    }
    // The buttons show their values; their names and tips say what they set.
    themeButton_->setAccessibleName(
        localized(QStringLiteral("Theme: %1"), QStringLiteral("主题：%1")).arg(themeButton_->text()));
    themeButton_->setToolTip(themeButton_->accessibleName());
    const QString locale = app_.settings().locale;
    languageButton_->setText(locale == QLatin1String("zh")   ? s.lang_zh()
                             : locale == QLatin1String("en") ? QStringLiteral("English")
                                                             : s.lang_system());
    languageButton_->setAccessibleName(
        localized(QStringLiteral("Language: %1"), QStringLiteral("语言：%1")).arg(languageButton_->text()));
    languageButton_->setToolTip(languageButton_->accessibleName());
    paletteButton_->setText(buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_command_palette")),
                                                     QStringLiteral("help.commandPalette")));
    shortcutsButton_->setText(
        buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_show_shortcuts")), QStringLiteral("help.shortcuts")));
    tourButton_->setText(localized(QStringLiteral("Feature Tour"), QStringLiteral("功能导览")));
    for (QPushButton* b : {newNote_, saveButton_, paletteButton_, shortcutsButton_, tourButton_})
        b->setAccessibleName(b->text());
    showAboutLabel();
    newNote_->setEnabled(bool(windowVault_->session()));
    saveButton_->setEnabled(pane() != nullptr);
}

// ---- Launch ----

QCoro::Task<void> HomePage::bootstrapOnLaunch() {
    const std::weak_ptr<bool> alive = alive_;
    auto cleaned = SecureTempManager::instance().cleanupOrphans();
    Q_UNUSED(cleaned);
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
    presentSettingsDamage();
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
    if (!alive.expired()) gate_->setRecents(withRecoveredVaults(recents));
}

QStringList HomePage::withRecoveredVaults(QStringList recents) const {
    for (const QString& v : recoveredVaults_)
        if (std::none_of(recents.begin(), recents.end(), [&v](const QString& r) { return VaultRegistry::sameVault(r, v); }))
            recents << v;
    return recents;
}

namespace {

// Folders that hold a vault key file, each once: the named ones in their order, then the
// vaults of the default vaults folder, the most recently changed first. A folder without
// "mk.json" is never offered.
QStringList vaultFoldersToOffer(const QStringList& named, const QString& root) {
    QStringList out;
    auto add = [&out](const QString& path) {
        const std::optional<QString> normal = VaultRegistry::normalizePath(path);
        if (!normal || !QFileInfo(QDir(*normal).filePath(QStringLiteral("mk.json"))).isFile()) return;
        if (std::none_of(out.begin(), out.end(), [&](const QString& o) { return VaultRegistry::sameVault(o, *normal); }))
            out << *normal;
    };
    for (const QString& p : named) add(p);
    if (!root.isEmpty())
        for (const QFileInfo& d : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time))
            add(d.absoluteFilePath());
    return out;
}

}  // namespace

void HomePage::presentSettingsDamage() {
    std::optional<SettingsService::Damage> damage;
    try {
        damage = app_.settingsStore().damageToReport();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("look for a damaged settings file"), e);
    }
    if (!damage) return;
    QString root;
    try {
        root = defaultVaultsRoot();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("the default vaults folder"), e);
    }
    recoveredVaults_ = vaultFoldersToOffer(damage->vaultPaths, root);
    const QString offered = recoveredVaults_.value(0);
    damageNotice_->present(damage->keptPath, damage->earlierStart, offered,
                           offered.isEmpty() ? QString() : vaultDisplayName(offered));
    damageNotice_->offerVault(screen() == Screen::gate);
    // The short status line said at the start (in English, before the language was known)
    // gives way to the notice, which tells it in full.
    const SignalState& status = SignalService::instance().current();
    if (status.message && status.message->contains(QFileInfo(damage->keptPath).fileName()))
        SignalService::instance().emitSignal(SignalType::idle);
    if (screen() == Screen::gate) {
        gate_->setRecents(withRecoveredVaults(gate_->recents()));
        // The keyboard starts on the notice, unless a panel holds it.
        const QWidget* focused = window()->focusWidget();
        if (!(focused && ModalOverlay::of(focused))) damageNotice_->firstButton()->setFocus();
    }
    log::info(kTag, QStringLiteral("the damaged settings file is reported: ") + damage->keptPath +
                        (offered.isEmpty() ? QString() : QStringLiteral("; offering ") + offered));
}

QCoro::Task<void> HomePage::openFromSettingsDamage(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    const bool opened = co_await windowVault_->openVault(path);
    if (alive.expired() || !opened) co_return;
    co_await acknowledgeSettingsDamage();
}

QCoro::Task<void> HomePage::acknowledgeSettingsDamage() {
    const QString kept = damageNotice_->keptPath();
    const bool hadFocus = damageNotice_->isAncestorOf(QApplication::focusWidget());
    damageNotice_->hide();
    if (hadFocus && screen() == Screen::gate) gate_->setFocus();
    if (kept.isEmpty()) co_return;
    try {
        co_await app_.settingsStore().acknowledgeDamage(kept);
    } catch (const std::exception& e) {
        // Not recorded: the next start tells again.
        log::swallowed(kTag, QStringLiteral("record the settings notice as seen"), e);
    }
}

// ---- Opening ----

void HomePage::attachList(std::shared_ptr<VaultSession> session) {
    explorer::NoteListEngine::Hooks listHooks;
    listHooks.flushEditors = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) editorArea_->flushAllNow();
    };
    listHooks.openEntry = [this, alive = std::weak_ptr<bool>(alive_)](const QString& noteId) -> std::shared_ptr<NoteEntry> {
        if (alive.expired()) return nullptr;
        return openEntry(noteId);
    };
    styleHints_->load(session ? std::optional<QString>(session->vaultPath()) : std::nullopt);
    engine_->attach(session, std::move(listHooks));
    editorArea_->setSession(session);
    restorePending_ = true;
}

// ---- Notes ----

QCoro::Task<void> HomePage::rescan() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session) co_return;
    co_await engine_->scan();
    if (alive.expired() || session != windowVault_->session()) co_return;
    // A note moved to the trash from the list leaves the editor and its tab.
    QStringList gone;
    for (const std::shared_ptr<NoteEntry>& open : editorArea_->tabs().tabs())
        if (const std::optional<IndexRecord> r = session->store().findRecord(open->id()); !r || r->trashed) gone << open->id();
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && !gone.contains(current->id()))
        if (const std::optional<IndexRecord> r = session->store().findRecord(current->id()); !r || r->trashed)
            gone << current->id();
    for (const QString& id : gone) editorArea_->dropNote(id);
    // The first list of a vault opens its notes: the tabs of the last session, else one note.
    if (!std::exchange(restorePending_, false) || currentEntry()) co_return;
    // The list paints before the note opens (a large vault's list and a pane each take a while).
    co_await yieldToEventLoop();
    if (alive.expired() || session != windowVault_->session() || currentEntry()) co_return;
    if (restoreTabs()) co_return;
    if (const std::shared_ptr<NoteEntry> target =
            explorer::restoreTarget(engine_->notes(), std::nullopt, editorArea_->tabs().lastOpenedNoteId()))
        co_await openNote(target->id());
}

bool HomePage::restoreTabs() {
    const AppSettings s = app_.settings();
    if (!s.enableMultiTab || !windowVault_->session()) return false;
    // Only notes of this vault that are still there come back.
    QList<std::shared_ptr<NoteEntry>> entries;
    int active = int(s.lastActiveTabIndex);
    const QString vault = QDir::cleanPath(windowVault_->session()->vaultPath());
    for (int i = 0; i < s.openedNotePaths.size(); ++i) {
        // The settings name a tab by its note's path: the entry it names tells its id and vault.
        const NoteEntry named(s.openedNotePaths[i], NoteMeta(QString(), false, NoteKind::note, std::nullopt, {}), QString());
        const std::optional<IndexRecord> record = named.isVaultNote() && named.vaultDir() == vault
                                                      ? windowVault_->session()->store().findRecord(named.noteId().toString())
                                                      : std::nullopt;
        if (!record || record->trashed) {
            if (i < s.lastActiveTabIndex) --active;
            continue;
        }
        entries << tabs::entryForRecord(windowVault_->session()->vaultPath(), *record);
    }
    if (entries.isEmpty()) return false;
    editorArea_->tabs().restoreTabs(entries, std::clamp(active, 0, int(entries.size()) - 1));
    if (const std::shared_ptr<NoteEntry> current = currentEntry()) panel_->setCurrentNote(current->noteId());
    return true;
}

EditorPane* HomePage::paneOfNote(const NoteEntry& note) const {
    if (!note.isVaultNote()) return nullptr;
    for (EditorPane* p : editorArea_->livePanes())
        if (const std::shared_ptr<NoteEntry> shown = p->noteEntry(); shown && shown->noteId() == note.noteId()) return p;
    return nullptr;
}

int HomePage::tabOfNote(const NoteEntry& note) const {
    if (!note.isVaultNote()) return -1;
    const QList<std::shared_ptr<NoteEntry>>& open = editorArea_->tabs().tabs();
    for (int i = 0; i < open.size(); ++i)
        if (open[i]->noteId() == note.noteId()) return i;
    return -1;
}

std::shared_ptr<NoteEntry> HomePage::openEntry(const QString& noteId) const {
    // The open-notes model holds the one entry every tab, pane and window of the note shares.
    if (windowVault_->session() && windowVault_->session()->isOpen())
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId))
            if (std::shared_ptr<NoteEntry> shared = windowVault_->session()->openNotes().entry(*id)) return shared;
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == noteId) return current;
    for (const std::shared_ptr<NoteEntry>& e : editorArea_->tabs().tabs())
        if (e->id() == noteId) return e;
    return nullptr;
}

EditorArea* HomePage::buildEditorArea(QWidget* parent) {
    EditorArea::Inputs in;
    // Panes read the settings until they are gone, after the page's own part is destroyed.
    in.settings = [&app = app_] { return app.settings(); };
    in.saveSessionState = [this](QStringList paths, int active) {
        const AppSettings s = app_.settings();
        if (s.openedNotePaths == paths && s.lastActiveTabIndex == active) return;
        app_.updateFullSettings(s.copyWith({.openedNotePaths = paths, .lastActiveTabIndex = active}));
    };
    in.newNote = [this] {
        auto t = createNote();
        Q_UNUSED(t);
    };
    in.moreAction = [this](QString id) { runMoreAction(id); };
    in.queryNotePreview = [engine = engine_.get(), alive = std::weak_ptr<bool>(alive_)](QString reference) {
        return previewReference(engine, alive, std::move(reference));
    };
    in.openLink = [this](QString target) {
        auto t = openLinkedNote(std::move(target));
        Q_UNUSED(t);
    };
    in.moreActionAvailable = [](QString id) {
        return id == QLatin1String("copy_markdown") || id == QLatin1String("duplicate") || id == QLatin1String("trash") ||
               id == QLatin1String("import") || id == QLatin1String("export") || id == QLatin1String("print");
    };
    in.popout = [this](int index) { auto t = noteActions_->popoutTab(index); };
    in.mergeAllWindows = [this] { auto t = noteActions_->mergeAllWindows(); };
    in.paneInputs = [this, alive = std::weak_ptr<bool>(alive_)](EditorPane::Inputs& pane) {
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
            auto t = openNote(note->id());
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
        if (saveButton_) saveButton_->setEnabled(pane() != nullptr);
    });
    return area;
}

std::unique_ptr<PaneHost> HomePage::makePaneHost(EditorPane& pane, std::weak_ptr<bool> alive) {
    HomePaneHost::Hooks hooks;
    hooks.session = [this, alive]() -> std::shared_ptr<VaultSession> { return alive.expired() ? nullptr : windowVault_->session(); };
    hooks.changed = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (alive.expired() || !note) return;
        // The current note's metadata save follows its debounce; another tab's is kept marked.
        if (note == currentEntry())
            meta_->markDirty();
        else
            note->dirty = true;
    };
    hooks.rename = [this, alive](std::shared_ptr<NoteEntry> note, QString title) -> QCoro::Task<bool> {
        if (alive.expired() || !note || !panel_) co_return false;
        // The list's entry when it lists the note: the list, the index and the tabs follow.
        std::shared_ptr<NoteEntry> listed = note;
        for (const std::shared_ptr<NoteEntry>& e : engine_->notes())
            if (e->id() == note->id()) listed = e;
        auto renaming = panel_->body()->renameNote(listed, title);
        co_return co_await std::move(renaming);
    };
    hooks.settingsChanged = [&app = app_, alive](AppSettings s) {
        if (!alive.expired()) app.updateFullSettings(s);
    };
    hooks.snack = [this, alive](QString text, int ms) {
        if (!alive.expired()) showSnack(text, ms);
    };
    hooks.createNoteWithContent = [this, alive](QString text) {
        if (alive.expired()) return;
        auto t = createNote({}, text);
        Q_UNUSED(t);
    };
    hooks.openAttachment = [this, alive](QString noteId, QString link) -> QCoro::Task<void> {
        if (alive.expired()) co_return;
        auto opening = noteActions_->openAttachmentLink(std::move(noteId), std::move(link));
        co_await std::move(opening);
    };
    hooks.metaLoaded = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (!alive.expired()) noteActions_->restorePaperHint(std::move(note));
    };
    hooks.appendToNote = [this, alive](QString text) {
        if (alive.expired()) return;
        auto t = noteActions_->appendContentToNote(text);
        Q_UNUSED(t);
    };
    hooks.latexFavoritesChanged = [&app = app_, alive](QStringList ids) {
        if (!alive.expired()) app.updateFullSettings(app.settings().copyWith({.latexFavoriteIds = ids}));
    };
    using PaneMetaChange = NoteActions::PaneMetaChange;
    const auto follow = [this, alive](PaneMetaChange change) {
        return [this, alive, change](std::shared_ptr<NoteEntry> note) {
            if (!alive.expired()) noteActions_->followPaneMeta(std::move(note), change);
        };
    };
    hooks.pinToggled = follow(PaneMetaChange::pin);
    hooks.hiddenToggled = follow(PaneMetaChange::hidden);
    hooks.tagsChanged = follow(PaneMetaChange::tags);
    hooks.styleChanged = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (!alive.expired()) noteActions_->savePaperHint(std::move(note));
    };
    hooks.kindChanged = [this, alive](std::shared_ptr<NoteEntry> note, NoteKind kind) {
        if (!alive.expired()) noteActions_->followPaneKind(std::move(note), kind);
    };
    hooks.lockChanged = [follow = follow(PaneMetaChange::lock)](std::shared_ptr<NoteEntry> note, bool) { follow(std::move(note)); };
    hooks.exportNote = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (alive.expired()) return;
        auto t = noteActions_->exportNoteAsMarkdown(std::move(note));
        Q_UNUSED(t);
    };
    return std::make_unique<HomePaneHost>(pane, std::move(hooks));
}

void HomePage::runMoreAction(const QString& id) {
    if (noteActions_->runNoteMoreAction(id)) return;
    if (id == QLatin1String("copy_markdown")) {
        EditorPane* p = pane();
        const QString text = p ? p->text() : QString();
        if (text.isEmpty()) return;
        ClipboardGuard::instance().setText(text, app_.settings().clearClipboardAfterSeconds);
        showSnack(localized(QStringLiteral("Markdown copied to clipboard"), QStringLiteral("Markdown 已复制到剪贴板")));
    } else if (id == QLatin1String("import")) {
        auto t = vaultCentre_->importDocuments();
        Q_UNUSED(t);
    }
}

QCoro::Task<void> HomePage::openVaultCentre(QString section) { co_await vaultCentre_->open(std::move(section)); }

void HomePage::nextTab() { editorArea_->nextTab(); }
void HomePage::previousTab() { editorArea_->previousTab(); }
void HomePage::closeActiveTab() {
    auto t = editorArea_->closeActiveTab();
    Q_UNUSED(t);
}

QCoro::Task<void> HomePage::createNote(QStringList tags, QString initialContent) {
    auto made = newNoteFlow(std::move(tags), std::move(initialContent));
    co_await std::move(made);
}

QCoro::Task<std::optional<QString>> HomePage::newNoteFlow(QStringList tags, QString initialContent) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session) co_return std::nullopt;
    if (!ensureUnlockedOrSnack(localized(QStringLiteral("Creating Note"), QStringLiteral("新建笔记")))) co_return std::nullopt;
    // Made in memory, listed and opened at once; the disk follows behind. The editor's first
    // save waits for the note's write (the note service orders them), so typing at once loses
    // nothing.
    PreparedNote prepared;
    try {
        prepared = tabs::prepareNewNote(*session, initialContent, tags);
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return std::nullopt;
    }
    const std::shared_ptr<NoteEntry> entry = prepared.created.entry;
    const QString noteId = prepared.created.record.id;
    if (explorer::NoteCatalog* catalog = engine_->catalog()) {
        catalog->hold(entry);
        catalog->updateTagsIncremental(prepared.created.record.tags);
    }
    NoteResolver::instance().updateNote(entry, noteId);
    // Started before the editor opens, so that the editor's first save finds it running.
    auto writing = session->notes().persistCreated(std::move(prepared));
    co_await editorArea_->open(entry);
    if (alive.expired()) co_return noteId;
    rebuild();
    focusNewNoteTitle(noteId);
    try {
        co_await std::move(writing);
    } catch (const std::exception& e) {
        if (!alive.expired()) reportUnsavedNewNote(entry, userMessage(e));
    }
    co_return noteId;
}

namespace {

// The title field the pane shows: the rich page's own header, or the header bar of the other layout.
QLineEdit* shownTitleField(EditorPane& pane) {
    if (NoteHeaderComponentBuilder* header = pane.virtualBlocks().header(); header && header->widget()) {
        QLineEdit* title = header->widget()->titleField();
        if (title && title->isVisible()) return title;
    }
    QLineEdit* title = pane.titleField();
    return title && title->isVisible() ? title : nullptr;
}

// The page lays out the rich header a few frames after the note loads: each try waits one
// frame. The keyboard is taken from where it was when the note was asked for, or from the new
// note itself (its pane gives its body the keyboard as it loads); once anything outside took it
// (a click elsewhere), the tries end.
void focusTitleWhenShown(QPointer<EditorPane> pane, int triesLeft, QPointer<QWidget> before) {
    // Nor is the keyboard of a window the user is not in moved.
    if (!pane || !pane->isVisible() || !pane->isActiveWindow()) return;
    QWidget* now = QApplication::focusWidget();
    if (now != before.data() && !(now && pane->isAncestorOf(now))) return;
    if (QLineEdit* title = shownTitleField(*pane)) {
        if (title->isReadOnly()) return;
        title->setFocus(Qt::OtherFocusReason);
        title->selectAll();
        return;
    }
    if (triesLeft <= 0) return;
    constexpr int kFrameMs = 16;
    QTimer::singleShot(kFrameMs, pane, [pane, triesLeft, before] { focusTitleWhenShown(pane, triesLeft - 1, before); });
}

constexpr int kTitleFocusTries = 60;

}  // namespace

void HomePage::focusNewNoteTitle(const QString& noteId) {
    EditorPane* pane = editorArea_->activePane();
    if (!pane || pane->note().id() != noteId) return;
    // A new note is named first: the keyboard goes to its title, the default title selected so
    // that typing replaces it.
    const QPointer<EditorPane> target(pane);
    const QPointer<QWidget> before(QApplication::focusWidget());
    if (pane->isLoaded()) {
        focusTitleWhenShown(target, kTitleFocusTries, before);
        return;
    }
    // The pane gives its body the keyboard when it has loaded; the title takes it after that.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        pane, &EditorPane::loaded, this,
        [target, once, before] {
            QObject::disconnect(*once);
            focusTitleWhenShown(target, kTitleFocusTries, before);
        },
        Qt::QueuedConnection);
}

namespace {
constexpr int kUnsavedNoteSnackMs = 15000;
}  // namespace

void HomePage::reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error) {
    // Still listed and open, marked unsaved; what is typed stays in the editor and in the
    // note's pending save, which writes the note again on each of its retries.
    entry->dirty = true;
    const QPointer<HomePage> self(this);
    const QString noteId = entry->id();
    const QString text = localized(QStringLiteral("Note persist failed: "), QStringLiteral("笔记持久化失败: ")) + error;
    const auto retry = [self, noteId] {
        if (self) auto t = self->retryNewNote(noteId);
    };
    SignalService::instance().emitSignal(SignalType::error, text, retry);
    // The status line shows no buttons, and later save errors replace the signal: the retry
    // stays offered in the snack bar.
    snack_->post(text, kUnsavedNoteSnackMs, localized(QStringLiteral("Retry"), QStringLiteral("重试")), retry);
    editorArea_->refreshTabs();
}

QCoro::Task<void> HomePage::retryNewNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->creation().hasFailedPersist(noteId)) co_return;
    try {
        co_await session->creation().retryPersist(noteId);
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        if (const std::shared_ptr<NoteEntry> entry = openEntry(noteId)) reportUnsavedNewNote(entry, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    // What was typed meanwhile goes out now rather than at the next retry of its save (which
    // may be running, holding it).
    // The note exists now; edits that could not be written stay pending and are said, not
    // reported as saved.
    std::optional<QString> editsFailed;
    try {
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId)) co_await session->notes().settle(*id);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("writing the new note's edits"), e);
        editsFailed = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (editsFailed) {
        showSnack(localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + *editsFailed);
        co_return;
    }
    showSnack(localized(QStringLiteral("Note saved"), QStringLiteral("笔记已保存")));
}

QCoro::Task<void> HomePage::newCanvasNote() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> id = co_await newNoteFlow();
    if (!id || alive.expired()) co_return;
    // The rich editor of the new note may need a few turns of the event loop to come up.
    constexpr int kAttempts = 31;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
        EditorPane* pane = editorArea_->activePane();
        if (!pane || pane->note().id() != *id || !pane->isWysiwyg()) continue;
        const InsertMenuActions actions = pane->formatDispatch().insertMenuActions();
        if (actions.canvas) actions.canvas();
        co_return;
    }
    log::info(kTag, QStringLiteral("no rich editor for the new whiteboard note; it stays a plain note"));
}

void HomePage::showNewNoteMenu() {
    QToolButton* button = editorArea_->strip()->newTabButton();
    if (!button || !button->isVisible()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("newNoteMenu"));
    menu->setAccessibleName(localized(QStringLiteral("New note menu"), QStringLiteral("新建笔记菜单")));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString noteText = localized(QStringLiteral("New Note"), QStringLiteral("新建笔记"));
    QAction* note = menu->addAction(style()->standardIcon(QStyle::SP_FileIcon), noteText);
    note->setObjectName(QStringLiteral("note"));
    note->setData(QStringLiteral("note"));
    const QString canvasText = localized(QStringLiteral("New Whiteboard Note"), QStringLiteral("新建白板笔记"));
    QAction* canvas = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), canvasText);
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setData(QStringLiteral("canvas"));
    const QPointer<HomePage> self(this);
    connect(note, &QAction::triggered, this, [self] {
        if (self) auto t = self->createNote();
    });
    connect(canvas, &QAction::triggered, this, [self] {
        if (self) auto t = self->newCanvasNote();
    });
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}


void HomePage::installNewNoteMenu() {
    connect(editorArea_->strip(), &TabStrip::newTabMenuRequested, this, &HomePage::showNewNoteMenu);
}

bool HomePage::ensureUnlockedOrSnack(const QString& action) {
    if (const auto& session = windowVault_->session(); session && !windowVault_->locked() && session->store().isUnlocked()) return true;
    showSnack(localized(QStringLiteral("Vault password required to %1"), QStringLiteral("需要库密码才能%1")).arg(action));
    return false;
}

QCoro::Task<void> HomePage::openNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || noteId.isEmpty()) co_return;
    // One record, looked up by id (the store is unlocked while its session is open).
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record || record->trashed) co_return;
    // A note already open keeps its entry (its unsaved metadata included).
    std::shared_ptr<NoteEntry> entry = openEntry(noteId);
    if (!entry) entry = tabs::entryForRecord(session->vaultPath(), *record);
    try {
        co_await editorArea_->open(std::move(entry));
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (alive.expired()) co_return;
    rebuild();
}

QCoro::Task<void> HomePage::openLinkedNote(QString target) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen()) co_return;
    // "Title", "Title#block", "Title|shown": the shown text plays no part.
    const QString text = target.section(QLatin1Char('|'), 0, 0).trimmed();
    if (text.isEmpty()) co_return;
    QString name = text;
    std::optional<QString> block;
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 1) {
        name = text.left(hash).trimmed();
        const QString rest = text.mid(hash + 1).trimmed();
        if (!rest.isEmpty()) block = rest;
    }
    std::optional<QString> id;
    try {
        id = co_await session->notes().resolveTitle(name);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("resolving a linked note's title"), e);
    }
    if (alive.expired() || session != windowVault_->session()) co_return;
    if (!id) {
        // An id works too, for a note the list shows now.
        for (const std::shared_ptr<NoteEntry>& n : engine_->filtered())
            if (n->id() == name) {
                id = name;
                break;
            }
    }
    if (!id) {
        DialogService::Question ask;
        ask.title = localized(QStringLiteral("Note Does Not Exist"), QStringLiteral("笔记不存在"));
        ask.text = localized(QStringLiteral("Create a new note named \"%1\"?"), QStringLiteral("是否创建名为 \"%1\" 的新笔记？")).arg(name);
        ask.confirm = localized(QStringLiteral("Create"), QStringLiteral("创建"));
        ask.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
        const bool create = co_await DialogService::instance().confirm(this, ask);
        if (!create || alive.expired() || session != windowVault_->session()) co_return;
        co_await createAndSwitchTo(name);
        co_return;
    }
    const std::shared_ptr<NoteEntry> current = currentEntry();
    const bool isCurrent = current && current->id() == *id;
    if (isCurrent && !block) {
        showSnack(localized(QStringLiteral("Already in current note"), QStringLiteral("已在当前笔记中")));
        co_return;
    }
    if (!isCurrent) {
        co_await openNote(*id);
        if (alive.expired() || !block) co_return;
    }
    // The note's rich editor may need a few turns to come up before it can scroll.
    constexpr int kAttempts = 31;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        EditorPane* p = pane();
        if (p && p->note().id() == *id && p->isLoaded() && p->richEditor()) {
            p->controller().scrollToBlockById(*block);
            co_return;
        }
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
    }
}

QCoro::Task<void> HomePage::createAndSwitchTo(QString title) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = windowVault_->session();
    if (!session || !session->isOpen()) co_return;
    if (!session->store().isUnlocked()) {
        showSnack(localized(QStringLiteral("Please unlock the vault first"), QStringLiteral("请先解锁笔记库")));
        co_return;
    }
    notes::CreateRequest request;
    request.title = title;
    request.tagNames = {localized(QStringLiteral("Wikilink"), QStringLiteral("双链"))};
    request.options.kind = QStringLiteral("note");
    try {
        const notes::CreateResult made = co_await session->notes().create(std::move(request));
        if (alive.expired() || session != windowVault_->session()) co_return;
        co_await rescan();
        if (alive.expired()) co_return;
        co_await openNote(made.noteId);
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    showSnack(localized(QStringLiteral("Created and switched to \"%1\""), QStringLiteral("已创建并跳转至 \"%1\"")).arg(title));
}

void HomePage::save() {
    EditorPane* p = pane();
    if (!p) return;
    auto t = p->manualSave();
    Q_UNUSED(t);
    // The metadata too, when it changed since it was last written.
    auto m = meta_->save();
    Q_UNUSED(m);
}

// ---- Quit ----

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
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

QCoro::Task<void> HomePage::saveOpenMetadata() {
    const std::weak_ptr<bool> alive = alive_;
    // The current note's through its own save (it takes the title field's text).
    if (meta_->dirty()) co_await meta_->save();
    if (alive.expired() || !windowVault_->session()) co_return;
    for (const std::shared_ptr<NoteEntry>& e : editorArea_->openEntries()) {
        std::shared_ptr<VaultSession> session = windowVault_->session();
        if (!session || !e->dirty || e->masked || !session->noteService().hasUnwrittenChanges(*e)) continue;
        try {
            co_await session->notes().saveEntryMetadata(e);
        } catch (const std::exception& ex) {
            // It stays unwritten and is named to the user.
            log::swallowed(kTag, QStringLiteral("saving an open note's metadata before the quit"), ex);
        }
        if (alive.expired()) co_return;
    }
}

void HomePage::renameCurrentInList() { panel_->body()->startInlineRename(); }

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
    metaHost.saveEntry = [alive = std::weak_ptr<bool>(alive_), this](std::shared_ptr<NoteEntry> entry) -> QCoro::Task<bool> {
        if (alive.expired() || !windowVault_->session()) co_return false;
        const bool written = co_await windowVault_->session()->notes().saveEntryMetadata(std::move(entry));
        co_return written;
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
    connect(searchSwitch_, &SearchFocusSwitch::toggledByUser, this, [this](bool hidden) {
        engine_->nav().searchBarHidden = hidden;
        engine_->saveNavPrefs();
    });

    HomeKeys::Actions keys;
    keys.tabsOpen = [this] { return editorArea_->stripShown() && !editorArea_->tabs().tabs().isEmpty(); };
    keys.nextTab = [this] { nextTab(); };
    keys.previousTab = [this] { previousTab(); };
    keys.closeTab = [this] { closeActiveTab(); };
    keys.toggleFocusMode = [this] { navigation_->toggleFocusMode(); };
    keys.toggleSidebar = [this] {
        if (screen() == Screen::notes) navigation_->setSidebarCollapsed(!navigation_->sidebarCollapsed());
    };
    keys.save = [this] {
        if (EditorPane* p = pane()) {
            p->flushSaveChain();
            save();
        }
    };
    keys.openSearch = [this] { navigation_->openSearch(); };
    keys.focusSearch = [this] { navigation_->focusSearch(); };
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
                  [this]() -> QWidget* { return list_; }});
    regions->add({QStringLiteral("tabs"),
                  [this]() -> QWidget* { return editorArea_->stripShown() ? editorArea_->strip() : nullptr; },
                  [this]() -> QWidget* { return editorArea_->strip()->tab(editorArea_->tabs().activeIndex()); }});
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
    navigationHost_ = std::make_unique<NavigationHost>(*this);
    navigation_ = std::make_unique<HomeNavigation>(*navigationHost_);
    navigation_->applySidebarState();
    navigation_->buildChrome();
}

void HomePage::showSnack(const QString& text, int ms) { showSnack(text, ms, false); }

void HomePage::showSnack(const QString& text, int ms, bool warning) {
    if (snack_) snack_->post(text, ms > 0 ? ms : SnackBar::kDefaultMs, warning ? SnackBar::Tone::warning : SnackBar::Tone::normal);
}

void HomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Below this width the editor area shows the current note alone.
    if (navigation_) navigation_->setCompact(event->size().width() < EditorArea::kCompactWidth);
}

}  // namespace skerrow
