// Master password change (its stages are the PasswordChangeJournal's), password
// checks, the password hint and the recovery key.

#include "services/store/enc_store.h"

#include "core/recovery_key.h"
#include "services/store/enc_store_index_bytes.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "services/store/password_change_record.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace skerrow {

using namespace encstore;

namespace {

constexpr qint64 kRecoveryIterations = 300000;

StateError wrongOldPassword() {
    return StateError(ErrorCode::wrongPassword,
                      localized(QStringLiteral("Old vault password is incorrect"), QStringLiteral("旧库密码不正确")));
}
ArgumentError emptyNewPassword() {
    return ArgumentError(
        localized(QStringLiteral("The new vault password must not be empty"), QStringLiteral("新库密码不能为空")));
}
StateError keyDoesNotOpenVault() {
    return StateError(ErrorCode::wrongPassword, localized(QStringLiteral("This master key does not open the vault"),
                                                          QStringLiteral("此主密钥无法打开笔记库")));
}

}  // namespace

// ---- the change record and its resolution at unlock ----

QCoro::Task<crypto::SecretKey> EncryptedRepo::deriveUnlockCandidate(QString password) {
    auto keep = keepAlive();
    const crypto::MkKdfParams params = *kdfParams_;
    crypto::SecretKey key = co_await crypto::deriveMk(password, params);
    const std::optional<ChangeRecord> record = passwordChange_.readRecord();
    if (!record) co_return key;

    // A change was cut short: "mk.json" may hold either parameters, and the password may be either one.
    std::optional<ChangeKeys> keys = matchChangeRecord(*record, key);
    const std::vector<crypto::MkKdfParams> others = otherParams(*record, params);
    for (const crypto::MkKdfParams& other : others) {
        if (keys) break;
        const crypto::SecretKey otherKey = co_await crypto::deriveMk(password, other);
        keys = matchChangeRecord(*record, otherKey);
    }
    if (!keys) co_return key;  // a wrong password: the unlock fails as usual

    // The index is under the new key once the change got that far.
    const bool indexUnderNew = index_.opensWith(keys->newKey);
    crypto::SecretKey chosen = indexUnderNew ? keys->newKey : keys->oldKey;
    keys_.other = indexUnderNew ? keys->oldKey : keys->newKey;
    passwordChange_.adopt(*keys, *record);
    co_return chosen;
}

QCoro::Task<void> EncryptedRepo::finishPendingPasswordChange() {
    if (!passwordChange_.unfinished() || !keys_.master) co_return;
    auto keep = keepAlive();
    const auto running = passwordChange_.markRunning();
    try {
        co_await passwordChange_.resume();
    } catch (const std::exception& e) {
        // Both keys stay in memory, so everything still reads; the next opening tries again.
        log::error(kLogRepo, QStringLiteral("Finishing the password change failed: ") + errorText(e));
    }
}

// ---- steps of a change outside the journal ----

QCoro::Task<void> EncryptedRepo::reencryptDecorationBlobsForChange(crypto::SecretKey from, crypto::SecretKey to) {
    auto keep = keepAlive();
    const VaultBlobs::DecorationReencryptReport decorations =
        co_await blobs_.reencryptDecorations(std::move(from), std::move(to));
    if (decorations.reencrypted > 0 || decorations.skipped > 0)
        log::info(kLogRepo, QStringLiteral("Decoration blobs re-encrypted for the new master key: %1, skipped: %2")
                                .arg(decorations.reencrypted)
                                .arg(decorations.skipped));
}

QCoro::Task<void> EncryptedRepo::reencryptMasterKeyBlobsForChange(crypto::SecretKey from, crypto::SecretKey to) {
    auto keep = keepAlive();
    const int blobs = co_await blobs_.reencryptMasterKeyBlobs(std::move(from), std::move(to));
    if (blobs > 0)
        log::info(kLogRepo, QStringLiteral("Vault blobs under the master key re-encrypted for the new one: %1").arg(blobs));
}

void EncryptedRepo::rewriteMkJsonForChange(const crypto::MkKdfParams& newParams) {
    const auto params = kdfParams_;
    const auto recovery = recovery_;
    const int wraps = wrapsVersion_;
    backupMkToKeyguard();
    // The recovery entry holds the old master key: it goes.
    kdfParams_ = newParams;
    recovery_.reset();
    wrapsVersion_ = 1;
    try {
        writeMkJson();
    } catch (...) {
        kdfParams_ = params;
        recovery_ = recovery;
        wrapsVersion_ = wraps;
        throw;
    }
}

QCoro::Task<void> EncryptedRepo::changeMasterPassword(QString oldPassword, QString newPassword) {
    auto keep = keepAlive();
    passwordChange_.requireNone();
    if (!keys_.master || !kdfParams_) throw modificationsProhibited();
    if (newPassword.isEmpty()) throw emptyNewPassword();
    const auto running = passwordChange_.markRunning();

    const crypto::SecretKey held = *keys_.master;
    const crypto::MkKdfParams oldParams = *kdfParams_;
    const crypto::MkKdfParams newParams = crypto::MkKdfParams::newDefault();
    // Both derivations run at once, each on a worker of its own.
    QCoro::Task<crypto::SecretKey> oldJob = crypto::deriveMk(oldPassword, oldParams);
    QCoro::Task<crypto::SecretKey> newJob = crypto::deriveMk(newPassword, newParams);
    const crypto::SecretKey oldKey = co_await std::move(oldJob);
    const crypto::SecretKey newKey = co_await std::move(newJob);

    // The old password must give the key in memory; nothing has been written yet.
    if (!oldKey.equals(held)) throw wrongOldPassword();
    if (!kdfParams_ || !sameParams(*kdfParams_, oldParams)) throw keyChangedMeanwhile();
    co_await passwordChange_.start(oldKey, newKey, oldParams, newParams);
}

QCoro::Task<void> EncryptedRepo::changeMasterPasswordWithMk(crypto::SecretKey masterKey, QString newPassword) {
    auto keep = keepAlive();
    if (passwordChange_.running()) passwordChange_.requireNone();
    if (masterKey.size() != crypto::kKeyBytes)
        throw ArgumentError(
            localized(QStringLiteral("The master key must be 32 bytes"), QStringLiteral("主密钥必须为 32 字节")));
    if (newPassword.isEmpty()) throw emptyNewPassword();
    if (!kdfParams_ || keyguardDir().isEmpty())
        throw StateError(ErrorCode::locked, QStringLiteral("Vault not opened"));
    const auto running = passwordChange_.markRunning();

    const crypto::MkKdfParams newParams = crypto::MkKdfParams::newDefault();
    const crypto::SecretKey newKey = co_await crypto::deriveMk(newPassword, newParams);

    // From here to the first write nothing waits. A change cut short earlier has two keys;
    // the given one must be one of them.
    if (!passwordChange_.unfinished()) {
        if (const std::optional<ChangeRecord> record = passwordChange_.readRecord()) {
            if (std::optional<ChangeKeys> keys = matchChangeRecord(*record, masterKey)) passwordChange_.adopt(*keys, *record);
        }
    }
    std::vector<crypto::SecretKey> candidates{masterKey};
    if (const std::optional<ChangeKeys> change = passwordChange_.keys()) {
        if (!masterKey.equals(change->oldKey) && !masterKey.equals(change->newKey)) throw keyDoesNotOpenVault();
        candidates = {change->newKey, change->oldKey};
    }
    std::optional<crypto::SecretKey> indexKey;
    if (keys_.master) {
        for (const crypto::SecretKey& k : candidates)
            if (keys_.master->equals(k)) indexKey = k;
    } else if (!QFileInfo::exists(index_.filePath())) {
        indexKey = masterKey;
    } else {
        for (const crypto::SecretKey& k : candidates) {
            if (index_.opensWith(k)) {
                indexKey = k;
                break;
            }
        }
    }
    if (!indexKey) throw keyDoesNotOpenVault();

    if (!keys_.master) {
        keys_.master = *indexKey;
        if (index_.records().isEmpty() && QFileInfo::exists(index_.filePath())) {
            try {
                loadIndex();
            } catch (...) {
                // An index that does not load must not leave an unlocked store without records.
                keys_.master.reset();
                throw;
            }
        }
    }
    for (const crypto::SecretKey& k : candidates)
        if (!keys_.master->equals(k)) keys_.other = k;
    if (!keys_.vaultDek && fileExists(vaultDekSealedFile())) {
        try {
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(json::parseObject(readText(vaultDekSealedFile())));
            if (auto opened = unwrapWithAnyKey(wrapped, keys_.candidates())) keys_.vaultDek = std::move(opened->first);
        } catch (const std::exception& e) {
            // Stays unset, as at opening: blobs are then under the master key.
            log::swallowed(kLogRepo, QStringLiteral("Opening the vault DEK for a password change"), e);
        }
    }

    if (passwordChange_.unfinished()) {
        log::info(kLogRepo, QStringLiteral("Finishing an interrupted password change before the new one"));
        co_await passwordChange_.resume();
    }
    keys_.other.reset();
    const crypto::SecretKey current = *keys_.master;
    co_await passwordChange_.start(current, newKey, *kdfParams_, newParams);
}

// ---- password checks ----

namespace {

// Whether the key is the vault's master key by what its files hold. A sealed index proves it
// by its MAC alone, without reading its records: the unlock that follows reads them, and a
// sealed index that opens but does not load is restored there, not taken for a wrong password.
bool keyOpensVaultFiles(const QString& root, const crypto::SecretKey& key) {
    const QString index = root + QStringLiteral("/index.json.enc");
    if (!fileExists(index)) return proveKey(root, std::nullopt, key) != KeyProof::none || !holdsEncryptedData(root);
    QByteArray bytes = fileio::readAll(index);
    if (bytesLookLikeSecretBoxJson(bytes))
        return sealedIndexBytesOpen(std::move(bytes), key) || keyOpensVaultData(root, key);
    const std::optional<QString> text = decodeUtf8Strict(bytes);
    if (proveKey(root, text, key) != KeyProof::none) return true;
    // Nothing proves the key: only a folder with nothing to check it against takes any password.
    if (const std::optional<QList<IndexRecord>> records = loadIndexText(*text, nullptr); records && hasMkWraps(*records))
        return false;
    return !holdsEncryptedData(root);
}

}  // namespace

QCoro::Task<bool> EncryptedRepo::passwordOpensVault(QString root, crypto::MkKdfParams params, QString password) {
    try {
        const crypto::SecretKey key = co_await crypto::deriveMk(password, params);
        // During a change cut short, either password opens the vault.
        if (const std::optional<ChangeRecord> record =
                readChangeRecord(root + QStringLiteral("/.keyguard/") + kChangeRecordName)) {
            if (matchChangeRecord(*record, key)) co_return true;
            const std::vector<crypto::MkKdfParams> others = otherParams(*record, params);
            for (const crypto::MkKdfParams& other : others) {
                const crypto::SecretKey otherKey = co_await crypto::deriveMk(password, other);
                if (matchChangeRecord(*record, otherKey)) co_return true;
            }
        }
        // On a worker: the index of a large vault is tens of megabytes, and the form stays live.
        auto proving = [root, key]() mutable { return keyOpensVaultFiles(root, key); };
        const bool opens = co_await runInWorker(std::move(proving));
        co_return opens;
    } catch (const std::exception& e) {
        // The answer is "no"; what kept the check from deciding is logged.
        log::swallowed(kLogRepo, QStringLiteral("Checking a vault password"), e);
    }
    co_return false;
}

QCoro::Task<bool> EncryptedRepo::verifyVaultPassword(QString password) {
    auto keep = keepAlive();
    if (!kdfParams_) co_return false;
    const crypto::MkKdfParams params = *kdfParams_;
    const QString root = root_;
    const bool ok = co_await passwordOpensVault(root, params, password);
    co_return ok;
}

bool EncryptedRepo::passwordCanBeChecked(const QString& vaultPath) {
    const QString root = QDir::cleanPath(vaultPath);
    try {
        if (holdsEncryptedData(root)) return true;
        const QString index = root + QStringLiteral("/index.json.enc");
        if (!fileExists(index)) return false;
        const QString text = readText(index);
        if (looksLikeSecretBoxJson(text)) return true;
        const std::optional<QList<IndexRecord>> records = loadIndexText(text, nullptr);
        return records && hasMkWraps(*records);
    } catch (const std::exception& e) {
        // Unreadable: nothing here can be relied on to check a password.
        log::swallowed(kLogRepo, QStringLiteral("Looking for something to check a vault password against"), e);
    }
    return false;
}

QCoro::Task<bool> EncryptedRepo::verifyPasswordForVault(QString vaultPath, QString password) {
    // "mk.json", then its sealed copy when that holds other parameters: either may be the damaged one.
    std::vector<crypto::MkKdfParams> candidates;
    QString root;
    root = QDir::cleanPath(vaultPath);
    for (const QString& name : {QStringLiteral("/mk.json"), QStringLiteral("/.keyguard/mk.sealed")}) {
        try {
            if (!fileExists(root + name)) continue;
            const crypto::MkKdfParams params = parseMkFile(json::parseObject(readText(root + name))).params;
            const bool known = std::any_of(candidates.cbegin(), candidates.cend(), [&](const crypto::MkKdfParams& p) {
                return p.salt == params.salt && p.iter == params.iter;
            });
            if (!known) candidates.push_back(params);
        } catch (const std::exception& e) {
            log::swallowed(kLogRepo, QStringLiteral("Reading master-key parameters to check a vault password"), e);
        }
    }
    for (const crypto::MkKdfParams& params : candidates)
        if (co_await passwordOpensVault(root, params, password)) co_return true;
    co_return false;
}

QCoro::Task<bool> EncryptedRepo::adoptRotatedMkJson(QString mkJsonText, QString password) {
    auto keep = keepAlive();
    if (root_.isEmpty() || password.isEmpty() || passwordChangePending()) co_return false;
    MkFile f;
    try {
        f = parseMkFile(json::parseObject(mkJsonText));
    } catch (const std::exception& e) {
        log::swallowed(kLogRepo, QStringLiteral("Reading a rotated mk.json"), e);
        co_return false;
    }
    try {
        const crypto::SecretKey key = co_await crypto::deriveMk(password, f.params);
        const QString index = root_ + QStringLiteral("/index.json.enc");
        const std::optional<QString> text = fileExists(index) ? std::optional<QString>(readText(index)) : std::nullopt;
        if (proveKey(root_, text, key) == KeyProof::none) co_return false;
        ensureOwnDir(keyguardDir());
        if (fileExists(mkParamsJson_))
            co_await writeInside(keyguardDir() + QStringLiteral("/mk.json.pre_rotation"), readText(mkParamsJson_));
        co_await writeInside(mkParamsJson_, mkJsonText);
        kdfParams_ = f.params;
        passwordHint_ = f.hint;
        recovery_ = f.recovery;
        wrapsVersion_ = f.wrapsVersion;
        injectMkForRotation(key, f.params);
        loadIndex();
        // The vault DEK held now stays; its sealed copy follows the new key unless it already does.
        if (keys_.vaultDek) {
            bool opens = false;
            try {
                crypto::unwrapDek(key, crypto::Wrapped::fromJson(json::parseObject(readText(vaultDekSealedFile()))));
                opens = true;
            } catch (const std::exception&) {
            }
            if (!opens)
                co_await writeInside(vaultDekSealedFile(), json::write(crypto::wrapDek(key, keys_.vaultDek->bytes()).toJson()));
        } else {
            co_await initOrUnwrapVaultDek();
        }
        co_await sealProvenMk();
    } catch (const std::exception& e) {
        log::swallowed(kLogRepo, QStringLiteral("Taking a rotated mk.json"), e);
        co_return false;
    }
    co_return true;
}

// ---- hint and recovery key ----

QCoro::Task<void> EncryptedRepo::setVaultPasswordHint(std::optional<QString> hint) {
    auto keep = keepAlive();
    std::optional<QString> trimmed;
    if (hint && !hint->trimmed().isEmpty()) trimmed = hint->trimmed();
    const std::optional<QString> before = passwordHint_;
    passwordHint_ = trimmed;
    backupMkToKeyguard();
    try {
        writeMkJson();
    } catch (...) {
        passwordHint_ = before;
        throw;
    }
    co_await sealMkIfChanged();
}

QCoro::Task<QString> EncryptedRepo::setupRecoveryKey() {
    auto keep = keepAlive();
    if (!keys_.master) throw StateError(ErrorCode::locked, QStringLiteral("MK not unlocked"));
    // A change would drop the entry, or leave it holding a key that opens nothing.
    passwordChange_.requireNone();
    const crypto::SecretKey mk = *keys_.master;
    QByteArray keyBytes = RecoveryKey::generate();
    const crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(kRecoveryIterations);
    const QString keyText = crypto::b64(keyBytes);
    const crypto::SecretKey kek = co_await crypto::deriveMk(keyText, params);
    if (!keys_.master || !keys_.master->equals(mk) || passwordChangePending()) {
        wipe(keyBytes);
        throw keyChangedMeanwhile();
    }

    const crypto::Wrapped wrapped = crypto::wrapDek(kek, mk.bytes());
    const QByteArray sealed = crypto::b64d(wrapped.nonce) + crypto::b64d(wrapped.ct) + crypto::b64d(wrapped.mac);
    json::Object entry;
    entry.emplace("salt", json::str(params.salt));
    entry.emplace("iter", std::int64_t(params.iter));
    entry.emplace("kdf", "pbkdf2-hmac-sha256");
    entry.emplace("wrapped_mk", json::str(crypto::b64(sealed)));

    const auto recovery = recovery_;
    const int wraps = wrapsVersion_;
    recovery_ = std::move(entry);
    wrapsVersion_ = 2;
    backupMkToKeyguard();
    try {
        writeMkJson();
    } catch (...) {
        recovery_ = recovery;
        wrapsVersion_ = wraps;
        wipe(keyBytes);
        throw;
    }
    co_await sealMkIfChanged();
    const QString text = RecoveryKey::encode(keyBytes);
    wipe(keyBytes);
    log::info(kLogRepo, QStringLiteral("Recovery key set up"));
    co_return text;
}

QCoro::Task<std::optional<crypto::SecretKey>> EncryptedRepo::unwrapMkWithRecoveryKey(QString recoveryKeyText) {
    auto keep = keepAlive();
    if (!recovery_) co_return std::nullopt;
    std::optional<QByteArray> keyBytes = RecoveryKey::decode(recoveryKeyText);
    if (!keyBytes) co_return std::nullopt;
    const json::Object entry = *recovery_;
    crypto::MkKdfParams params;
    params.salt = json::getString(entry, "salt");
    params.iter = json::getIntTruncating(entry, "iter");
    const QString wrappedMk = json::getString(entry, "wrapped_mk");

    const std::optional<QByteArray> decoded = base64IfValid(wrappedMk);
    if (!decoded) {
        wipe(*keyBytes);
        co_return std::nullopt;
    }
    const QByteArray& sealed = *decoded;
    constexpr int kMinSealed = crypto::kNonceBytes + crypto::kTagBytes;
    if (sealed.size() < kMinSealed) {
        wipe(*keyBytes);
        co_return std::nullopt;
    }
    const QString keyText = crypto::b64(*keyBytes);
    wipe(*keyBytes);
    // A salt or count the derivation refuses opens nothing.
    if (params.iter < 1 || params.iter > crypto::MkKdfParams::kMaxIterations || !base64IfValid(params.salt))
        co_return std::nullopt;
    const crypto::SecretKey kek = co_await crypto::deriveMk(keyText, params);
    crypto::Wrapped wrapped;
    wrapped.nonce = crypto::b64(sealed.left(crypto::kNonceBytes));
    wrapped.mac = crypto::b64(sealed.right(crypto::kTagBytes));
    wrapped.ct = crypto::b64(sealed.mid(crypto::kNonceBytes, sealed.size() - kMinSealed));
    co_return crypto::tryUnwrapDek(kek, wrapped);
}

}  // namespace skerrow
