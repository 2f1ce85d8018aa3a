#include "services/vault_keyguard.h"

#include "core/vault_keychain.h"
#include "services/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QFileInfo>

namespace skerrow::encstore {

VaultKeyguard::VaultKeyguard(QString root)
    : root_(std::move(root)),
      mkJson_(root_ + QStringLiteral("/mk.json")),
      dir_(root_ + QStringLiteral("/.keyguard")),
      sealedFile_(dir_ + QStringLiteral("/mk.sealed")),
      fingerprintFile_(dir_ + QStringLiteral("/mk.fingerprint")),
      vaultIdFile_(dir_ + QStringLiteral("/vault_id")) {}

void VaultKeyguard::writeInside(const QString& path, const QByteArray& bytes) const {
    fileio::requireNoLinkBelow(root_, QFileInfo(path).path());
    fileio::writeAtomicSync(path, bytes);
}

// The fingerprint of the file's bytes, which for the UTF-8 text we write is that of its text.
QString VaultKeyguard::fingerprintOfMk() const { return sha256Hex(fileio::readAll(mkJson_)); }

// ---- the folder and the vault id ----

void VaultKeyguard::open() {
    fileio::ensureDirBelow(root_, dir_);
    fileio::ensureDirBelow(root_, snapshotsDir());
    if (QFileInfo::exists(vaultIdFile_) || QFileInfo(vaultIdFile_).isSymLink()) {
        if (const std::optional<QString> id = readVaultId(vaultIdFile_)) {
            vaultId_ = *id;
            return;
        }
        // Damaged keyguard data: rebuilt like a missing id, written once the password is proven.
        log::error(kLogKeyguard, QStringLiteral("vault_id is damaged; using a new id from mk.json"));
        vaultId_ = fingerprintOfMk();
        vaultIdNeedsWrite_ = true;
        return;
    }
    vaultId_ = fingerprintOfMk();
    writeInside(vaultIdFile_, vaultId_.toUtf8());
}

void VaultKeyguard::commitVaultId() {
    if (!vaultIdNeedsWrite_) return;
    writeInside(vaultIdFile_, vaultId_.toUtf8());
    vaultIdNeedsWrite_ = false;
}

std::optional<QString> VaultKeyguard::readVaultId(const QString& path) {
    QByteArray bytes;
    try {
        bytes = fileio::readAll(path);
    } catch (const IoError& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Reading vault_id"), e);
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes);
    // Strict UTF-8 with no control characters: anything else is not an id we wrote.
    if (text.toUtf8() != bytes || text.contains(QChar::ReplacementCharacter)) return std::nullopt;
    const QString id = text.trimmed();
    if (id.isEmpty()) return std::nullopt;
    for (const QChar c : id)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    return id;
}

// ---- the integrity check and the restore ----

QCoro::Task<std::optional<json::Object>> VaultKeyguard::verifyMkIntegrity(MkValidator validate) {
    if (!QFileInfo::exists(mkJson_)) co_return std::nullopt;
    const QString current = fingerprintOfMk();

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
            co_return std::nullopt;
        }
        log::error(kLogKeyguard, QStringLiteral("mk.json fingerprint MISMATCH (keychain)! expected=") + *stored +
                                     QStringLiteral(" actual=") + current);
        std::optional<json::Object> restored = restoreMkFromSealed(validate);
        if (!restored) {
            log::error(kLogKeyguard, QStringLiteral("WARNING: mk.json may be compromised, no sealed backup"));
            lastSealedFingerprint_ = current;
        }
        co_return restored;
    }

    if (QFileInfo::exists(sealedFile_)) {
        std::optional<QString> sealed;
        try {
            sealed = sha256Hex(fileio::readAll(sealedFile_));
        } catch (const std::exception& e) {
            log::error(kLogKeyguard, QStringLiteral("Error reading sealed: ") + errorText(e));
        }
        if (sealed && *sealed != current) {
            log::error(kLogKeyguard, QStringLiteral("mk.json differs from sealed (no keychain data) sealed=") + *sealed +
                                         QStringLiteral(" current=") + current);
            std::optional<json::Object> restored = restoreMkFromSealed(validate);
            if (!restored) lastSealedFingerprint_ = current;
            co_return restored;
        }
        if (sealed) {
            lastSealedFingerprint_ = current;
            try {
                co_await VaultKeychain::instance().saveMkFingerprint(vaultId_, current);
            } catch (const std::exception& e) {
                log::swallowed(kLogKeyguard, QStringLiteral("Saving the mk.json fingerprint to the keychain"), e);
            }
            co_return std::nullopt;
        }
    }

    // Nothing sealed yet: accept the file as it is; the unlock seals it once the password proves it.
    lastSealedFingerprint_ = current;
    try {
        if (QFileInfo::exists(fingerprintFile_)) {
            const QString fileFp = readText(fingerprintFile_).trimmed();
            if (!fileFp.isEmpty() && fileFp != current)
                log::error(kLogKeyguard, QStringLiteral("mk.json differs from file fingerprint (TOFU with warning) fp=") +
                                             fileFp + QStringLiteral(" current=") + current);
        }
    } catch (const std::exception& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Reading mk.fingerprint"), e);
    }
    co_return std::nullopt;
}

std::optional<json::Object> VaultKeyguard::restoreMkFromSealed(const MkValidator& validate) {
    if (!QFileInfo::exists(sealedFile_)) {
        log::error(kLogKeyguard, QStringLiteral("No mk.sealed available for recovery"));
        return std::nullopt;
    }
    try {
        const QByteArray sealed = fileio::readAll(sealedFile_);
        // Read and checked first: a sealed copy that does not read must not replace "mk.json".
        json::Object mk = json::parseObject(decodeUtf8Strict(sealed));
        validate(mk);
        writeInside(mkJson_, sealed);
        lastSealedFingerprint_ = sha256Hex(sealed);
        mkRestored_ = true;
        log::info(kLogKeyguard, QStringLiteral("✅ Restored mk.json from mk.sealed"));
        return mk;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Failed to restore from mk.sealed: ") + errorText(e));
        return std::nullopt;
    }
}

// ---- sealing and backups ----

QCoro::Task<void> VaultKeyguard::sealMkIfChanged() {
    try {
        if (!QFileInfo::exists(mkJson_)) co_return;
        const QByteArray mk = fileio::readAll(mkJson_);
        const QString fp = sha256Hex(mk);
        if (fp == lastSealedFingerprint_ && !lastSealedFingerprint_.isEmpty()) co_return;
        writeInside(sealedFile_, mk);
        writeInside(fingerprintFile_, fp.toUtf8());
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

QCoro::Task<void> VaultKeyguard::sealIfUnsealedOrDiffering() {
    try {
        if (fileExists(sealedFile_) && fileio::readAll(sealedFile_) == fileio::readAll(mkJson_)) co_return;
    } catch (const IoError& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Comparing mk.json with its sealed copy"), e);
    }
    lastSealedFingerprint_.clear();
    co_await sealMkIfChanged();
}

void VaultKeyguard::backupMk() {
    try {
        if (!QFileInfo::exists(mkJson_)) return;
        writeInside(dir_ + QStringLiteral("/mk.json.bak.") + localStamp(Clock::current().nowMs()),
                    fileio::readAll(mkJson_));
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("_backupMkToKeyguard failed: ") + errorText(e));
    }
}

}  // namespace skerrow::encstore
