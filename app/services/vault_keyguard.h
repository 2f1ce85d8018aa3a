#pragma once

// The keyguard of one vault folder: the folder ".keyguard" and the vault id,
// and a sealed copy of "mk.json" with its fingerprint in ".keyguard" and in
// the credential store, checked at every opening, so that a damaged or
// replaced "mk.json" is put back before the password is asked for. The vault
// store owns one while a vault is open.

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class VaultKeyguard {
public:
    // Throws when the object is no usable "mk.json" (nothing is written then).
    using MkValidator = std::function<void(const json::Object& mk)>;

    // Folders and files of the vault at root; nothing is touched yet.
    explicit VaultKeyguard(QString root);

    // Creates ".keyguard" and "index_snapshots" (links refused) and reads the vault id,
    // or makes it from "mk.json" when there is none. A damaged id (not UTF-8, empty,
    // control characters) is rebuilt in memory and written by commitVaultId.
    void open();
    // Writes a rebuilt vault id; the store calls it once the password is proven.
    void commitVaultId();

    QString dir() const { return dir_; }
    QString snapshotsDir() const { return dir_ + QStringLiteral("/index_snapshots"); }
    QString vaultDekSealedFile() const { return dir_ + QStringLiteral("/vault.dek.sealed"); }
    QString vaultId() const { return vaultId_; }
    // "mk.json" was put back from its sealed copy during this opening.
    bool mkRestored() const { return mkRestored_; }

    // Checks "mk.json" against the credential store and the sealed copy; the restored
    // object when the sealed copy was put back. Failures are logged, never raised.
    QCoro::Task<std::optional<json::Object>> verifyMkIntegrity(MkValidator validate);
    // Puts "mk.sealed" back as "mk.json" when it validates; the restored object, or nothing (logged).
    std::optional<json::Object> restoreMkFromSealed(const MkValidator& validate);
    // Seals "mk.json" when its fingerprint differs from the last one sealed or accepted.
    QCoro::Task<void> sealMkIfChanged();
    // Seals "mk.json" when the sealed copy is missing or differs (the password proved the file).
    QCoro::Task<void> sealIfUnsealedOrDiffering();
    // A time-stamped copy of "mk.json" before it is rewritten; failures logged.
    void backupMk();

    // The id in a "vault_id" file, or nothing when it is damaged.
    static std::optional<QString> readVaultId(const QString& path);

private:
    QString fingerprintOfMk() const;
    void writeInside(const QString& path, const QByteArray& bytes) const;

    QString root_;
    QString mkJson_;
    QString dir_;
    QString sealedFile_;
    QString fingerprintFile_;
    QString vaultIdFile_;
    QString vaultId_;
    bool vaultIdNeedsWrite_ = false;
    bool mkRestored_ = false;
    // The fingerprint of "mk.json" accepted at opening or sealed since; empty at first.
    QString lastSealedFingerprint_;
};

}  // namespace skerrow::encstore
