#include "main/home_page.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/ai/ai_writing_service.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/secure_temp_manager.h"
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
#include "main/notes_app.h"
#include "main/vault_open_report.h"
#include "main/vault_opening.h"
#include "main/vault_recovery.h"
#include "main/vault_services.h"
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
    std::optional<QString> navVaultDir() const override { return page_.vaultDir_; }
    const AppSettings& navSettings() const override { return page_.app_.settings(); }
    void navSnack(const QString& text, int ms) override { page_.showSnack(text, ms); }
    QCoro::Task<void> navOpenNote(QString noteId) override { return page_.openNote(std::move(noteId)); }
    void navShowVaultSwitcher() override {
        auto t = page_.showVaultSwitcher();
        Q_UNUSED(t);
    }
    void navOpenVaultCentre(const QString& section) override {
        auto t = page_.openVaultCentre(section);
        Q_UNUSED(t);
    }
    void navUnlockListedVault(const QString& path) override {
        auto t = page_.explorerUnlockVault(path);
        Q_UNUSED(t);
    }
    void navSwitchOrCreateVault(bool newVault) override {
        auto t = page_.switchOrCreateVault(newVault);
        Q_UNUSED(t);
    }

private:
    HomePage& page_;
};

void HomePage::makeVaultServiceSteps() {
    const auto settings = [this]() -> const AppSettings& { return app_.settings(); };
    ai_ = std::make_unique<AiStep>(settings);
    BackupStep::Host backups;
    backups.settings = settings;
    backups.session = [this] { return session_; };
    backups.pageShown = [this] { return isVisible(); };
    backups.snack = [this](const QString& text, int ms) { showSnack(text, ms); };
    backups_ = std::make_unique<BackupStep>(std::move(backups));
    ReminderStep::Host reminders;
    reminders.dialogParent = this;
    reminders.vaultOpen = [this] { return vaultDir_.has_value(); };
    reminders.snack = [this](const QString& text) { showSnack(text); };
    reminders.remindersChanged = [this] {
        rebuild();
        if (panel_) panel_->body()->refresh();  // the calendar's markers and the day's reminders
    };
    reminders_ = std::make_unique<ReminderStep>(std::move(reminders));
    SyncStep::Host sync;
    sync.dialogParent = this;
    sync.settings = settings;
    sync.session = [this] { return session_; };
    sync.vaultDir = [this] { return vaultDir_; };
    sync.locked = [this] { return locked_; };
    sync.askVaultPassword = [this](std::shared_ptr<VaultSession> session) {
        return askCurrentVaultPassword(std::move(session));
    };
    sync.takeSessionPasswordFor = [this](QString path) { return takeSessionPasswordFor(path); };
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
    vaultCentre_ = std::make_unique<VaultCentreHost>(*this);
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
        auto t = createVaultFromGate();
        Q_UNUSED(t);
    });
    connect(gate_, &VaultGate::openFolderRequested, this, [this] {
        auto t = openFolderFromGate();
        Q_UNUSED(t);
    });
    connect(gate_, &VaultGate::openRecentRequested, this, [this](const QString& path) {
        auto t = openVault(path);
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
    installDropImport();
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
    startAutoLockWatchdog();
    showScreen();
}

UnlockScreen* HomePage::unlockScreen() const { return unlock_.data(); }
EditorPane* HomePage::pane() const { return editorArea_ ? editorArea_->activePane() : nullptr; }

std::shared_ptr<NoteEntry> HomePage::currentEntry() const { return editorArea_ ? editorArea_->tabs().current() : nullptr; }

HomePage::~HomePage() {
    *alive_ = false;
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
        auto t = showVaultSwitcher();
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
            co_await keepLinksAfterRename(note, oldTitle, title, std::move(rewrittenInEditors));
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
        installNoteActions(callbacks);
        callbacks.onMoveToVault = [this](NoteRef n) { return moveOrCopyToVault(std::move(n), VaultTransferMode::move); };
        callbacks.onCopyToVault = [this](NoteRef n) { return moveOrCopyToVault(std::move(n), VaultTransferMode::copy); };
        callbacks.onBatchMoveToVault = [this](NoteRefs n) { return batchMoveOrCopyToVault(std::move(n), VaultTransferMode::move); };
        callbacks.onBatchCopyToVault = [this](NoteRefs n) { return batchMoveOrCopyToVault(std::move(n), VaultTransferMode::copy); };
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
    if (bootstrapping_ && !vaultDir_) return Screen::splash;
    if (switchingVault_ && !switchingLabel_.isEmpty()) return Screen::switching;
    if (!vaultDir_) return Screen::gate;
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
        switching_->setLabel(switchingLabel_);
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
    vaultName_->setText((vaultDir_ ? vaultDisplayName(*vaultDir_) : s.vault_not_opened()) + QStringLiteral("  ▾"));
    vaultName_->setAccessibleName(localized(QStringLiteral("Switch Vault"), QStringLiteral("切换笔记库")) + QStringLiteral(": ") +
                                  (vaultDir_ ? vaultDisplayName(*vaultDir_) : s.vault_not_opened()));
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
    newNote_->setEnabled(bool(session_));
    saveButton_->setEnabled(pane() != nullptr);
}

// ---- Launch ----

QCoro::Task<void> HomePage::bootstrapOnLaunch() {
    const std::weak_ptr<bool> alive = alive_;
    auto cleaned = SecureTempManager::instance().cleanupOrphans();
    Q_UNUSED(cleaned);
    std::exception_ptr failure;
    try {
        if (app_.settings().openLastVaultOnLaunch) {
            VaultRegistry registry(app_.settingsStore());
            const std::optional<QString> last = co_await registry.lastUsedOrNull();
            if (alive.expired()) co_return;
            if (last && !last->isEmpty() && QFileInfo(*last).isDir()) {
                // The older single unlock mode becomes this vault's.
                if (std::optional<AppSettings> migrated = migrateLegacyUnlockMode(app_.settings(), *last))
                    app_.updateFullSettings(*migrated);
                co_await openVault(*last, true);
            } else {
                log::info(kTag, last ? QStringLiteral("the vault used last is gone") : QStringLiteral("no vault was used last"));
            }
        } else {
            log::info(kTag, QStringLiteral("opening the vault used last is off"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    bootstrapping_ = false;
    if (!vaultDir_) co_await refreshGate();
    if (alive.expired()) co_return;
    showScreen();
    rebuild();
    presentSettingsDamage();
    log::info(kTag, vaultDir_ ? QStringLiteral("launch ended with a vault open") : QStringLiteral("launch ended on the vault gate"));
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
    const bool opened = co_await openVault(path);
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

QCoro::Task<DialogService::UnlockAnswer> HomePage::askUnlock(DialogService::Unlock request) {
    const std::weak_ptr<bool> alive = alive_;
    // Requests that meet the unlock screen already shown share its answer.
    if (unlock_ && unlockAnswer_) {
        Completion<DialogService::UnlockAnswer> shown = *unlockAnswer_;
        co_return co_await shown;
    }
    if (!bootstrapping_ && !locked_) co_return co_await DialogService::instance().askPassword(this, std::move(request));
    // At launch, and after the auto-lock, the unlock screen asks instead of a dialog.
    Completion<DialogService::UnlockAnswer> answer;
    unlockAnswer_ = answer;
    auto* screen = new UnlockScreen(request.vaultName, std::move(request.validator), stack_);
    unlock_ = screen;
    stack_->addWidget(screen);
    PasswordForm* form = screen->form();
    form->setHint(request.hint);
    form->setRecoveryAvailable(request.recoveryAvailable);
    if (request.cooldownSeconds > 0) form->startCooldown(request.cooldownSeconds);
    // After the auto-lock: the text it had to keep because its saves failed is said here.
    if (locked_ && session_) screen->setKeptUnsaved(int(session_->keptUnsaved().size()));
    connect(form, &PasswordForm::submitted, this, [answer](const QString& p) mutable {
        answer.complete(DialogService::UnlockAnswer{p, false});
    });
    connect(form, &PasswordForm::cancelled, this, [answer]() mutable { answer.complete({}); });
    connect(form, &PasswordForm::recoveryRequested, this, [answer]() mutable {
        answer.complete(DialogService::UnlockAnswer{std::nullopt, true});
    });
    showScreen();
    log::info(kTag, QStringLiteral("unlock screen shown"));
    const DialogService::UnlockAnswer result = co_await answer;
    if (alive.expired()) co_return result;
    unlockAnswer_.reset();
    unlock_ = nullptr;
    stack_->removeWidget(screen);
    screen->deleteLater();
    showScreen();
    co_return result;
}

QCoro::Task<void> HomePage::handOverCurrent() {
    const std::weak_ptr<bool> alive = alive_;
    // As at the quit: a note whose write fails or runs out of time is named, and the user waits
    // for it or switches without its latest changes (the closing vault cannot keep them).
    while (true) {
        const std::optional<QString> stillSavingTitle = co_await editorArea_->flushAllAndWait(kQuitFlushMs);
        if (alive.expired()) co_return;
        if (!stillSavingTitle) break;
        const DialogService::Question stillSaving{
            .title = localized(QStringLiteral("Still saving"), QStringLiteral("仍在保存")),
            .text =
                localized(QStringLiteral("This note is still being saved: %1. Wait for it, or switch vaults without "
                                         "its latest changes?"),
                          QStringLiteral("这篇笔记仍在保存：%1。等待保存完成，还是放弃其最新修改并切换笔记库？"))
                    .arg(*stillSavingTitle),
            .confirm = localized(QStringLiteral("Wait"), QStringLiteral("等待")),
            .cancel = localized(QStringLiteral("Switch without them"), QStringLiteral("不保存并切换")),
            .dismissible = false};
        const bool wait = co_await DialogService::instance().confirm(this, stillSaving);
        if (alive.expired()) co_return;
        if (!wait) break;
    }
    // The pane's writes go first, to the open vault's note service; the session then drains
    // them (and everything else) as it closes.
    co_await editorArea_->closeAll(kQuitFlushMs);
    if (alive.expired()) co_return;
    if (std::shared_ptr<VaultServices> services = std::exchange(services_, nullptr)) services->stop();
    panel_->setCurrentNote({});
    engine_->detach();
    model_->clear();
}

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

std::function<void(const QString&)> HomePage::stepForwarder() {
    return [this, alive = std::weak_ptr<bool>(alive_)](const QString& step) {
        if (!alive.expired() && stepListener_) stepListener_(step);
    };
}

QCoro::Task<void> HomePage::startVaultServices(std::shared_ptr<VaultSession> session) {
    attachList(session);
    VaultServices::Hooks hooks;
    hooks.vaultPath = session->vaultPath();
    hooks.storageLogEnabled = app_.settings().storageLogEnabled;
    const std::weak_ptr<bool> alive = alive_;
    hooks.onStep = stepForwarder();
    hooks.rescanList = [this, alive]() -> QCoro::Task<void> {
        if (!alive.expired()) co_await rescan();
    };
    const QString path = session->vaultPath();
    // The settings service outlives every window that uses it.
    hooks.recordInRegistry = [path, store = &app_.settingsStore()]() -> QCoro::Task<void> {
        VaultRegistry registry(*store);
        co_await registry.addRecent(path);
        co_await registry.setLastUsed(path);
    };
    hooks.backups = backups_.get();
    hooks.ai = ai_.get();
    hooks.reminders = reminders_.get();
    hooks.sync = sync_.get();
    hooks.session = session;
    std::shared_ptr<VaultServices> services = VaultServices::forVault(std::move(hooks));
    services_ = services;
    co_await services->start();
}

QCoro::Task<void> HomePage::resetWithRecoveryKey(QString path, QString name) {
    const std::weak_ptr<bool> alive = alive_;
    // Never under an open session of the same vault: its keys would no longer be the vault's.
    if (session_ && VaultRegistry::sameVault(session_->vaultPath(), path)) {
        showMessage(localized(QStringLiteral("This vault is open in this window; open another vault before resetting its password."),
                              QStringLiteral("此笔记库正在本窗口中打开；请先打开另一个笔记库，再重置其密码。")));
        co_return;
    }
    auto newKey = std::make_shared<QString>();
    DialogService::RecoveryReset reset = [path, newKey](QString key, QString password) -> QCoro::Task<std::optional<QString>> {
        const RecoveryResetResult result = co_await resetVaultPasswordWithRecoveryKey(path, key, password);
        if (!result.error) *newKey = result.newRecoveryKey;
        co_return result.error;
    };
    const bool done = co_await DialogService::instance().askRecoveryReset(this, name, reset);
    if (alive.expired()) co_return;
    if (!done) {
        showScreen();  // the keyboard back on the screen the panel covered
        co_return;
    }
    showMessage(localized(QStringLiteral("Vault Password Reset"), QStringLiteral("库密码已重置")));
    // The spent key opens nothing now: the new one is shown before anything else.
    co_await DialogService::instance().showRecoveryKey(this, *newKey);
    if (alive.expired()) co_return;
    co_await openVault(path, false, name);
}

QCoro::Task<bool> HomePage::openVault(QString path, bool silent, QString displayName, bool tellRefusedPassword) {
    const std::weak_ptr<bool> alive = alive_;
    if (openInProgress_) {
        Completion<bool> running = *openInProgress_;
        bool ok = false;
        try {
            ok = co_await running;
        } catch (...) {
        }
        if (alive.expired()) co_return false;
        if (ok && vaultDir_ && VaultRegistry::sameVault(*vaultDir_, path)) co_return true;
    }
    Completion<bool> done;
    openInProgress_ = done;
    switchingVault_ = true;
    const QString name = displayName.trimmed().isEmpty() ? vaultDisplayName(path) : displayName.trimmed();
    switchingLabel_ = name;
    bool ok = false;
    bool recoveryChosen = false;
    try {
        const VaultFolderKind kind = classifyVaultFolder(path);
        bool proceed = true;
        if (kind == VaultFolderKind::damaged) {
            proceed = false;
            showMessage(localized(QStringLiteral("This folder holds encrypted notes but no vault key file (mk.json); it was not opened."),
                                  QStringLiteral("此文件夹含有加密笔记，但缺少库密钥文件（mk.json），未打开。")));
        } else if (kind == VaultFolderKind::holdsVaults) {
            proceed = false;
            showMessage(localized(QStringLiteral("This folder holds a vault in \"%1\"; open that folder instead."),
                                  QStringLiteral("此文件夹的子文件夹“%1”是一个笔记库；请改为打开该文件夹。"))
                            .arg(QFileInfo(vaultInSubFolder(path).value_or(path)).fileName()));
        } else if (kind == VaultFolderKind::plainFolder) {
            const DialogService::Question makeVault{.title = localized(QStringLiteral("Make this folder a vault?"), QStringLiteral("将此文件夹设为笔记库？")),
                       .text = localized(QStringLiteral("The folder holds files but no vault. A new encrypted vault will be "
                                                        "created in it; its files stay as they are."),
                                         QStringLiteral("此文件夹中有文件但没有笔记库。将在其中新建一个加密笔记库，原有文件保持不变。")),
                       .confirm = localized(QStringLiteral("Create vault"), QStringLiteral("新建笔记库")),
                       .cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"))};
            proceed = co_await DialogService::instance().confirm(this, makeVault);
            if (alive.expired()) co_return false;
        }
        if (proceed) {
            const bool brandNew = kind != VaultFolderKind::existing;
            if (brandNew) QDir().mkpath(path);
            if (!bootstrapping_) showScreen();
            VaultOpening::Host host;
            host.askUnlock = [this](DialogService::Unlock request) { return askUnlock(std::move(request)); };
            host.askNew = [this](QString name) { return DialogService::instance().askNewPassword(this, std::move(name)); };
            host.beforeSwap = [this]() { return handOverCurrent(); };
            host.askStartEmptyIndex = [this](int noteFiles) {
                return DialogService::instance().confirm(this, emptyIndexQuestion(noteFiles));
            };
            host.settings = [this] { return app_.settings(); };
            host.takeHandedOver = [this, alive](QString vaultPath) -> std::optional<QString> {
                if (alive.expired() || !sessionPassword_) return std::nullopt;
                const qint64 age = Clock::current().nowMs() - sessionPassword_->atMs;
                if (sessionPassword_->canonPath != canonVaultPath(vaultPath) || age < 0 || age > 300'000) return std::nullopt;
                return sessionPassword_->password;
            };
            host.onStep = stepForwarder();
            host.displayName = name;
            auto opening = std::make_unique<VaultOpening>(path, std::move(host));
            std::shared_ptr<VaultSession> session;
            try {
                session = co_await opening->open(brandNew);
            } catch (const std::exception& e) {
                if (alive.expired()) co_return false;
                recoveryChosen = opening->recoveryKeyChosen();
                const ErrorCode code = errorCode(e);
                // With the recovery option chosen the reset follows; "cancelled" would say nothing new.
                if (!recoveryChosen) {
                    if (code == ErrorCode::wrongPassword) {
                        if (tellRefusedPassword) showMessage(userMessage(e));
                    } else if (dynamic_cast<const NotesWithoutIndexError*>(&e)) {
                        showMessage(userMessage(e));
                    }
                    else
                        showMessage(localized(QStringLiteral("Failed to open vault: "), QStringLiteral("打开笔记库失败：")) +
                                    userMessage(e));
                }
                log::error(kTag, QStringLiteral("open failed: ") + errorText(e));
            }
            if (alive.expired()) co_return false;
            if (!session && session_ && !session_->isOpen()) {
                // The new vault unlocked (the old one was handed over and closed) but a later
                // start step failed: no vault is open now.
                session_.reset();
                opening_.reset();
                vaultDir_.reset();
                engine_->detach();
            }
            if (session) {
                // The window's part of the vault: the old one was handed over before the
                // session replaced it.
                if (session_ && session_ != session) session_.reset();
                session_ = session;
                opening_ = std::move(opening);
                vaultDir_ = session->vaultPath();
                ok = true;
                co_await startVaultServices(session);
                if (alive.expired()) co_return true;
                locked_ = false;
                startAutoLockWatchdog();
                // The vault shows before anything is told about it (its recovery key, repairs).
                switchingVault_ = false;
                switchingLabel_.clear();
                showScreen();
                rebuild();
                if (!silent)
                    showMessage(localized(QStringLiteral("Opened vault: "), QStringLiteral("已打开笔记库：")) +
                                QFileInfo(*vaultDir_).fileName());
                if (brandNew && session_ == session) {
                    const std::optional<QString> hint = opening_->hint();
                    if (hint) co_await session->store().setVaultPasswordHint(hint);
                    const QString key = co_await session->store().setupRecoveryKey();
                    if (alive.expired()) co_return true;
                    showMessage(localized(QStringLiteral("Encryption enabled ✔"), QStringLiteral("加密已启用 ✔")));
                    co_await DialogService::instance().showRecoveryKey(this, key);
                    if (alive.expired()) co_return true;
                }
                // What the opening had to repair, told once the vault shows.
                if (session_ == session) {
                    if (std::optional<DialogService::Notice> notice = openReportNotice(session->store().openReport())) {
                        const DialogService::Notice told = *notice;
                        co_await DialogService::instance().inform(this, told);
                        if (alive.expired()) co_return true;
                    }
                }
            }
        }
    } catch (...) {
        if (!alive.expired()) {
            switchingVault_ = false;
            switchingLabel_.clear();
            openInProgress_.reset();
            showScreen();
            rebuild();
        }
        done.fail(std::current_exception());
        throw;
    }
    if (alive.expired()) co_return ok;
    switchingVault_ = false;
    switchingLabel_.clear();
    openInProgress_.reset();
    if (!vaultDir_ && !bootstrapping_) co_await refreshGate();
    if (alive.expired()) co_return ok;
    showScreen();
    rebuild();
    done.complete(ok);
    if (recoveryChosen) {
        // The unlock form's recovery option: the open ended as cancelled, the reset follows.
        auto recovering = resetWithRecoveryKey(path, name);
        Q_UNUSED(recovering);
    }
    co_return ok;
}

QCoro::Task<void> HomePage::createVaultFromGate() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<DialogService::NewVault> made =
        co_await DialogService::instance().askNewVault(this, defaultVaultsRoot());
    if (!made || alive.expired()) co_return;
    if (!QDir().mkpath(made->path)) {
        showMessage(localized(QStringLiteral("Failed to create directory: "), QStringLiteral("创建目录失败：")) + made->path);
        co_return;
    }
    const bool ok = co_await openVault(made->path, true, made->name);
    if (!ok || alive.expired()) co_return;
    // The label names the vault; a failure leaves the folder's name.
    try {
        fileio::ensureDir(QDir(made->path).filePath(QStringLiteral(".sync")));
        fileio::writeAtomicSync(QDir(made->path).filePath(QStringLiteral(".sync/vault.label")), made->name.toUtf8());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Writing the vault label"), e);
    }
    rebuild();
    showMessage(localized(QStringLiteral("Created and opened: "), QStringLiteral("已创建并打开：")) + made->name);
}

QCoro::Task<void> HomePage::openFolderFromGate() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> picked = co_await DialogService::instance().pickFolder(
        this, localized(QStringLiteral("Open vault folder"), QStringLiteral("打开笔记库文件夹")), defaultVaultsRoot());
    if (!picked || alive.expired()) co_return;
    co_await openVault(*picked);
}

// ---- Notes ----

QCoro::Task<void> HomePage::rescan() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = session_;
    if (!session) co_return;
    co_await engine_->scan();
    if (alive.expired() || session != session_) co_return;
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
    if (alive.expired() || session != session_ || currentEntry()) co_return;
    if (restoreTabs()) co_return;
    if (const std::shared_ptr<NoteEntry> target =
            explorer::restoreTarget(engine_->notes(), std::nullopt, editorArea_->tabs().lastOpenedNoteId()))
        co_await openNote(target->id());
}

bool HomePage::restoreTabs() {
    const AppSettings s = app_.settings();
    if (!s.enableMultiTab || !session_) return false;
    // Only notes of this vault that are still there come back.
    QList<std::shared_ptr<NoteEntry>> entries;
    int active = int(s.lastActiveTabIndex);
    const QString vault = QDir::cleanPath(session_->vaultPath());
    for (int i = 0; i < s.openedNotePaths.size(); ++i) {
        // The settings name a tab by its note's path: the entry it names tells its id and vault.
        const NoteEntry named(s.openedNotePaths[i], NoteMeta(QString(), false, NoteKind::note, std::nullopt, {}), QString());
        const std::optional<IndexRecord> record = named.isVaultNote() && named.vaultDir() == vault
                                                      ? session_->store().findRecord(named.noteId().toString())
                                                      : std::nullopt;
        if (!record || record->trashed) {
            if (i < s.lastActiveTabIndex) --active;
            continue;
        }
        entries << tabs::entryForRecord(session_->vaultPath(), *record);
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
    if (session_ && session_->isOpen())
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId))
            if (std::shared_ptr<NoteEntry> shared = session_->openNotes().entry(*id)) return shared;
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
    in.popout = [this](int index) { auto t = popoutTab(index); };
    in.mergeAllWindows = [this] { auto t = mergeAllWindows(); };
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
    hooks.session = [this, alive]() -> std::shared_ptr<VaultSession> { return alive.expired() ? nullptr : session_; };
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
        auto opening = openAttachmentLink(std::move(noteId), std::move(link));
        co_await std::move(opening);
    };
    hooks.metaLoaded = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (!alive.expired()) restorePaperHint(std::move(note));
    };
    hooks.appendToNote = [this, alive](QString text) {
        if (alive.expired()) return;
        auto t = appendContentToNote(text);
        Q_UNUSED(t);
    };
    hooks.latexFavoritesChanged = [&app = app_, alive](QStringList ids) {
        if (!alive.expired()) app.updateFullSettings(app.settings().copyWith({.latexFavoriteIds = ids}));
    };
    const auto follow = [this, alive](PaneMetaChange change) {
        return [this, alive, change](std::shared_ptr<NoteEntry> note) {
            if (!alive.expired()) followPaneMeta(std::move(note), change);
        };
    };
    hooks.pinToggled = follow(PaneMetaChange::pin);
    hooks.hiddenToggled = follow(PaneMetaChange::hidden);
    hooks.tagsChanged = follow(PaneMetaChange::tags);
    hooks.styleChanged = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (!alive.expired()) savePaperHint(std::move(note));
    };
    hooks.kindChanged = [this, alive, follow = follow(PaneMetaChange::kind)](std::shared_ptr<NoteEntry> note, NoteKind kind) {
        follow(note);
        // A kind chosen in the header offers the kind's style; the kind picker's does not.
        if (alive.expired() || pickingKind_) return;
        auto offering = offerKindStyle(std::move(note), kind);
        Q_UNUSED(offering);  // the kind is saved whatever the answer
    };
    hooks.lockChanged = [follow = follow(PaneMetaChange::lock)](std::shared_ptr<NoteEntry> note, bool) { follow(std::move(note)); };
    hooks.exportNote = [this, alive](std::shared_ptr<NoteEntry> note) {
        if (alive.expired()) return;
        auto t = exportNoteAsMarkdown(std::move(note));
        Q_UNUSED(t);
    };
    return std::make_unique<HomePaneHost>(pane, std::move(hooks));
}

void HomePage::runMoreAction(const QString& id) {
    if (runNoteMoreAction(id)) return;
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

QCoro::Task<void> HomePage::openNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = session_;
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
    std::shared_ptr<VaultSession> session = session_;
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
    if (alive.expired() || session != session_) co_return;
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
        if (!create || alive.expired() || session != session_) co_return;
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
    std::shared_ptr<VaultSession> session = session_;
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
        if (alive.expired() || session != session_) co_return;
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
            feedActivity();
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
        if (!quitting_) {
            auto t = quit();
            Q_UNUSED(t);
        }
        return true;
    }
    if (watched == window() && event->type() == QEvent::Close && !quitConfirmed_) {
        event->ignore();
        if (!quitting_) {
            auto t = quit();
            Q_UNUSED(t);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<bool> HomePage::quit() {
    const std::weak_ptr<bool> alive = alive_;
    quitting_ = true;
    const DialogService::Question quitQuestion{.title = localized(QStringLiteral("Quit Skerrow Notes"), QStringLiteral("退出 Skerrow Notes")),
               .text = localized(QStringLiteral("Are you sure you want to quit Skerrow Notes?"),
                                 QStringLiteral("确定要退出 Skerrow Notes 吗？")),
               .confirm = localized(QStringLiteral("Quit"), QStringLiteral("退出")),
               .cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消")),
               .dismissible = false};
    const bool yes = co_await DialogService::instance().confirm(this, quitQuestion);
    if (alive.expired()) co_return false;
    if (!yes) {
        quitting_ = false;
        co_return false;
    }
    // The final flush, bounded; when it runs out the window says which note is still saving
    // and lets the user wait or quit without it.
    while (true) {
        std::optional<QString> stillSavingTitle = co_await editorArea_->flushAllAndWait(kQuitFlushMs);
        if (alive.expired()) co_return false;
        if (!stillSavingTitle) {
            // The metadata of the open notes goes too; what is still not on disk after that is
            // named, as closing its tab would name it.
            co_await saveOpenMetadata();
            if (alive.expired()) co_return false;
            // Every open note counts, a note window's too: the open-notes model's list.
            const QStringList unsaved = session_ && session_->isOpen() ? session_->openNotes().unsavedTitles()
                                                                       : editorArea_->unsavedTitles();
            if (unsaved.isEmpty()) break;
            stillSavingTitle = unsaved.join(QStringLiteral(", "));
        }
        const QString title = *stillSavingTitle;
        const DialogService::Question stillSaving{.title = localized(QStringLiteral("Still saving"), QStringLiteral("仍在保存")),
                   .text = localized(QStringLiteral("This note is still being saved: %1. Wait for it, or quit without "
                                                    "its latest changes?"),
                                     QStringLiteral("这篇笔记仍在保存：%1。等待保存完成，还是放弃其最新修改并退出？"))
                               .arg(title),
                   .confirm = localized(QStringLiteral("Wait"), QStringLiteral("等待")),
                   .cancel = localized(QStringLiteral("Quit without them"), QStringLiteral("不保存并退出")),
                   .dismissible = false};
        const bool wait = co_await DialogService::instance().confirm(this, stillSaving);
        if (alive.expired()) co_return false;
        if (!wait) break;
    }
    // Locked, the text of failed saves the lock kept cannot be written without the password.
    if (const int kept = session_ ? int(session_->keptUnsaved().size()) : 0; kept > 0) {
        const bool giveUp = co_await DialogService::instance().confirm(this, keptTextQuestion(kept, true));
        if (alive.expired()) co_return false;
        if (!giveUp) {
            quitting_ = false;
            co_return false;
        }
        if (session_) session_->discardKeptSaves();
    }
    if (QWidget* w = window()) w->hide();
    if (std::shared_ptr<VaultServices> services = std::exchange(services_, nullptr)) services->stop();
    if (std::shared_ptr<VaultSession> s = session_) {
        const VaultSession::CloseReport report = co_await s->close();
        if (!report.complete())
            log::error(QStringLiteral("WindowClose"),
                       QStringLiteral("flush failed: unfinished ") + report.unfinished.join(QStringLiteral(", ")));
    }
    if (alive.expired()) co_return true;
    clearClipboardOnExit();
    quitConfirmed_ = true;
    if (QWidget* w = window(); w && w != this) w->close();
    QCoreApplication::quit();
    co_return true;
}

QCoro::Task<void> HomePage::saveOpenMetadata() {
    const std::weak_ptr<bool> alive = alive_;
    // The current note's through its own save (it takes the title field's text).
    if (meta_->dirty()) co_await meta_->save();
    if (alive.expired() || !session_) co_return;
    for (const std::shared_ptr<NoteEntry>& e : editorArea_->openEntries()) {
        std::shared_ptr<VaultSession> session = session_;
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

void HomePage::clearClipboardOnExit() {
    // Only text this program put there: another program's clipboard is left alone.
    if (!app_.settings().clearClipboardOnExit) return;
    ClipboardGuard::instance().clearOnExit();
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
        if (alive.expired() || !session_) co_return false;
        const bool written = co_await session_->notes().saveEntryMetadata(std::move(entry));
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
        auto t = switchOrCreateVault();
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

void HomePage::copyCurrentLink() {
    const std::shared_ptr<NoteEntry> current = currentEntry();
    if (!current) return;
    const QString title = current->title().trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                                                : current->title();
    ClipboardGuard::instance().setText(QStringLiteral("[[") + title + QStringLiteral("]]"),
                                       app_.settings().clearClipboardAfterSeconds);
    showSnack(localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")), 2000);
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
