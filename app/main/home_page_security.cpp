// The security flows of the open vault (HomePage's share): changing the vault password and
// setting up a recovery key.

#include "main/home_page.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/sync/sync_controller.h"
#include "core/sync/vault_identity.h"
#include "core/vault_keychain.h"
#include "main/notes_app.h"
#include "main/sync_step.h"
#include "main/vault_opening.h"
#include "services/enc_store.h"
#include "services/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Keyguard");

QCoro::Task<std::optional<QString>> checkVaultPassword(std::weak_ptr<EncryptedRepo> weakStore, QString typed) {
    const std::shared_ptr<EncryptedRepo> store = weakStore.lock();
    if (store && co_await store->verifyVaultPassword(typed)) co_return std::nullopt;
    co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
}

}  // namespace

QCoro::Task<std::optional<QString>> HomePage::askCurrentVaultPassword(std::shared_ptr<VaultSession> session) {
    const std::weak_ptr<EncryptedRepo> weakStore = session->storeShared();
    DialogService::Unlock request;
    request.vaultName = vaultDisplayName(session->vaultPath());
    request.title = localized(QStringLiteral("Enter current vault password"), QStringLiteral("输入当前库密码"));
    request.validator = [weakStore](QString typed) { return checkVaultPassword(weakStore, std::move(typed)); };
    const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(this, std::move(request));
    if (!answer.password || answer.password->isEmpty()) co_return std::nullopt;
    co_return answer.password;
}

QCoro::Task<void> HomePage::changeVaultPassword() {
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
    const std::optional<DialogService::NewPassword> made = co_await DialogService::instance().askChangedPassword(this, request);
    if (!made || made->password.isEmpty() || alive.expired() || session != session_) co_return;
    const bool hadRecoveryKey = session->store().hasRecoveryEntry();
    const QString path = session->vaultPath();
    std::optional<QString> failure;
    try {
        // The store's journalled change: a cut-short change is finished by the next opening.
        co_await session->store().changeMasterPassword(*oldPassword, made->password);
        co_await session->store().setVaultPasswordHint(made->hint);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("password change failed: ") + errorText(e));
        failure = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (failure) {
        const DialogService::Notice failed{
            .title = localized(QStringLiteral("Password Change Failed"), QStringLiteral("密码修改失败")),
            .text = localized(QStringLiteral("Failed to change vault password: "), QStringLiteral("更改库密码失败：")) + *failure};
        co_await DialogService::instance().inform(this, failed);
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
            log::swallowed(kTag, QStringLiteral("update the remembered password"), e);
        }
        if (alive.expired()) co_return;
    }
    // Peers need the new "mk.json" before any index wrapped under the new key: when the upload
    // fails it stays pending and the next round pushes it first.
    if (SyncController* sync = sync_->controller()) {
        co_await sync->pushMkJsonOrMarkPending(path);
        if (alive.expired()) co_return;
    }
    QString text = localized(QStringLiteral("Vault password updated successfully."), QStringLiteral("库密码已更新"));
    if (hadRecoveryKey)
        text += QStringLiteral("\n\n") +
                localized(QStringLiteral("Your previous recovery key has been invalidated. Go to Settings to set up a new "
                                         "one to keep your data safe."),
                          QStringLiteral("原恢复密钥已失效，建议前往设置重新配置，以免日后无法找回数据。"));
    const DialogService::Notice changed{.title = localized(QStringLiteral("Password Changed"), QStringLiteral("密码修改成功")),
                                        .text = text};
    co_await DialogService::instance().inform(this, changed);
}

QCoro::Task<void> HomePage::setupRecoveryKey() {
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
        log::error(kTag, QStringLiteral("recovery key setup failed: ") + errorText(e));
        if (!alive.expired())
            showMessage(localized(QStringLiteral("Recovery key setup failed: "), QStringLiteral("恢复密钥设置失败：")) +
                        userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    co_await DialogService::instance().showRecoveryKey(this, key);
}

}  // namespace skerrow
