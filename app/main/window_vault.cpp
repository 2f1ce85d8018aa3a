#include "main/window_vault.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/vault_registry.h"
#include "core/cache/image_lru_cache.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/vault_identity.h"
#include "core/tags/tag_service_v2.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "main/cloud_vault_link.h"
#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "main/vault_open_report.h"
#include "main/vault_opening.h"
#include "main/vault_recovery.h"
#include "models/note_model.h"
#include "platform/platform_utils.h"
#include "platform/window_host.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/process/clipboard_guard.h"
#include "services/process/local_auth_service.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/session/open_notes.h"
#include "services/reminders/reminder_services.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/sync_crypto.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/editor_area.h"
#include "ui/sync/cloud_sync_wizard.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace skerrow {

namespace {

// The log tags the flows had on the page, kept for whoever reads the log.
const QString kTag = QStringLiteral("HomePage");
const QString kSwitchTag = QStringLiteral("VaultSwitch");
const QString kLockTag = QStringLiteral("AutoLock");
const QString kKeyTag = QStringLiteral("Keyguard");

// A chosen folder whose only entry is an empty folder means that inner folder.
QString switchTarget(const QString& chosen) {
    const QDir dir(chosen);
    if (!dir.exists()) return chosen;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QFileInfoList all = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (all.size() != 1 || entries.size() != 1 || !entries.front().isDir()) return chosen;
    QDir inner(entries.front().absoluteFilePath());
    if (!inner.isReadable()) return chosen;
    return inner.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty()
               ? entries.front().absoluteFilePath()
               : chosen;
}

// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<bool> unlockStore(std::shared_ptr<VaultSession> session) {
    try {
        // The store asks through the opening's prompt: the unlock screen, never the credential store.
        co_await session->store().list();
    } catch (const std::exception& e) {
        log::info(kLockTag, QStringLiteral("unlock after the auto-lock ended: ") + errorText(e));
    }
    co_return session->store().isUnlocked();
}

QCoro::Task<std::optional<QString>> checkVaultPassword(std::weak_ptr<EncryptedRepo> weakStore, QString typed) {
    const std::shared_ptr<EncryptedRepo> store = weakStore.lock();
    if (store && co_await store->verifyVaultPassword(typed)) co_return std::nullopt;
    co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
}

}  // namespace

WindowVault::WindowVault(NotesApp& app, Host& host) : app_(app), host_(host) {}

WindowVault::~WindowVault() {
    *alive_ = false;
    // A start still running its steps ends at its next turn instead of starting more.
    if (services_) services_->abandon();
    // The window goes with its vault open and no quit path closed it: the vault closes on its
    // own. The close holds the session, so work it has running (a save, a draft, an index
    // rebuild) ends before the parts it works on are freed, not after.
    if (session_ && session_->isOpen()) {
        QCoro::Task<VaultSession::CloseReport> closing = session_->close();
        Q_UNUSED(closing);  // dropped: the close runs on to its end by itself
    }
}

void WindowVault::showMessage(const QString& text) { SignalService::instance().emitSignal(SignalType::info, text); }

// ---- Launch ----

QCoro::Task<void> WindowVault::openOnLaunch() {
    const std::weak_ptr<bool> alive = alive_;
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
    if (failure) std::rethrow_exception(failure);
}

// ---- Opening ----

QCoro::Task<DialogService::UnlockAnswer> WindowVault::askUnlock(DialogService::Unlock request) {
    const std::weak_ptr<bool> alive = alive_;
    // Requests that meet the unlock screen already shown share its answer.
    if (host_.unlockScreenShown() && unlockAnswer_) {
        Completion<DialogService::UnlockAnswer> shown = *unlockAnswer_;
        co_return co_await shown;
    }
    if (!bootstrapping_ && !locked_) co_return co_await DialogService::instance().askPassword(parent(), std::move(request));
    // At launch, and after the auto-lock, the unlock screen asks instead of a dialog.
    Completion<DialogService::UnlockAnswer> answer;
    unlockAnswer_ = answer;
    // After the auto-lock: the text it had to keep because its saves failed is said there.
    const std::optional<int> kept = locked_ && session_ ? std::optional<int>(int(session_->keptUnsaved().size())) : std::nullopt;
    host_.presentUnlockScreen(std::move(request), kept, answer);
    log::info(kTag, QStringLiteral("unlock screen shown"));
    const DialogService::UnlockAnswer result = co_await answer;
    if (alive.expired()) co_return result;
    unlockAnswer_.reset();
    host_.dismissUnlockScreen();
    co_return result;
}

QCoro::Task<void> WindowVault::handOverCurrent() {
    const std::weak_ptr<bool> alive = alive_;
    // As at the quit: a note whose write fails or runs out of time is named, and the user waits
    // for it or switches without its latest changes (the closing vault cannot keep them).
    while (true) {
        const std::optional<QString> stillSavingTitle = co_await host_.editorArea().flushAllAndWait(kQuitFlushMs);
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
        const bool wait = co_await DialogService::instance().confirm(parent(), stillSaving);
        if (alive.expired()) co_return;
        if (!wait) break;
    }
    // The pane's writes go first, to the open vault's note service; the session then drains
    // them (and everything else) as it closes.
    co_await host_.editorArea().closeAll(kQuitFlushMs);
    if (alive.expired()) co_return;
    if (std::shared_ptr<VaultServices> services = std::exchange(services_, nullptr)) services->stop();
    host_.detachList();
}

std::function<void(const QString&)> WindowVault::stepForwarder() {
    return [this, alive = std::weak_ptr<bool>(alive_)](const QString& step) {
        if (!alive.expired() && stepListener_) stepListener_(step);
    };
}

QCoro::Task<void> WindowVault::startVaultServices(std::shared_ptr<VaultSession> session) {
    host_.attachList(session);
    VaultServices::Hooks hooks;
    hooks.vaultPath = session->vaultPath();
    hooks.storageLogEnabled = app_.settings().storageLogEnabled;
    hooks.onStep = stepForwarder();
    // The notes screen shows with the list's rows; the later steps go on behind it.
    hooks.listShown = [this, alive = std::weak_ptr<bool>(alive_), weak = std::weak_ptr<VaultSession>(session)] {
        if (alive.expired() || weak.lock() != session_) return;
        // At launch the notes on screen end the bootstrap: a later step's prompt is a dialog
        // over them, not the unlock screen.
        bootstrapping_ = false;
        switchingVault_ = false;
        switchingLabel_.clear();
        host_.showScreen();
        host_.rebuild();
    };
    const QString path = session->vaultPath();
    // The settings service outlives every window that uses it.
    hooks.recordInRegistry = ownedCoroutine([path, store = &app_.settingsStore()]() -> QCoro::Task<void> {
        VaultRegistry registry(*store);
        co_await registry.addRecent(path);
        co_await registry.setLastUsed(path);
    });
    host_.addServiceHooks(hooks, session);
    hooks.stickers = &stickers_;
    hooks.session = session;
    std::shared_ptr<VaultServices> services = VaultServices::forVault(std::move(hooks));
    services_ = services;
    co_await services->start();
    // The later steps (restored tabs, reminders, tags) read and dropped on workers too.
    releaseFreedMemorySoon();
}

QCoro::Task<void> WindowVault::resetWithRecoveryKey(QString path, QString name) {
    const std::weak_ptr<bool> alive = alive_;
    // Never under an open session of the same vault: its keys would no longer be the vault's.
    if (session_ && VaultRegistry::sameVault(session_->vaultPath(), path)) {
        showMessage(localized(QStringLiteral("This vault is open in this window; open another vault before resetting its password."),
                              QStringLiteral("此笔记库正在本窗口中打开；请先打开另一个笔记库，再重置其密码。")));
        co_return;
    }
    // One verification: the key opens the vault, then the new password is asked, then the new
    // key is shown before the entry closes (the spent key opens nothing any more).
    QPointer<QWidget> host(parent());
    DialogService::RecoveryEntry entry;
    entry.vaultName = name;
    entry.throttle = UnlockThrottle::instance().getState(recoveryThrottleKey(path));
    entry.reset = ownedCoroutine([path, name, host](QString key) -> QCoro::Task<RecoveryVerdict> {
        AskNewVaultPassword ask = ownedCoroutine([name, host]() -> QCoro::Task<std::optional<NewVaultPassword>> {
            if (!host) co_return std::nullopt;
            DialogService::ChangePassword request;
            request.vaultName = name;
            const std::optional<DialogService::NewPassword> made =
                co_await DialogService::instance().askChangedPassword(host, request);
            if (!made) co_return std::nullopt;
            co_return NewVaultPassword{made->password, made->hint};
        });
        const RecoveryResetResult result = co_await resetVaultPasswordWithRecoveryKey(path, key, ask);
        if (result.cancelled) co_return RecoveryVerdict{RecoveryVerdict::Outcome::cancelled, {}};
        if (result.wrongKey)
            co_return RecoveryVerdict{RecoveryVerdict::Outcome::wrongKey, result.error.value_or(QString())};
        if (result.error) co_return RecoveryVerdict{RecoveryVerdict::Outcome::failed, *result.error};
        if (host) co_await DialogService::instance().showRecoveryKey(host, result.newRecoveryKey, true);
        co_return RecoveryVerdict{RecoveryVerdict::Outcome::reset, {}};
    });
    const bool done = co_await DialogService::instance().askRecoveryReset(parent(), std::move(entry));
    if (alive.expired()) co_return;
    if (!done) {
        host_.showScreen();  // the keyboard back on the screen the panel covered
        co_return;
    }
    showMessage(localized(QStringLiteral("Vault Password Reset"), QStringLiteral("库密码已重置")));
    co_await openVault(path, false, name);
}

QCoro::Task<bool> WindowVault::openVault(QString path, bool silent, QString displayName, bool tellRefusedPassword) {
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
            proceed = co_await DialogService::instance().confirm(parent(), makeVault);
            if (alive.expired()) co_return false;
        }
        if (proceed) {
            const bool brandNew = kind != VaultFolderKind::existing;
            if (brandNew) QDir().mkpath(path);
            if (!bootstrapping_) host_.showScreen();
            VaultOpening::Host host;
            // The opening outlives the window when it closes mid-way (its store's work runs on
            // threads): once the window is gone it asks nothing, hands nothing over and keeps
            // or forgets the password as the settings said when it began.
            host.askUnlock = ownedCoroutine([this, alive](DialogService::Unlock request) -> QCoro::Task<DialogService::UnlockAnswer> {
                if (alive.expired()) co_return DialogService::UnlockAnswer{};
                co_return co_await askUnlock(std::move(request));
            });
            host.askNew = ownedCoroutine([this, alive](QString name) -> QCoro::Task<std::optional<DialogService::NewPassword>> {
                if (alive.expired()) co_return std::nullopt;
                co_return co_await DialogService::instance().askNewPassword(parent(), std::move(name));
            });
            host.beforeSwap = ownedCoroutine([this, alive]() -> QCoro::Task<void> {
                if (!alive.expired()) co_await handOverCurrent();
            });
            host.askStartEmptyIndex = ownedCoroutine([this, alive](int noteFiles) -> QCoro::Task<bool> {
                if (alive.expired()) co_return false;
                co_return co_await DialogService::instance().confirm(parent(), emptyIndexQuestion(noteFiles));
            });
            host.settings = [this, alive, atStart = app_.settings()] { return alive.expired() ? atStart : app_.settings(); };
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
                host_.detachList();
            }
            if (session) {
                // The window's part of the vault: the old one was handed over before the
                // session replaced it.
                if (session_ && session_ != session) session_.reset();
                session_ = session;
                // Tag changes that could not be saved reach the user; a damaged tag document
                // offers to start it afresh.
                session->tags().onSaveFailed = [](const QString& message, std::function<void()> startAfresh) {
                    SignalService::instance().emitSignal(SignalType::error, message, std::move(startAfresh));
                };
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
                host_.showScreen();
                host_.rebuild();
                if (!silent)
                    showMessage(localized(QStringLiteral("Opened vault: "), QStringLiteral("已打开笔记库：")) +
                                QFileInfo(*vaultDir_).fileName());
                if (brandNew && session_ == session) {
                    const std::optional<QString> hint = opening_->hint();
                    if (hint) co_await session->store().setVaultPasswordHint(hint);
                    const QString key = co_await session->store().setupRecoveryKey();
                    if (alive.expired()) co_return true;
                    showMessage(localized(QStringLiteral("Encryption enabled ✔"), QStringLiteral("加密已启用 ✔")));
                    co_await DialogService::instance().showRecoveryKey(parent(), key, false);
                    if (alive.expired()) co_return true;
                }
                // What the opening had to repair, told once the vault shows.
                if (session_ == session) {
                    if (std::optional<DialogService::Notice> notice = openReportNotice(session->store().openReport())) {
                        const DialogService::Notice told = *notice;
                        co_await DialogService::instance().inform(parent(), told);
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
            host_.showScreen();
            host_.rebuild();
        }
        done.fail(std::current_exception());
        throw;
    }
    if (alive.expired()) co_return ok;
    switchingVault_ = false;
    switchingLabel_.clear();
    openInProgress_.reset();
    if (!vaultDir_ && !bootstrapping_) co_await host_.refreshGate();
    if (alive.expired()) co_return ok;
    host_.showScreen();
    host_.rebuild();
    done.complete(ok);
    if (recoveryChosen) {
        // The unlock form's recovery option: the open ended as cancelled, the reset follows.
        auto recovering = resetWithRecoveryKey(path, name);
        Q_UNUSED(recovering);
    }
    co_return ok;
}

QCoro::Task<void> WindowVault::createVaultFromGate() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<DialogService::NewVault> made =
        co_await DialogService::instance().askNewVault(parent(), defaultVaultsRoot());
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
    host_.rebuild();
    showMessage(localized(QStringLiteral("Created and opened: "), QStringLiteral("已创建并打开：")) + made->name);
}

QCoro::Task<std::optional<QString>> WindowVault::askVaultToOpen() {
    const std::weak_ptr<bool> alive = alive_;
    QStringList recents;
    try {
        VaultRegistry registry(app_.settingsStore());
        recents = co_await registry.listRecent();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("list recent vaults"), e);
    }
    if (alive.expired()) co_return std::nullopt;
    DialogService::OpenVaultRequest request;
    request.initialPath = QDir::toNativeSeparators(defaultVaultsRoot());
    for (const QString& path : recents)
        if (!path.trimmed().isEmpty()) request.recentPaths << path;
    const DialogService::OpenVaultAnswer answer = co_await DialogService::instance().askOpenVault(parent(), std::move(request));
    if (alive.expired()) co_return std::nullopt;
    // The cloud's way in opens once the dialog has gone.
    if (answer.syncFromCloud && syncFromCloud) syncFromCloud();
    co_return std::optional<QString>(answer.path);
}

QCoro::Task<void> WindowVault::openCloudSyncWizard(bool storedAccount) {
    const std::weak_ptr<bool> alive = alive_;
    const AppSettings s = app_.settings();
    CloudSyncWizardModel::Options options;
    options.baseDir = defaultVaultsRoot();
    options.webdavUrl = s.webdavUrl;
    options.webdavUser = s.webdavUser;
    options.skipCertVerification = s.webdavSkipCertVerification;
    options.pinnedSha256 = s.webdavPinnedCertSha256;
    const QString url = s.webdavUrl.value_or(QString()).trimmed();
    const QString user = s.webdavUser.value_or(QString()).trimmed();
    options.skipCredentials = storedAccount && !url.isEmpty() && s.syncProvider == CloudSyncWizardModel::kWebDav;
    if (options.skipCredentials) {
        try {
            QCoro::Task<std::optional<QString>> read = SyncKeychain::instance().readPassword(SyncKeychain::accountKey(url, user));
            options.initialPassword = co_await std::move(read);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("read the sync password"), e);
        }
        if (alive.expired()) co_return;
    }
    QCoro::Task<std::optional<CloudSyncWizardResult>> shown = CloudSyncWizard::open(parent(), std::move(options));
    std::optional<CloudSyncWizardResult> result = co_await std::move(shown);
    if (!result || alive.expired()) co_return;

    CloudVaultLink::Host link;
    link.settings = [this] { return app_.settings(); };
    link.saveSettings = [this](const AppSettings& next) { app_.updateFullSettings(next); };
    link.crypto = std::make_shared<StoreSyncCrypto>();
    link.askPassword = ownedCoroutine([this, alive](DialogService::Unlock request) -> QCoro::Task<DialogService::UnlockAnswer> {
        if (alive.expired()) co_return DialogService::UnlockAnswer{};
        co_return co_await DialogService::instance().askPassword(parent(), std::move(request));
    });
    link.inform = ownedCoroutine([this, alive](DialogService::Notice notice) -> QCoro::Task<void> {
        if (!alive.expired()) co_await DialogService::instance().inform(parent(), std::move(notice));
    });
    link.handOver = [this, alive](QString path, QString password) {
        if (!alive.expired()) handOverPassword(path, password);
    };
    link.forgetHandOver = [this, alive] {
        if (!alive.expired()) forgetSessionPassword();
    };
    // The link says itself why an opening failed.
    link.open = ownedCoroutine([this, alive](QString path) -> QCoro::Task<bool> {
        if (alive.expired()) co_return false;
        co_return co_await openVault(path, true, {}, false);
    });
    link.snack = [this, alive](const QString& text, int ms) {
        if (!alive.expired()) host_.showSnack(text, ms, false);
    };
    QCoro::Task<CloudVaultLink::Outcome> linking = CloudVaultLink::run(std::move(link), std::move(*result));
    const CloudVaultLink::Outcome outcome = co_await std::move(linking);
    if (!alive.expired() && outcome == CloudVaultLink::Outcome::linked) host_.rebuild();
}

QCoro::Task<void> WindowVault::openFolderFromGate() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> picked = co_await askVaultToOpen();
    if (!picked || alive.expired()) co_return;
    co_await openVault(*picked);
}

// ---- Notes ----

void WindowVault::handOverPassword(const QString& vaultPath, const QString& password) {
    sessionPassword_ = SessionPassword{password, canonVaultPath(vaultPath), Clock::current().nowMs()};
    // Kept no longer than its one hand-over needs.
    sessionPasswordWipe_.start(300'000, [this] { forgetSessionPassword(); });
}

void WindowVault::forgetSessionPassword() {
    if (sessionPassword_) sessionPassword_->password.fill(QLatin1Char('\0'));
    sessionPassword_.reset();
    sessionPasswordWipe_.stop();
}

std::optional<QString> WindowVault::takeSessionPasswordFor(const QString& vaultPath) {
    if (!sessionPassword_) return std::nullopt;
    const qint64 age = Clock::current().nowMs() - sessionPassword_->atMs;
    if (sessionPassword_->canonPath != canonVaultPath(vaultPath) || age < 0 || age > 300'000) return std::nullopt;
    const QString password = sessionPassword_->password;
    forgetSessionPassword();
    return password;
}

QCoro::Task<void> WindowVault::showVaultSwitcher() {
    const std::weak_ptr<bool> alive = alive_;
    DialogService::VaultSwitcher content;
    if (vaultDir_) content.current = DialogService::VaultRow{*vaultDir_, readVaultLabel(*vaultDir_), false};
    QStringList recents;
    try {
        VaultRegistry registry(app_.settingsStore());
        recents = co_await registry.listRecent();
    } catch (const std::exception& e) {
        log::swallowed(kSwitchTag, QStringLiteral("list recent vaults"), e);
    }
    if (alive.expired()) co_return;
    const AppSettings settings = app_.settings();
    for (const QString& path : otherExistingVaults(recents, vaultDir_))
        content.others << DialogService::VaultRow{path, readVaultLabel(path), settings.requireBiometricFor(path)};
    const DialogService::VaultChoice choice = co_await DialogService::instance().showVaultSwitcher(parent(), content);
    if (alive.expired()) co_return;
    using A = DialogService::VaultAction;
    switch (choice.action) {
    case A::none:
        break;
    case A::open:
        co_await explorerUnlockVault(choice.path);
        break;
    case A::openBiometric:
        co_await explorerUnlockVaultWithBiometric(choice.path);
        break;
    case A::rename:
        co_await promptRenameVaultLabel(choice.path);
        if (!alive.expired()) host_.rebuild();
        break;
    case A::openFolder:
        if (!openInFileExplorer(choice.path))
            showMessage(localized(QStringLiteral("Could not open the folder"), QStringLiteral("无法打开文件夹")));
        break;
    case A::remove: {
        // The folder stays on disk; only the list forgets it.
        try {
            VaultRegistry registry(app_.settingsStore());
            co_await registry.removeRecent(choice.path);
        } catch (const std::exception& e) {
            if (!alive.expired()) showMessage(userMessage(e));
        }
        if (!alive.expired()) co_await showVaultSwitcher();
        break;
    }
    case A::openOther:
        co_await switchOrCreateVault(false);
        break;
    case A::newVault:
        co_await switchOrCreateVault(true);
        break;
    case A::changePassword:
        co_await changeVaultPassword();
        break;
    case A::setupRecoveryKey:
        co_await setupRecoveryKey();
        break;
    case A::lock: {
        // Not awaited: the lock goes on to the unlock screen and waits there for the user.
        auto t = lockVaultNow();
        Q_UNUSED(t);
        break;
    }
    }
}

QCoro::Task<bool> WindowVault::explorerUnlockVault(QString path) {
    if (!QFileInfo(path).isDir()) {
        showMessage(localized(QStringLiteral("Vault directory does not exist"), QStringLiteral("笔记库目录不存在")));
        co_return false;
    }
    co_return co_await openListedVault(path);
}

QCoro::Task<bool> WindowVault::openListedVault(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    if (!vaultDir_ || VaultRegistry::sameVault(*vaultDir_, path)) co_return co_await openVault(path);
    const bool ok = co_await openVault(path, true, {}, false);
    if (alive.expired()) co_return ok;
    if (ok)
        showMessage(localized(QStringLiteral("Switched to vault: "), QStringLiteral("已切换到笔记库：")) + QFileInfo(path).fileName());
    else
        showMessage(localized(QStringLiteral("Not switched (cancelled or password incorrect)"), QStringLiteral("未切换（取消或口令错误）")));
    co_return ok;
}

QCoro::Task<bool> WindowVault::explorerUnlockVaultWithBiometric(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    if (!QFileInfo(path).isDir()) {
        showMessage(localized(QStringLiteral("Vault directory does not exist"), QStringLiteral("笔记库目录不存在")));
        co_return false;
    }
    if (!co_await LocalAuthService::isSupported()) {
        if (alive.expired()) co_return false;
        showMessage(localized(QStringLiteral("Biometric not supported on this device"), QStringLiteral("当前设备不支持生物识别")));
        co_return co_await explorerUnlockVault(path);
    }
    const QString reason = localized(QStringLiteral("Unlock \"%1\""), QStringLiteral("解锁「%1」")).arg(readVaultLabel(path));
    if (!co_await LocalAuthService::authenticate(reason)) {
        if (!alive.expired())
            showMessage(localized(QStringLiteral("Biometric authentication failed"), QStringLiteral("生物识别验证失败")));
        co_return false;
    }
    if (alive.expired()) co_return false;
    try {
        const QString fingerprint = vaultFingerprint(path);
        const std::optional<QString> password =
            co_await VaultKeychain::instance().readPasswordIfFingerprintMatches(path, fingerprint);
        if (alive.expired()) co_return false;
        if (password && !password->isEmpty()) handOverPassword(path, *password);
    } catch (const std::exception& e) {
        log::swallowed(kSwitchTag, QStringLiteral("read the remembered password"), e);
    }
    if (alive.expired()) co_return false;
    const bool ok = co_await openListedVault(path);
    if (!alive.expired()) forgetSessionPassword();
    co_return ok;
}

QCoro::Task<void> WindowVault::promptRenameVaultLabel(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    DialogService::TextRequest request;
    request.title = localized(QStringLiteral("Rename Vault Display Name"), QStringLiteral("重命名库显示名称"));
    request.label = localized(QStringLiteral("Display Name"), QStringLiteral("显示名称"));
    request.detail = path;
    request.hint = localized(QStringLiteral("e.g., Work Journal / Life Notes"), QStringLiteral("例如：工作日志 / 生活随记"));
    request.text = readVaultLabel(path);
    request.maxLength = 50;
    const std::optional<QString> typed = co_await DialogService::instance().askText(parent(), request);
    if (alive.expired() || !typed || typed->trimmed().isEmpty()) co_return;
    try {
        writeVaultLabel(path, *typed);
        writeVaultLabelMeta(path, QDateTime::currentDateTimeUtc());
    } catch (const std::exception& e) {
        showMessage(userMessage(e));
        co_return;
    }
    host_.rebuild();
    showMessage(localized(QStringLiteral("Renamed to \"%1\""), QStringLiteral("已重命名为「%1」")).arg(typed->trimmed()));
}

QCoro::Task<void> WindowVault::switchOrCreateVault(bool newVault) {
    const std::weak_ptr<bool> alive = alive_;
    if (newVault) {
        co_await createVaultFromGate();
        co_return;
    }
    if (switchingVault_ || openInProgress_) co_return;
    switchingVault_ = true;
    auto finish = [this, alive] {
        if (alive.expired()) return;
        if (switchingVault_ || !switchingLabel_.isEmpty()) {
            switchingVault_ = false;
            switchingLabel_.clear();
            host_.showScreen();
            host_.rebuild();
        }
    };
    try {
        const std::optional<QString> picked = co_await askVaultToOpen();
        if (alive.expired()) co_return;
        if (!picked || picked->trimmed().isEmpty()) {
            finish();
            co_return;
        }
        const QString target = switchTarget(QDir::cleanPath(picked->trimmed()));
        if (!QDir().mkpath(target)) {
            finish();
            showMessage(localized(QStringLiteral("Failed to create directory: "), QStringLiteral("创建目录失败：")) + target);
            co_return;
        }
        if (QFileInfo::exists(QDir(target).filePath(QStringLiteral("mk.json")))) {
            // Asked and checked here, before the splash and before the open vault is handed over.
            UnlockThrottle& throttle = UnlockThrottle::instance();
            const ThrottleState state = throttle.getState(target);
            const VaultKeyFileSummary keyFile = readVaultKeyFileSummary(target);
            DialogService::Unlock request;
            request.vaultName = readVaultLabel(target);
            request.cooldownSeconds = int((state.remainingMs + 999) / 1000);
            request.throttle = state;
            request.hint = keyFile.hint;
            request.validator = ownedCoroutine([target](QString typed) -> QCoro::Task<std::optional<QString>> {
                UnlockThrottle& t = UnlockThrottle::instance();
                if (const ThrottleState now = t.getState(target); now.mustWait())
                    co_return localizedCount((now.remainingMs + 999) / 1000,
                                             QStringLiteral("Too many attempts. Please wait %1 second."),
                                             QStringLiteral("Too many attempts. Please wait %1 seconds."),
                                             QStringLiteral("尝试次数过多，请等待 %1 秒。"))
                        .arg((now.remainingMs + 999) / 1000);
                if (co_await EncryptedRepo::verifyPasswordForVault(target, typed)) {
                    t.recordSuccess(target);
                    co_return std::nullopt;
                }
                t.recordFail(target);
                co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
            });
            const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(parent(), std::move(request));
            if (alive.expired()) co_return;
            if (!answer.password || answer.password->isEmpty()) {
                finish();
                showMessage(localized(QStringLiteral("Not switched (cancelled)"), QStringLiteral("未切换（取消）")));
                co_return;
            }
            handOverPassword(target, *answer.password);
        }
        switchingLabel_ = readVaultLabel(target);
        host_.showScreen();
        // openVault runs its own switching state; this flow's guard is released for it.
        switchingVault_ = false;
        const bool ok = co_await openVault(target, true, {}, false);
        if (alive.expired()) co_return;
        forgetSessionPassword();
        if (!ok) {
            finish();
            showMessage(localized(QStringLiteral("Not switched (cancelled or password incorrect)"), QStringLiteral("未切换（取消或口令错误）")));
            co_return;
        }
        if (!vaultDir_ || canonVaultPath(*vaultDir_) != canonVaultPath(target)) {
            finish();
            showMessage(localized(QStringLiteral("Vault switch error: Current vault doesn't match target"),
                                  QStringLiteral("切库异常：当前库与目标不一致")));
            co_return;
        }
        try {
            if (QFile label(vaultLabelPath(target)); !label.exists() || readVaultLabel(target) == QFileInfo(target).fileName()) {
                QFile f(vaultLabelPath(target));
                const bool blank = !f.open(QIODevice::ReadOnly) || QString::fromUtf8(f.readAll()).trimmed().isEmpty();
                if (blank) writeVaultLabel(target, QFileInfo(target).fileName());
            }
        } catch (const std::exception& e) {
            log::swallowed(kSwitchTag, QStringLiteral("write the vault label"), e);
        }
        finish();
        host_.rebuild();
        showMessage(localized(QStringLiteral("Switched to vault: "), QStringLiteral("已切换到笔记库：")) + QFileInfo(target).fileName());
    } catch (...) {
        if (!alive.expired()) forgetSessionPassword();
        finish();
        throw;
    }
}

void WindowVault::feedActivity() { lastActivityMs_ = Clock::current().nowMs(); }

void WindowVault::startAutoLockWatchdog() {
    // The ticks read the settings each time, so turning either on or off later holds.
    feedActivity();
    autoLockTimer_.startPeriodic(kWatchdogTickMs, [this] { watchdogTick(); });
    npIdleTimer_.startPeriodic(kWatchdogTickMs, [this] { npIdleTick(); });
}

void WindowVault::npIdleTick() {
    const qint64 minutes = app_.settings().npIdleTimeoutMinutes;
    if (minutes <= 0 || !session_ || locked_) return;
    const qint64 now = Clock::current().nowMs();
    if ((now - lastActivityMs_) / 60'000 < minutes) return;
    // Nothing to re-lock while no note password was typed in this session.
    if (session_->files().hasCachedNotePasswords()) {
        auto t = lockAllNotes();
        Q_UNUSED(t);
    }
    lastActivityMs_ = now;
}

QCoro::Task<void> WindowVault::lockAllNotes() {
    const std::weak_ptr<bool> alive = alive_;
    if (const std::shared_ptr<VaultSession> session = session_) {
        auto hasNp = [&](const std::shared_ptr<NoteEntry>& e) { return e && e->meta.hasNp; };
        // What is typed in them is written first; a failure does not keep them unlocked.
        QList<QPointer<EditorPane>> panes;
        for (EditorPane* p : host_.editorArea().livePanes())
            if (hasNp(host_.openEntry(p->note().id()))) panes << QPointer<EditorPane>(p);
        for (const QPointer<EditorPane>& p : panes) {
            if (!p) continue;
            try {
                co_await p->flushSaveChainAsync();
            } catch (const std::exception& e) {
                log::swallowed(kLockTag, QStringLiteral("write a note before its re-lock"), e);
            }
            if (alive.expired()) co_return;
        }
        if (session != session_) co_return;
        session->files().clearAllNotePasswords();
        for (const IndexRecord& r : session->store().records()) {
            bool np = false;
            try {
                np = session->store().hasNotePassword(r.id);
            } catch (const std::exception&) {
                np = true;
            }
            if (!np) continue;
            session->noteService().clearPrimaryJsonCache(r.id);
            session->images().evictForNote(r.id);
        }
        QStringList open;
        for (const std::shared_ptr<NoteEntry>& e : host_.editorArea().tabs().tabs())
            if (hasNp(e)) open << e->id();
        if (const std::shared_ptr<NoteEntry> current = host_.currentEntry(); hasNp(current) && !open.contains(current->id()))
            open << current->id();
        for (const QString& id : open) host_.editorArea().dropNote(id);
    }
    auto sent = WindowMessageBus::instance().broadcast(
        WindowMessage(QStringLiteral("lock_all_notes"), json::Object(), WindowHost::kMainWindow));
    Q_UNUSED(sent);
    host_.rebuild();
    SignalService::instance().emitSignal(SignalType::saved, localized(QStringLiteral("All notes have been re-locked"),
                                                                      QStringLiteral("所有笔记已重新锁定")));
}

void WindowVault::watchdogTick() {
    const qint64 minutes = app_.settings().autoLockMinutes;
    if (minutes <= 0 || !session_ || locked_ || openInProgress_ || quitting_) return;
    if ((Clock::current().nowMs() - lastActivityMs_) / 60'000 < minutes) return;
    autoLockTimer_.stop();
    auto t = autoLock();
    Q_UNUSED(t);
}

QCoro::Task<void> WindowVault::lockVaultNow() {
    if (!session_ || locked_ || openInProgress_ || quitting_) co_return;
    log::info(kLockTag, QStringLiteral("locking on the user's request"));
    co_await lockVault();
}

QCoro::Task<void> WindowVault::autoLock() {
    if (!session_ || locked_ || openInProgress_) co_return;
    log::info(kLockTag, QStringLiteral("locking after %1 idle minutes").arg(app_.settings().autoLockMinutes));
    co_await lockVault();
}

QCoro::Task<void> WindowVault::lockVault() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = session_;
    if (!session || locked_ || openInProgress_) co_return;
    locked_ = true;
    autoLockTimer_.stop();
    // Work waiting on the user (an agent's approval) ends now, not after the panes' writes.
    session->tellClosing();
    // No round may run on into the lock: sync stops first (and starts again after the unlock).
    co_await host_.stopSyncForLock();
    if (alive.expired() || session != session_) co_return;
    // Every pane's write reaches the store before its keys go; then nothing decrypted stays
    // on screen. A write that fails stays with the note service, which the lock seals.
    co_await host_.editorArea().closeAll(kQuitFlushMs);
    if (alive.expired() || session != session_) co_return;
    host_.detachList();
    const VaultSession::CloseReport report = co_await session->lock();
    if (!report.complete())
        log::error(kLockTag, QStringLiteral("locked with unfinished writes: ") + report.unfinished.join(QStringLiteral(", ")));
    if (!report.keptUnsaved.isEmpty())
        log::error(
            kLockTag,
            QStringLiteral("locked with the unsaved text of %1 notes kept sealed").arg(report.keptUnsaved.size()));
    if (alive.expired() || session != session_) co_return;
    host_.rebuild();
    co_await unlockAfterLock(session);
}

DialogService::Question WindowVault::keptTextQuestion(int notes, bool quitting) {
    const QString text =
        notes == 1
            ? localized(
                  QStringLiteral("A note could not be saved before the lock. Its unsaved text is kept encrypted "
                                 "until the vault is unlocked; it is lost if you %1 now."),
                  QStringLiteral(
                      "锁定前有一篇笔记未能保存。未保存的内容已加密保留，需解锁笔记库才能找回；现在%1将丢失这些内容。"))
            : localized(
                  QStringLiteral("%2 notes could not be saved before the lock. Their unsaved text is kept encrypted "
                                 "until the vault is unlocked; it is lost if you %1 now."),
                  QStringLiteral(
                      "锁定前有 %2 "
                      "篇笔记未能保存。未保存的内容已加密保留，需解锁笔记库才能找回；现在%1将丢失这些内容。"));
    const QString action = quitting ? localized(QStringLiteral("quit"), QStringLiteral("退出"))
                                    : localized(QStringLiteral("close the vault"), QStringLiteral("关闭笔记库"));
    DialogService::Question q;
    q.title = localized(QStringLiteral("Unsaved Text"), QStringLiteral("未保存的内容"));
    q.text = notes == 1 ? text.arg(action) : text.arg(action).arg(notes);
    q.confirm = quitting ? localized(QStringLiteral("Quit without it"), QStringLiteral("不保存并退出"))
                         : localized(QStringLiteral("Close without it"), QStringLiteral("不保存并关闭"));
    q.cancel = quitting ? localized(QStringLiteral("Cancel"), QStringLiteral("取消"))
                        : localized(QStringLiteral("Unlock"), QStringLiteral("解锁"));
    return q;
}

QCoro::Task<void> WindowVault::unlockAfterLock(std::shared_ptr<VaultSession> session) {
    const std::weak_ptr<bool> alive = alive_;
    bool unlocked = false;
    while (true) {
        unlocked = co_await unlockStore(session);
        if (alive.expired() || session != session_) co_return;
        const int kept = int(session->keptUnsaved().size());
        if (unlocked || kept == 0) break;
        // Cancelling closes the vault, and with it the text the lock kept: only when the user says so.
        const bool giveUp = co_await DialogService::instance().confirm(parent(), keptTextQuestion(kept, false));
        if (alive.expired() || session != session_) co_return;
        if (giveUp) {
            session->discardKeptSaves();
            break;
        }
    }
    if (!unlocked) {
        // Cancelled: the vault closes (its writes were all awaited) and the gate shows.
        if (std::shared_ptr<VaultServices> services = std::exchange(services_, nullptr)) services->stop();
        const VaultSession::CloseReport report = co_await session->close();
        if (!report.complete())
            log::error(kLockTag, QStringLiteral("close unfinished: ") + report.unfinished.join(QStringLiteral(", ")));
        if (alive.expired()) co_return;
        if (session_ == session) {
            session_.reset();
            opening_.reset();
            vaultDir_.reset();
        }
        locked_ = false;
        co_await host_.refreshGate();
        if (alive.expired()) co_return;
        host_.showScreen();
        host_.rebuild();
        co_return;
    }
    // What the lock kept is pending again (and cached) before the list opens the notes.
    const QStringList restored = session->restoreKeptSaves();
    locked_ = false;
    host_.attachList(session);
    startAutoLockWatchdog();
    host_.showScreen();
    host_.rebuild();
    co_await host_.rescan();
    if (alive.expired() || session != session_) co_return;
    // The lock withdrew every reminder's timer: armed again now that the store reads.
    session->reminderServices().vaultUnlocked();
    co_await host_.resumeSyncAfterUnlock();
    if (alive.expired() || session != session_) co_return;
    for (const QString& id : restored) {
        if (!host_.openEntry(id)) co_await host_.openNote(id);
        if (alive.expired() || session != session_) co_return;
    }
    if (!restored.isEmpty())
        host_.showSnack(
            localizedCount(
                qint64(restored.size()),
                QStringLiteral("The unsaved text is back in the editor; saving it is tried again."),
                QStringLiteral("The unsaved text of %1 notes is back in the editor; saving it is tried again."),
                restored.size() == 1 ? QStringLiteral("未保存的内容已回到编辑器，正在再次尝试保存。")
                                     : QStringLiteral("%1 篇笔记未保存的内容已回到编辑器，正在再次尝试保存。"))
                .arg(restored.size()),
            5000, true);
    host_.rebuild();
}

QCoro::Task<std::optional<QString>> WindowVault::askCurrentVaultPassword(std::shared_ptr<VaultSession> session) {
    const std::weak_ptr<EncryptedRepo> weakStore = session->storeShared();
    DialogService::Unlock request;
    request.vaultName = vaultDisplayName(session->vaultPath());
    request.mode = MasterPasswordMode::enterOldMaster;
    request.title = localized(QStringLiteral("Enter current vault password"), QStringLiteral("输入当前库密码"));
    request.validator = [weakStore](QString typed) { return checkVaultPassword(weakStore, std::move(typed)); };
    const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(parent(), std::move(request));
    if (!answer.password || answer.password->isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(answer.password);
}

QCoro::Task<void> WindowVault::changeVaultPassword() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = session_;
    if (!session || locked_) {
        showMessage(localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库")));
        co_return;
    }
    const std::optional<QString> oldPassword = co_await askCurrentVaultPassword(session);
    if (!oldPassword || alive.expired() || session != session_) co_return;
    DialogService::ChangePassword request;
    request.vaultName = vaultDisplayName(session->vaultPath());
    request.currentHint = session->store().passwordHint();
    const std::optional<DialogService::NewPassword> made = co_await DialogService::instance().askChangedPassword(parent(), request);
    if (!made || made->password.isEmpty() || alive.expired() || session != session_) co_return;
    const bool hadRecoveryKey = session->store().hasRecoveryEntry();
    const QString path = session->vaultPath();
    std::optional<QString> failure;
    try {
        // The store's journalled change: a cut-short change is finished by the next opening.
        co_await session->store().changeMasterPassword(*oldPassword, made->password);
        co_await session->store().setVaultPasswordHint(made->hint);
    } catch (const std::exception& e) {
        log::error(kKeyTag, QStringLiteral("password change failed: ") + errorText(e));
        failure = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (failure) {
        const DialogService::Notice failed{
            .title = localized(QStringLiteral("Password Change Failed"), QStringLiteral("密码修改失败")),
            .text = localized(QStringLiteral("Failed to change vault password: "), QStringLiteral("更改库密码失败：")) + *failure};
        co_await DialogService::instance().inform(parent(), failed);
        co_return;
    }
    // The old password opens nothing now: the one kept for sync goes, and a remembered one is
    // replaced (with the vault's fingerprint), so the next launch does not fail on it.
    forgetSessionPassword();
    if (app_.settings().wantKeychainFor(path)) {
        try {
            const QString fingerprint = vaultFingerprint(path);
            if (fingerprint.isEmpty())
                co_await VaultKeychain::instance().savePassword(path, made->password);
            else
                co_await VaultKeychain::instance().savePasswordWithFingerprint(path, fingerprint, made->password);
        } catch (const std::exception& e) {
            log::swallowed(kKeyTag, QStringLiteral("update the remembered password"), e);
        }
        if (alive.expired()) co_return;
    }
    // Peers need the new "mk.json" before any index wrapped under the new key: when the upload
    // fails it stays pending and the next round pushes it first.
    co_await host_.pushKeyFile(path);
    if (alive.expired()) co_return;
    QString text = localized(QStringLiteral("Vault password updated successfully."), QStringLiteral("库密码已更新"));
    if (hadRecoveryKey)
        text += QStringLiteral("\n\n") +
                localized(QStringLiteral("Your previous recovery key has been invalidated. Go to Settings to set up a new "
                                         "one to keep your data safe."),
                          QStringLiteral("原恢复密钥已失效，建议前往设置重新配置，以免日后无法找回数据。"));
    const DialogService::Notice changed{.title = localized(QStringLiteral("Password Changed"), QStringLiteral("密码修改成功")),
                                        .text = text};
    co_await DialogService::instance().inform(parent(), changed);
}

QCoro::Task<void> WindowVault::setupRecoveryKey() {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = session_;
    if (!session || locked_) {
        showMessage(localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库")));
        co_return;
    }
    // Whoever sits at an unlocked vault proves the password before a key that opens it is shown.
    const std::optional<QString> password = co_await askCurrentVaultPassword(session);
    if (!password || alive.expired() || session != session_) co_return;
    QString key;
    try {
        key = co_await session->store().setupRecoveryKey();
    } catch (const std::exception& e) {
        log::error(kKeyTag, QStringLiteral("recovery key setup failed: ") + errorText(e));
        if (!alive.expired())
            showMessage(localized(QStringLiteral("Recovery key setup failed: "), QStringLiteral("恢复密钥设置失败：")) +
                        userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    co_await DialogService::instance().showRecoveryKey(parent(), key, false);
}

// ---- Quit ----

QCoro::Task<bool> WindowVault::quit() {
    const std::weak_ptr<bool> alive = alive_;
    quitting_ = true;
    const DialogService::Question quitQuestion{.title = localized(QStringLiteral("Quit Skerrow Notes"), QStringLiteral("退出 Skerrow Notes")),
               .text = localized(QStringLiteral("Are you sure you want to quit Skerrow Notes?"),
                                 QStringLiteral("确定要退出 Skerrow Notes 吗？")),
               .confirm = localized(QStringLiteral("Quit"), QStringLiteral("退出")),
               .cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消")),
               .dismissible = false};
    const bool yes = co_await DialogService::instance().confirm(parent(), quitQuestion);
    if (alive.expired()) co_return false;
    if (!yes) {
        quitting_ = false;
        co_return false;
    }
    // The final flush, bounded; when it runs out the window says which note is still saving
    // and lets the user wait or quit without it.
    while (true) {
        // The note windows write their typing and close alongside, while the vault is still
        // open: one left open would refuse the application's quit, and its text would come
        // after the vault closed. One whose write failed stays, and its note is named below.
        QCoro::Task<void> windowsClosing = closeSubWindows(2 * kQuitFlushMs);
        std::optional<QString> stillSavingTitle = co_await host_.editorArea().flushAllAndWait(kQuitFlushMs);
        co_await std::move(windowsClosing);
        if (alive.expired()) co_return false;
        if (!stillSavingTitle) {
            // The metadata of the open notes goes too; what is still not on disk after that is
            // named, as closing its tab would name it.
            co_await host_.saveOpenMetadata();
            if (alive.expired()) co_return false;
            // Every open note counts, a note window's too: the open-notes model's list.
            const QStringList unsaved = session_ && session_->isOpen() ? session_->openNotes().unsavedTitles()
                                                                       : host_.editorArea().unsavedTitles();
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
        const bool wait = co_await DialogService::instance().confirm(parent(), stillSaving);
        if (alive.expired()) co_return false;
        if (!wait) break;
    }
    // Locked, the text of failed saves the lock kept cannot be written without the password.
    if (const int kept = session_ ? int(session_->keptUnsaved().size()) : 0; kept > 0) {
        const bool giveUp = co_await DialogService::instance().confirm(parent(), keptTextQuestion(kept, true));
        if (alive.expired()) co_return false;
        if (!giveUp) {
            quitting_ = false;
            co_return false;
        }
        if (session_) session_->discardKeptSaves();
    }
    host_.hideWindow();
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
    // Windows the user chose to quit without go unasked: any refusing to close cancels the quit.
    WindowHost::instance().closeAll();
    host_.closeWindow();
    QCoreApplication::quit();
    co_return true;
}

void WindowVault::clearClipboardOnExit() {
    // Only text this program put there: another program's clipboard is left alone.
    if (!app_.settings().clearClipboardOnExit) return;
    ClipboardGuard::instance().clearOnExit();
}

}  // namespace skerrow
