#include "services/store/vault_keyguard.h"

#include "core/vault_keychain.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QFile>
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
    fileio::requireNoLinkBelow(root_, snapshotsDir());
    if (QFileInfo::exists(vaultIdFile_) || QFileInfo(vaultIdFile_).isSymLink()) {
        if (const std::optional<QString> id = readVaultId(vaultIdFile_)) {
            vaultId_ = *id;
            return;
        }
        // Damaged keyguard data: rebuilt like a missing id, written once the password is proven.
        log::error(kLogKeyguard, QStringLiteral("vault_id is damaged; using a new id from mk.json"));
    }
    try {
        vaultId_ = QFileInfo::exists(mkJson_) ? fingerprintOfMk() : QString();
    } catch (const IoError& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Reading mk.json for the vault id"), e);
    }
    vaultIdNeedsWrite_ = true;
}

void VaultKeyguard::prepare(const QString& acceptedFingerprint) {
    fileio::ensureDirBelow(root_, dir_);
    fileio::ensureDirBelow(root_, snapshotsDir());
    // A new id names the "mk.json" the password proved, not one it replaced.
    if (vaultIdNeedsWrite_ && !acceptedFingerprint.isEmpty()) vaultId_ = acceptedFingerprint;
    commitVaultId();
}

void VaultKeyguard::commitVaultId() {
    if (!vaultIdNeedsWrite_ || vaultId_.isEmpty()) return;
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

// ---- choosing between "mk.json" and its sealed copy ----

namespace {

// The copy at path when it reads and validates; failures logged under `what`.
std::optional<VaultKeyguard::MkCopy> readMkCopy(const QString& path, VaultKeyguard::MkCopy::Source source,
                                                const VaultKeyguard::MkValidator& validate, const QString& what) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    try {
        VaultKeyguard::MkCopy copy;
        copy.source = source;
        copy.bytes = fileio::readAll(path);
        copy.fingerprint = sha256Hex(copy.bytes);
        copy.object = json::parseObject(decodeUtf8Strict(copy.bytes));
        copy.asWritten = validate(copy.object) == copy.bytes;
        return copy;
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, what + errorText(e));
        return std::nullopt;
    }
}

bool sameParameters(const json::Object& a, const json::Object& b) {
    for (const char* key : {"salt", "iter", "kdf"}) {
        const auto x = a.find(key);
        const auto y = b.find(key);
        if ((x == a.end()) != (y == b.end())) return false;
        if (x != a.end() && x->value() != y->value()) return false;
    }
    return true;
}

}  // namespace

QCoro::Task<VaultKeyguard::MkChoices> VaultKeyguard::assessMk(MkValidator validate) {
    using Source = MkCopy::Source;
    std::optional<MkCopy> current =
        readMkCopy(mkJson_, Source::mkJson, validate, QStringLiteral("mk.json does not read: "));
    std::optional<MkCopy> sealed =
        readMkCopy(sealedFile_, Source::sealed, validate, QStringLiteral("Error reading sealed: "));

    std::optional<QString> stored;
    try {
        stored = co_await VaultKeychain::instance().readMkFingerprint(vaultId_);
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Keychain read failed (degraded mode): ") + errorText(e));
        stored.reset();
    }
    keychainHasFingerprint_ = stored && !stored->isEmpty();
    QString fileFingerprint;
    try {
        if (fileExists(fingerprintFile_)) fileFingerprint = readText(fingerprintFile_).trimmed();
    } catch (const std::exception& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Reading mk.fingerprint"), e);
    }
    // The fingerprint of the last sealed text tells which of the two copies changed.
    const QString vouched = keychainHasFingerprint_ ? *stored : fileFingerprint;
    const QString currentFp = current ? current->fingerprint : QString();

    if (keychainHasFingerprint_ && *stored != currentFp)
        log::error(kLogKeyguard, QStringLiteral("mk.json fingerprint MISMATCH (keychain)! expected=") + *stored +
                                     QStringLiteral(" actual=") + currentFp);
    else if (!keychainHasFingerprint_ && sealed && sealed->fingerprint != currentFp)
        log::error(kLogKeyguard, QStringLiteral("mk.json differs from sealed (no keychain data) sealed=") +
                                     sealed->fingerprint + QStringLiteral(" current=") + currentFp);
    else if (!keychainHasFingerprint_ && !sealed && !fileFingerprint.isEmpty() && fileFingerprint != currentFp)
        log::error(kLogKeyguard, QStringLiteral("mk.json differs from file fingerprint (TOFU with warning) fp=") +
                                     fileFingerprint + QStringLiteral(" current=") + currentFp);

    MkChoices choices;
    if (current && sealed && current->bytes != sealed->bytes) {
        // Without a fingerprint that names one of them, a copy changed in place (not the text
        // the store writes) is the damaged one.
        const bool vouchedKnown = vouched == sealed->fingerprint || vouched == current->fingerprint;
        const bool sealedVouched = vouchedKnown ? vouched == sealed->fingerprint
                                                : sealed->asWritten && !current->asWritten;
        MkCopy first = sealedVouched ? *sealed : *current;
        MkCopy second = sealedVouched ? *current : *sealed;
        const bool differ = !sameParameters(first.object, second.object);
        choices.copies.push_back(std::move(first));
        // With the same parameters both give one key: the vouched copy's text is kept.
        if (differ) choices.copies.push_back(std::move(second));
    } else if (current) {
        if (keychainHasFingerprint_ && *stored != currentFp && !sealed)
            log::error(kLogKeyguard, QStringLiteral("WARNING: mk.json may be compromised, no sealed backup"));
        choices.copies.push_back(std::move(*current));
    } else if (sealed) {
        choices.copies.push_back(std::move(*sealed));
    }
    for (size_t i = 0; i < choices.copies.size(); ++i)
        if (choices.copies[i].source == Source::mkJson) choices.fallback = int(i);
    co_return choices;
}

QString VaultKeyguard::keepAside(const QString& path) const {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return {};
    const QString base = path + QStringLiteral(".replaced-") + localStamp(Clock::current().nowMs());
    QString kept = base;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = base + QLatin1Char('-') + QString::number(n);
    fileio::requireNoLinkBelow(root_, QFileInfo(kept).path());
    renameReplacing(path, kept);
    return QFileInfo(kept).fileName();
}

void VaultKeyguard::accept(const MkCopy& copy) {
    lastSealedFingerprint_ = copy.fingerprint;
    if (copy.source != MkCopy::Source::sealed) return;
    try {
        if (fileExists(mkJson_) && fileio::readAll(mkJson_) == copy.bytes) return;
        // Written first beside it, so that a failure leaves "mk.json" as it was.
        const QString staged = mkJson_ + QStringLiteral(".restoring");
        writeInside(staged, copy.bytes);
        try {
            replacedMkKeptAs_ = keepAside(mkJson_);
            renameReplacing(staged, mkJson_);
        } catch (...) {
            QFile::remove(staged);
            throw;
        }
        mkRestored_ = true;
        log::info(kLogKeyguard, QStringLiteral("✅ Restored mk.json from mk.sealed") +
                                    (replacedMkKeptAs_.isEmpty() ? QString()
                                                                 : QStringLiteral("; the replaced file is kept as ") +
                                                                       replacedMkKeptAs_));
    } catch (const std::exception& e) {
        // The parameters in memory are the proven ones; the next opening tries again.
        log::error(kLogKeyguard, QStringLiteral("Failed to restore from mk.sealed: ") + errorText(e));
        try {
            unprovenFingerprint_ = fingerprintOfMk();
        } catch (const std::exception& err) {
            log::swallowed(kLogKeyguard, QStringLiteral("Reading mk.json after a failed restore"), err);
        }
    }
}

// ---- sealing and backups ----

QCoro::Task<void> VaultKeyguard::sealMkIfChanged() {
    try {
        if (!QFileInfo::exists(mkJson_)) co_return;
        const QByteArray mk = fileio::readAll(mkJson_);
        const QString fp = sha256Hex(mk);
        if (fp == lastSealedFingerprint_ && !lastSealedFingerprint_.isEmpty()) co_return;
        if (fp == unprovenFingerprint_) co_return;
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
    bool sealedAlready = false;
    try {
        if (!unprovenFingerprint_.isEmpty() && fingerprintOfMk() == unprovenFingerprint_) co_return;
        if (fileExists(sealedFile_)) {
            sealedAlready = fileio::readAll(sealedFile_) == fileio::readAll(mkJson_);
            if (!sealedAlready) keepAside(sealedFile_);
        }
    } catch (const std::exception& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Comparing mk.json with its sealed copy"), e);
    }
    if (!sealedAlready) {
        lastSealedFingerprint_.clear();
        co_await sealMkIfChanged();
        co_return;
    }
    if (keychainHasFingerprint_) co_return;
    // Sealed earlier but never stored in the credential store (another machine, a failure).
    try {
        co_await VaultKeychain::instance().saveMkFingerprint(vaultId_, sha256Hex(fileio::readAll(mkJson_)));
        keychainHasFingerprint_ = true;
    } catch (const std::exception& e) {
        log::swallowed(kLogKeyguard, QStringLiteral("Saving the mk.json fingerprint to the keychain"), e);
    }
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
