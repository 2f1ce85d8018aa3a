#include "main/vault_recovery.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Recovery");

struct Flow {
    std::weak_ptr<EncryptedRepo> store;
    QString recoveryKey;
    QString newPassword;
    bool wrongKey = false;
};

// The store's password prompt: the recovery key stands in for the password, which is
// changed before the opening goes on with the new one.
QCoro::Task<std::optional<QString>> recoverInPrompt(std::shared_ptr<Flow> flow) {
    std::shared_ptr<EncryptedRepo> store = flow->store.lock();
    if (!store) co_return std::nullopt;
    const QString key = flow->recoveryKey;
    const std::optional<crypto::SecretKey> master = co_await store->unwrapMkWithRecoveryKey(key);
    if (!master) {
        flow->wrongKey = true;
        co_return std::nullopt;
    }
    const crypto::SecretKey masterKey = *master;
    const QString password = flow->newPassword;
    co_await store->changeMasterPasswordWithMk(masterKey, password);
    co_return password;
}

}  // namespace

QCoro::Task<RecoveryResetResult> resetVaultPasswordWithRecoveryKey(QString vaultPath, QString recoveryKey,
                                                                   QString newPassword) {
    RecoveryResetResult result;
    auto flow = std::make_shared<Flow>();
    flow->recoveryKey = recoveryKey.trimmed();
    flow->newPassword = newPassword;
    auto prompt = [flow](QString) { return recoverInPrompt(flow); };
    auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    flow->store = store;
    try {
        co_await store->init(vaultPath);
        result.newRecoveryKey = co_await store->setupRecoveryKey();
        // The hint belonged to the forgotten password; shown under the new one it would mislead.
        co_await store->setVaultPasswordHint(std::nullopt);
        co_await store->flushResourceRegistry();
    } catch (const std::exception& e) {
        const bool wrongKey = flow->wrongKey;
        store->lock();
        if (wrongKey) {
            log::info(kTag, QStringLiteral("the recovery key did not open the vault"));
            result.error = localized(QStringLiteral("The recovery key is not right. Check it and try again."),
                                     QStringLiteral("恢复密钥不正确，请检查后重试。"));
        } else {
            log::error(kTag, QStringLiteral("reset failed: ") + errorText(e));
            result.error = userMessage(e);
        }
        co_return result;
    }
    store->lock();
    log::info(kTag, QStringLiteral("vault password reset with the recovery key"));
    // The wait of earlier wrong passwords ends, and a remembered old password is forgotten
    // (only an existing entry is removed, so no keyring is made for it).
    UnlockThrottle::instance().recordSuccess(vaultPath);
    try {
        VaultKeychain& keychain = VaultKeychain::instance();
        if (co_await keychain.readPassword(vaultPath)) co_await keychain.deletePassword(vaultPath);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("forget the old remembered password"), e);
    }
    co_return result;
}

}  // namespace skerrow
