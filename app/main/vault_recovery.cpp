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
    std::optional<QString> newPassword;  // none: only prove the key
    bool wrongKey = false;
    bool keyOpened = false;
};

// The store's password prompt: the recovery key stands in for the password. Proving the key
// gives no password, so that opening stops there; with the new password the vault is re-keyed
// to it and the opening goes on with it.
QCoro::Task<std::optional<QString>> recoverInPrompt(std::shared_ptr<Flow> flow) {
    std::shared_ptr<EncryptedRepo> store = flow->store.lock();
    if (!store) co_return std::nullopt;
    const QString key = flow->recoveryKey;
    const std::optional<crypto::SecretKey> master = co_await store->unwrapMkWithRecoveryKey(key);
    if (!master) {
        flow->wrongKey = true;
        co_return std::nullopt;
    }
    flow->keyOpened = true;
    if (!flow->newPassword) co_return std::nullopt;
    const crypto::SecretKey masterKey = *master;
    const QString password = *flow->newPassword;
    co_await store->changeMasterPasswordWithMk(masterKey, password);
    co_return password;
}

QString waitText(qint64 remainingMs) {
    const qint64 seconds = (remainingMs + 999) / 1000;
    return localizedCount(seconds, QStringLiteral("Please wait %1 second"), QStringLiteral("Please wait %1 seconds"),
                          QStringLiteral("请等待 %1 秒"))
        .arg(seconds);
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
    // The key first, in a store of its own that is dropped before the user is asked anything:
    // no store stands half opened while the new password is typed.
    {
        auto proof = std::make_shared<Flow>();
        proof->recoveryKey = recoveryKey.trimmed();
        auto prompt = [proof](QString) { return recoverInPrompt(proof); };
        auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
        proof->store = store;
        std::optional<QString> failure;
        try {
            co_await store->init(vaultPath);
        } catch (const std::exception& e) {
            if (!proof->keyOpened && !proof->wrongKey) failure = userMessage(e);
        }
        store->lock();
        if (proof->wrongKey) {
            const ThrottleState state = throttle.recordFail(throttleKey);
            log::info(kTag,
                      QStringLiteral("the recovery key did not open the vault (%1 failed tries)").arg(state.failCount));
            result.wrongKey = true;
            result.error = localized(QStringLiteral("Incorrect password. Please try again."),
                                     QStringLiteral("密码不正确，请重试。"));
            co_return result;
        }
        if (!proof->keyOpened) {
            log::error(kTag, QStringLiteral("the recovery key could not be tried: ") + failure.value_or(QString()));
            result.error = failure.value_or(
                localized(QStringLiteral("The vault could not be read."), QStringLiteral("无法读取笔记库。")));
            co_return result;
        }
    }
    // The key is proved: its failures are forgotten, also when no new password follows.
    throttle.recordSuccess(throttleKey);
    std::optional<NewVaultPassword> chosen;
    if (askNewPassword) chosen = co_await askNewPassword();
    if (!chosen || chosen->password.isEmpty()) {
        result.cancelled = true;
        co_return result;
    }
    auto flow = std::make_shared<Flow>();
    flow->recoveryKey = recoveryKey.trimmed();
    flow->newPassword = chosen->password;
    auto prompt = [flow](QString) { return recoverInPrompt(flow); };
    auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    flow->store = store;
    try {
        co_await store->init(vaultPath);
        result.newRecoveryKey = co_await store->setupRecoveryKey();
        // The old hint belonged to the forgotten password: the new one, or none, replaces it.
        co_await store->setVaultPasswordHint(chosen->hint);
        co_await store->flushResourceRegistry();
    } catch (const std::exception& e) {
        store->lock();
        log::error(kTag, QStringLiteral("reset failed: ") + errorText(e));
        result.error = userMessage(e);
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
