#include "main/settings_owner.h"
#include "main/tag_centre_entry.h"

#include "config/s.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/diagnostics/diagnostic_service.h"
#include "core/sticker/material_library_service.h"
#include "core/distribution_channel.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_connection_check.h"
#include "main/agent_api_step.h"
#include "main/ai_settings_link.h"
#include "main/home_page.h"
#include "main/home_page_commands.h"
#include "main/notes_app.h"
#include "main/sync_step.h"
#include "main/vault_centre_host.h"
#include "main/vault_opening.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "services/session/note_migration.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/reminders/reminder_services.h"
#include "ui/home/editor_area.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "utils/owned_coroutine.h"

#include <QFileInfo>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

// The settings centre's sync passwords: the credential store's sync entries.
class KeychainSyncPasswords final : public SyncPasswords {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        std::optional<QString> stored = co_await SyncKeychain::instance().readPassword(key);
        co_return stored;
    }
    QCoro::Task<void> save(QString key, QString password) override {
        co_await SyncKeychain::instance().savePassword(key, password);
    }
    QCoro::Task<void> remove(QString key) override { co_await SyncKeychain::instance().deletePassword(key); }
};

}  // namespace

SettingsOwner::SettingsOwner(NotesApp& app, HomePage& page) : app_(app), page_(page) {}

SettingsOwner::~SettingsOwner() = default;

SettingsDialog* SettingsOwner::dialog() const { return dialog_.data(); }

void SettingsOwner::applyPatch(const AppSettingsPatch& patch) {
    const AppSettings before = app_.settings();
    const AppSettings next = before.copyWith(patch);
    if (next == before) return;
    app_.updateFullSettings(next);
    // The schedulers and the idle checks read the settings as they run (the backup scheduler
    // is built again when its settings change); these two keep their own copy.
    if (const std::shared_ptr<VaultSession> session = page_.windowVault().session())
        session->reminderServices().systemNotifications().updateEnabled(next.systemNotificationsEnabled);
    if (next.storageLogEnabled != before.storageLogEnabled) DiagnosticLog::instance().setFileLogEnabled(next.storageLogEnabled);
    // Remembering note passwords only while a note is shown: the others are forgotten now.
    if (next.npCachePolicy == QLatin1String("none") && before.npCachePolicy != QLatin1String("none")) {
        if (const std::shared_ptr<VaultSession> session = page_.windowVault().session()) {
            const std::shared_ptr<NoteEntry> open = page_.currentEntry();
            for (const QString& id : session->files().cachedNotePasswordIds())
                if (!open || id != open->id()) session->files().clearSessionCache(id);
        }
    }
}

QCoro::Task<bool> SettingsOwner::setupRecoveryKey() {
    co_await page_.windowVault().setupRecoveryKey();
    const std::shared_ptr<VaultSession> s = page_.windowVault().session();
    co_return s && s->store().hasRecoveryEntry();
}

QCoro::Task<void> SettingsOwner::testWebDav(QString url, QString user, QString password) {
    const bool skipChecks = app_.settings().webdavSkipCertVerification;
    // The approved certificate is the configured server's: another address is asked about anew.
    QString pin = AppSettings::sameWebDavServer(url, app_.settings().webdavUrl.value_or(QString()))
                      ? app_.settings().webdavPinnedCertSha256
                      : QString();
    bool asked = false;
    try {
        auto checked = checkWebDavConnection(url, user, password, skipChecks, pin);
        co_await std::move(checked);
    } catch (const UntrustedCertificate&) {
        if (!skipChecks) throw;
        asked = true;
    }
    if (asked) {
        // The trust question with the certificate's digest, as the vault centre asks it; a
        // refusal raises. The trusted certificate then serves the test again.
        QWidget* host = dialog_ ? static_cast<QWidget*>(dialog_.data()) : static_cast<QWidget*>(&page_);
        auto verified = verifyWebDavAccount(host, app_, url, user, password);
        pin = co_await std::move(verified);
        auto again = checkWebDavConnection(url, user, password, skipChecks, pin);
        co_await std::move(again);
    }
    // A certificate the user trusted is the one accepted from now on.
    if (skipChecks && pin != app_.settings().webdavPinnedCertSha256) applyPatch({.webdavPinnedCertSha256 = pin});
}

QCoro::Task<MigrationReport> SettingsOwner::migrate(bool dryRun, std::function<void(int, int, QString)> progress) {
    const std::shared_ptr<VaultSession> session = page_.windowVault().session();
    if (!session) throw StateError(localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库")));
    // The pass belongs to the vault's session, not to the dialog: it goes on when the dialog
    // closes and stops before its next note when the vault locks or closes.
    auto each = [progress](int i, int n, const QString&, const QString& title) {
        if (progress) progress(i, n, title);
    };
    const std::weak_ptr<VaultSession> weak = session;
    auto passwords = [weak](const QString& id) -> std::optional<QString> {
        const std::shared_ptr<VaultSession> s = weak.lock();
        return s ? s->files().getCachedNpPassword(id) : std::nullopt;
    };
    const std::weak_ptr<bool> alive = alive_;
    MigrationReport report = co_await session->noteMigration().migrateAll(session, dryRun, each, passwords);
    if (alive.expired()) co_return report;
    // A lock or a vault switch stopped the pass (and closed the dialog): said here, where the
    // user is now.
    const bool stopped = std::any_of(report.results.begin(), report.results.end(), [](const NoteMigrationResult& r) {
        return r.errorReason == QLatin1String("The vault was locked or closed");
    });
    if (stopped)
        page_.showSnack(localized(QStringLiteral("Migration stopped: the vault was locked or closed. Run it again "
                                                 "once the vault is open."),
                                  QStringLiteral("迁移已停止：笔记库已锁定或关闭。请在打开笔记库后重新运行。")),
                        5000, true);
    if (!dryRun && page_.windowVault().session() == session) co_await page_.windowNotes().rescan();
    co_return report;
}

QCoro::Task<void> SettingsOwner::open(std::optional<QString> initialSection) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.windowVault().session();
    if (!session) {
        const DialogService::Notice hint{.title = localized(QStringLiteral("Hint"), QStringLiteral("提示")),
                                         .text = localized(QStringLiteral("Please open a vault first"),
                                                           QStringLiteral("请先打开一个笔记库"))};
        co_await DialogService::instance().inform(&page_, hint);
        co_return;
    }
    if (dialog_) {
        dialog_->selectSection(SettingsDialog::resolveInitialSection(initialSection));
        co_return;
    }
    SettingsDialog::Inputs in;
    in.current = [this] { return app_.settings(); };
    in.apply = [this](const AppSettingsPatch& p) { applyPatch(p); };
    in.onLockAll = [this] {
        auto t = page_.windowVault().lockAllNotes();
        Q_UNUSED(t);
    };
    in.notesUnlocked = [this] {
        const std::shared_ptr<VaultSession> s = page_.windowVault().session();
        return s && s->files().hasCachedNotePasswords();
    };
    in.recoveryKeySet = session->store().hasRecoveryEntry();
    // Plain lambdas around member coroutines: a lambda's captures end with the dialog, the
    // owner outlives it.
    in.onSetupRecoveryKey = [this] { return setupRecoveryKey(); };
    in.testWebDav = [this](QString url, QString user, QString password) {
        return testWebDav(std::move(url), std::move(user), std::move(password));
    };
    in.syncPasswords = std::make_shared<KeychainSyncPasswords>();
    in.materialLibrary = &MaterialLibraryService::instance();
    in.themeMode = [this] { return themeModeText(app_.themeMode()); };
    in.onToggleThemeMode = [this] { app_.toggleThemeMode(); };
    in.accentColor = [this] { return app_.seed(); };
    in.onAccentColorPicked = [this](QColor c) { app_.pickSeed(c); };
    in.onShowShortcuts = [this] { page_.commands().openShortcuts(); };
    in.onOpenUserGuide = [this] { page_.commands().openUserGuide(); };
    in.onShowAbout = [this] { page_.commands().openAbout(); };
    in.onOpenVaultCenter = [this] {
        auto t = page_.openVaultCentre();
        Q_UNUSED(t);
    };
    in.onOpenTagCenter = [this] { auto t = openTagCentre(&page_); };
    in.migrationStatus = ownedCoroutine([this]() -> QCoro::Task<MigrationStatus> {
        const std::shared_ptr<VaultSession> session = page_.windowVault().session();
        if (!session)
            throw StateError(localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库")));
        MigrationStatus status = co_await session->migration().getStatus();
        co_return status;
    });
    in.migrate = [this](bool dryRun, std::function<void(int, int, QString)> progress) {
        return migrate(dryRun, std::move(progress));
    };
    in.latestMigrationReport = [this]() -> std::optional<MigrationReport> {
        const std::shared_ptr<VaultSession> s = page_.windowVault().session();
        if (!s) return std::nullopt;
        return MigrationReport::loadLatest(s->vaultPath());
    };
    in.snack = [this](QString text, bool warning) { page_.showSnack(text, 3000, warning); };
    const QString dir = session->vaultPath();
    in.vaultDir = dir;
    in.buildDiagnosticPackage = [](QString vaultRoot) {
        return DiagnosticService::instance().buildPackageBytes(std::move(vaultRoot));
    };
    in.setStorageLogEnabled = [](bool on) { DiagnosticLog::instance().setFileLogEnabled(on); };
    in.vaultLabel = vaultDisplayName(dir);
    in.compactLayout = page_.editorArea() && page_.editorArea()->compact();
    in.initialSection = initialSection;
    in.languageLocked = kLanguageLocked();
    in.ai = makeAiServiceSettingsLink();
    in.agentApi = page_.agentApi().settingsLink();
    ModalOverlay* overlay = SettingsDialog::show(&page_, std::move(in));
    dialog_ = qobject_cast<SettingsDialog*>(overlay->panel());
    // Changes made elsewhere (another window, a dialog opened from here) show at once.
    QObject::connect(&app_, &NotesApp::settingsChangedBroadcast, dialog_, [this] {
        if (dialog_) dialog_->followSettings();
    });
    QObject::connect(&app_, &NotesApp::rebuilt, dialog_, [this] {
        if (dialog_) dialog_->followSettings();
    });
    // The centre is for an open vault: a lock or a switch closes it.
    QObject::connect(&page_, &HomePage::screenShown, dialog_, [this](HomePage::Screen screen) {
        if (dialog_ && screen != HomePage::Screen::notes) dialog_->close();
    });
    // The overlay may go with the page (a test's end, the window closing): the wait ends too.
    co_await nextEmissionOrEnd(overlay, &ModalOverlay::closed);
    if (alive.expired()) co_return;
    // Sync follows the settings of the vault that is open now.
    co_await page_.sync().configureSyncForCurrentVault();
}

}  // namespace skerrow
