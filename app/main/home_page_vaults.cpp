// The home page's flows between vaults: the switcher, Open Other and New Vault, opening a listed
// vault (with the fingerprint check when its unlock mode asks for one), and renaming a vault.

#include "config/error_messages.h"
#include "config/s.h"
#include "config/vault_registry.h"
#include "core/sync/vault_identity.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "platform/platform_utils.h"
#include "services/enc_store.h"
#include "services/local_auth_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("VaultSwitch");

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

}  // namespace

void HomePage::handOverPassword(const QString& vaultPath, const QString& password) {
    sessionPassword_ = SessionPassword{password, canonVaultPath(vaultPath), Clock::current().nowMs()};
    // Kept no longer than its one hand-over needs.
    sessionPasswordWipe_.start(300'000, [this] { forgetSessionPassword(); });
}

void HomePage::forgetSessionPassword() {
    if (sessionPassword_) sessionPassword_->password.fill(QLatin1Char('\0'));
    sessionPassword_.reset();
    sessionPasswordWipe_.stop();
}

std::optional<QString> HomePage::takeSessionPasswordFor(const QString& vaultPath) {
    if (!sessionPassword_) return std::nullopt;
    const qint64 age = Clock::current().nowMs() - sessionPassword_->atMs;
    if (sessionPassword_->canonPath != canonVaultPath(vaultPath) || age < 0 || age > 300'000) return std::nullopt;
    const QString password = sessionPassword_->password;
    forgetSessionPassword();
    return password;
}

QCoro::Task<void> HomePage::showVaultSwitcher() {
    const std::weak_ptr<bool> alive = alive_;
    DialogService::VaultSwitcher content;
    if (vaultDir_) content.current = DialogService::VaultRow{*vaultDir_, readVaultLabel(*vaultDir_), false};
    QStringList recents;
    try {
        VaultRegistry registry(app_.settingsStore());
        recents = co_await registry.listRecent();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("list recent vaults"), e);
    }
    if (alive.expired()) co_return;
    const AppSettings settings = app_.settings();
    for (const QString& path : otherExistingVaults(recents, vaultDir_))
        content.others << DialogService::VaultRow{path, readVaultLabel(path), settings.requireBiometricFor(path)};
    const DialogService::VaultChoice choice = co_await DialogService::instance().showVaultSwitcher(this, content);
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
        if (!alive.expired()) rebuild();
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

QCoro::Task<bool> HomePage::explorerUnlockVault(QString path) {
    if (!QFileInfo(path).isDir()) {
        showMessage(localized(QStringLiteral("Vault directory does not exist"), QStringLiteral("笔记库目录不存在")));
        co_return false;
    }
    co_return co_await openListedVault(path);
}

QCoro::Task<bool> HomePage::openListedVault(QString path) {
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

QCoro::Task<bool> HomePage::explorerUnlockVaultWithBiometric(QString path) {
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
        log::swallowed(kTag, QStringLiteral("read the remembered password"), e);
    }
    if (alive.expired()) co_return false;
    const bool ok = co_await openListedVault(path);
    if (!alive.expired()) forgetSessionPassword();
    co_return ok;
}

QCoro::Task<void> HomePage::promptRenameVaultLabel(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    DialogService::TextRequest request;
    request.title = localized(QStringLiteral("Rename Vault Display Name"), QStringLiteral("重命名库显示名称"));
    request.label = localized(QStringLiteral("Display Name"), QStringLiteral("显示名称"));
    request.detail = path;
    request.hint = localized(QStringLiteral("e.g., Work Journal / Life Notes"), QStringLiteral("例如：工作日志 / 生活随记"));
    request.text = readVaultLabel(path);
    request.maxLength = 50;
    const std::optional<QString> typed = co_await DialogService::instance().askText(this, request);
    if (alive.expired() || !typed || typed->trimmed().isEmpty()) co_return;
    try {
        writeVaultLabel(path, *typed);
        writeVaultLabelMeta(path, QDateTime::currentDateTimeUtc());
    } catch (const std::exception& e) {
        showMessage(userMessage(e));
        co_return;
    }
    rebuild();
    showMessage(localized(QStringLiteral("Renamed to \"%1\""), QStringLiteral("已重命名为「%1」")).arg(typed->trimmed()));
}

QCoro::Task<void> HomePage::switchOrCreateVault(bool newVault) {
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
            showScreen();
            rebuild();
        }
    };
    try {
        const QString root = defaultVaultsRoot();
        QDir().mkpath(root);
        const std::optional<QString> picked = co_await DialogService::instance().pickFolder(
            this, localized(QStringLiteral("Open vault folder"), QStringLiteral("打开笔记库文件夹")), root);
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
            request.hint = keyFile.hint;
            request.validator = [target](QString typed) -> QCoro::Task<std::optional<QString>> {
                UnlockThrottle& t = UnlockThrottle::instance();
                if (const ThrottleState now = t.getState(target); now.mustWait())
                    co_return localized(QStringLiteral("Too many attempts. Please wait %1 seconds."),
                                        QStringLiteral("尝试次数过多，请等待 %1 秒。"))
                        .arg((now.remainingMs + 999) / 1000);
                if (co_await EncryptedRepo::verifyPasswordForVault(target, typed)) {
                    t.recordSuccess(target);
                    co_return std::nullopt;
                }
                t.recordFail(target);
                co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
            };
            const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(this, std::move(request));
            if (alive.expired()) co_return;
            if (!answer.password || answer.password->isEmpty()) {
                finish();
                showMessage(localized(QStringLiteral("Not switched (cancelled)"), QStringLiteral("未切换（取消）")));
                co_return;
            }
            handOverPassword(target, *answer.password);
        }
        switchingLabel_ = readVaultLabel(target);
        showScreen();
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
            log::swallowed(kTag, QStringLiteral("write the vault label"), e);
        }
        finish();
        rebuild();
        showMessage(localized(QStringLiteral("Switched to vault: "), QStringLiteral("已切换到笔记库：")) + QFileInfo(target).fileName());
    } catch (...) {
        if (!alive.expired()) forgetSessionPassword();
        finish();
        throw;
    }
}

}  // namespace skerrow
