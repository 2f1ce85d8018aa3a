#include "main/vault_recovery.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "core/unlock_throttle.h"
#include "core/vault_keychain.h"
#include "services/store/enc_store.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Recovery");

struct Flow {
    std::weak_ptr<EncryptedRepo> store;
    QString recoveryKey;
    QString throttleKey;
    AskNewVaultPassword ask;
    std::optional<QString> hint;
    bool wrongKey = false;
    bool cancelled = false;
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
    // The key is proved: its failures are forgotten, also when no new password follows.
    UnlockThrottle::instance().recordSuccess(flow->throttleKey);
    const AskNewVaultPassword ask = flow->ask;
    std::optional<NewVaultPassword> chosen = ask ? co_await ask() : std::nullopt;
    if (!chosen || chosen->password.isEmpty()) {
        flow->cancelled = true;
        co_return std::nullopt;
    }
    store = flow->store.lock();
    if (!store) co_return std::nullopt;
    const QString password = chosen->password;
    flow->hint = chosen->hint;
    co_await store->changeMasterPasswordWithMk(masterKey, password);
    co_return password;
}

QString waitText(qint64 remainingMs) {
    const qint64 seconds = (remainingMs + 999) / 1000;
    return localized(QStringLiteral("Please wait %1 seconds"), QStringLiteral("请等待 %1 秒")).arg(seconds);
}

}  // namespace

QString recoveryThrottleKey(const QString& vaultPath) {
    return sha256HexOfText(QStringLiteral("recovery:") + QDir::cleanPath(vaultPath));
}

QCoro::Task<RecoveryResetResult> resetVaultPasswordWithRecoveryKey(QString vaultPath, QString recoveryKey,
                                                                   AskNewVaultPassword askNewPassword) {
    RecoveryResetResult result;
    if (!RecoveryKey::isValid(recoveryKey)) {
        result.error = localized(QStringLiteral("Checksum mismatch, please check input"),
                                 QStringLiteral("校验码不匹配，请检查输入"));
        co_return result;
    }
    UnlockThrottle& throttle = UnlockThrottle::instance();
    const QString throttleKey = recoveryThrottleKey(vaultPath);
    if (const ThrottleState state = throttle.getState(throttleKey); state.mustWait()) {
        result.error = waitText(state.remainingMs);
        co_return result;
    }
    auto flow = std::make_shared<Flow>();
    flow->recoveryKey = recoveryKey.trimmed();
    flow->throttleKey = throttleKey;
    flow->ask = std::move(askNewPassword);
    auto prompt = [flow](QString) { return recoverInPrompt(flow); };
    auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    flow->store = store;
    try {
        co_await store->init(vaultPath);
        result.newRecoveryKey = co_await store->setupRecoveryKey();
        // The old hint belonged to the forgotten password: the new one, or none, replaces it.
        co_await store->setVaultPasswordHint(flow->hint);
        co_await store->flushResourceRegistry();
    } catch (const std::exception& e) {
        const bool wrongKey = flow->wrongKey;
        store->lock();
        if (flow->cancelled) {
            result.cancelled = true;
        } else if (wrongKey) {
            const ThrottleState state = throttle.recordFail(throttleKey);
            log::info(kTag,
                      QStringLiteral("the recovery key did not open the vault (%1 failed tries)").arg(state.failCount));
            result.wrongKey = true;
            result.error = localized(QStringLiteral("Incorrect password. Please try again."),
                                     QStringLiteral("密码不正确，请重试。"));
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
    throttle.recordSuccess(vaultPath);
    throttle.recordSuccess(throttleKey);
    try {
        VaultKeychain& keychain = VaultKeychain::instance();
        if (co_await keychain.readPassword(vaultPath)) co_await keychain.deletePassword(vaultPath);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("forget the old remembered password"), e);
    }
    co_return result;
}

}  // namespace skerrow
