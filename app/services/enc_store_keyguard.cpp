// The keyguard: a sealed copy of "mk.json" and its fingerprint in ".keyguard"
// and in the credential store, checked at every opening, so that a damaged or
// replaced "mk.json" is put back before the password is asked for.

#include "services/enc_store.h"

#include "core/vault_keychain.h"
#include "services/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QFileInfo>

namespace skerrow {

using namespace encstore;

QCoro::Task<void> EncryptedRepo::verifyMkIntegrity() {
    auto keep = keepAlive();
    if (!QFileInfo::exists(mkParamsJson_)) co_return;
    const QString current = computeMkHash();

    std::optional<QString> stored;
    try {
        stored = co_await VaultKeychain::instance().readMkFingerprint(vaultId_);
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Keychain read failed (degraded mode): ") + errorText(e));
        stored.reset();
    }

    if (stored && !stored->isEmpty()) {
        if (*stored == current) {
            lastSealedFingerprint_ = current;
            co_return;
        }
        log::error(kLogKeyguard,
                   QStringLiteral("mk.json fingerprint MISMATCH (keychain)! expected=") + *stored + QStringLiteral(" actual=") + current);
        if (!restoreMkFromSealed()) {
            log::error(kLogKeyguard, QStringLiteral("WARNING: mk.json may be compromised, no sealed backup"));
            lastSealedFingerprint_ = current;
        }
        co_return;
    }

    if (QFileInfo::exists(mkSealedFile_)) {
        std::optional<QString> sealed;
        try {
            sealed = sha256Hex(fileio::readAll(mkSealedFile_));
        } catch (const std::exception& e) {
            log::error(kLogKeyguard, QStringLiteral("Error reading sealed: ") + errorText(e));
        }
        if (sealed && *sealed != current) {
            log::error(kLogKeyguard, QStringLiteral("mk.json differs from sealed (no keychain data) sealed=") + *sealed +
                                         QStringLiteral(" current=") + current);
            if (!restoreMkFromSealed()) lastSealedFingerprint_ = current;
            co_return;
        }
        if (sealed) {
            lastSealedFingerprint_ = current;
            try {
                co_await VaultKeychain::instance().saveMkFingerprint(vaultId_, current);
            } catch (const std::exception& e) {
                log::swallowed(kLogKeyguard, QStringLiteral("Saving the mk.json fingerprint to the keychain"), e);
            }
            co_return;
        }
    }

    // Nothing sealed yet: accept the file as it is (trust on first use).
    lastSealedFingerprint_ = current;
    try {
        if (QFileInfo::exists(mkFingerprintFile_)) {
            const QString fileFp = readText(mkFingerprintFile_).trimmed();
            if (!fileFp.isEmpty() && fileFp != current)
                log::error(kLogKeyguard, QStringLiteral("mk.json differs from file fingerprint (TOFU with warning) fp=") +
                                             fileFp + QStringLiteral(" current=") + current);
        }
    } catch (const std::exception& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Reading mk.fingerprint"), e);
    }
}

bool EncryptedRepo::restoreMkFromSealed() {
    if (!QFileInfo::exists(mkSealedFile_)) {
        log::error(kLogKeyguard, QStringLiteral("No mk.sealed available for recovery"));
        return false;
    }
    const auto oldParams = kdfParams_;
    const auto oldHint = passwordHint_;
    const auto oldRecovery = recovery_;
    const int oldWraps = wrapsVersion_;
    try {
        const QByteArray sealed = fileio::readAll(mkSealedFile_);
        // Parse first: a sealed copy that does not read must not replace "mk.json".
        readMkParams(json::parseObject(decodeUtf8Strict(sealed)));
        try {
            writeInsideSync(mkParamsJson_, sealed);
        } catch (...) {
            kdfParams_ = oldParams;
            passwordHint_ = oldHint;
            recovery_ = oldRecovery;
            wrapsVersion_ = oldWraps;
            throw;
        }
        lastSealedFingerprint_ = sha256Hex(sealed);
        openReport_.mkJsonRestored = true;
        log::info(kLogKeyguard, QStringLiteral("✅ Restored mk.json from mk.sealed"));
        return true;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Failed to restore from mk.sealed: ") + errorText(e));
        return false;
    }
}

QCoro::Task<void> EncryptedRepo::sealMkIfChanged() {
    auto keep = keepAlive();
    try {
        if (!QFileInfo::exists(mkParamsJson_)) co_return;
        const QByteArray mk = fileio::readAll(mkParamsJson_);
        const QString fp = sha256Hex(mk);
        if (fp == lastSealedFingerprint_ && !lastSealedFingerprint_.isEmpty()) co_return;
        writeInsideSync(mkSealedFile_, mk);
        writeInsideSync(mkFingerprintFile_, fp.toUtf8());
        try {
            co_await VaultKeychain::instance().saveMkFingerprint(vaultId_, fp);
        } catch (const std::exception& e) {
            log::error(kLogKeyguard, QStringLiteral("Failed to save fingerprint to OS keychain: ") + errorText(e));
        }
        lastSealedFingerprint_ = fp;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("_sealMkIfChanged failed: ") + errorText(e));
    }
}

QCoro::Task<void> EncryptedRepo::sealProvenMk() {
    if (passwordChangePending() || !masterKey_) co_return;
    auto keep = keepAlive();
    try {
        if (fileExists(mkSealedFile_) && fileio::readAll(mkSealedFile_) == fileio::readAll(mkParamsJson_)) co_return;
    } catch (const IoError& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Comparing mk.json with its sealed copy"), e);
    }
    lastSealedFingerprint_.clear();
    co_await sealMkIfChanged();
}

void EncryptedRepo::backupMkToKeyguard() {
    try {
        if (!QFileInfo::exists(mkParamsJson_)) return;
        copyFileAtomic(mkParamsJson_, keyguardDir_ + QStringLiteral("/mk.json.bak.") + localStamp(Clock::current().nowMs()));
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("_backupMkToKeyguard failed: ") + errorText(e));
    }
}

}  // namespace skerrow
