#pragma once

// Per-vault entries in the credential store: the remembered vault password
// (with the fingerprint of the vault it was saved for) and the master-key
// fingerprint that the keyguard checks at every opening.

#include "utils/json.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

class VaultKeychain {
public:
    // Uses the process-wide credential store.
    static VaultKeychain& instance();

    explicit VaultKeychain(CredentialStore& store);
    VaultKeychain(const VaultKeychain&) = delete;
    VaultKeychain& operator=(const VaultKeychain&) = delete;

    // Remembers the password without a fingerprint ({"pwd": password, "fp": ""}).
    QCoro::Task<void> savePassword(QString vaultPath, QString password);
    QCoro::Task<void> savePasswordWithFingerprint(QString vaultPath, QString fingerprint, QString password);
    // The remembered password ("pwd", else the older "value"), or nothing.
    QCoro::Task<std::optional<QString>> readPassword(QString vaultPath);
    // The remembered password only when it is not empty and was saved with
    // exactly this non-empty fingerprint.
    QCoro::Task<std::optional<QString>> readPasswordIfFingerprintMatches(QString vaultPath, QString fingerprint);
    QCoro::Task<void> deletePassword(QString vaultPath);

    QCoro::Task<void> saveMkFingerprint(QString vaultId, QString fingerprint);
    // The stored master-key fingerprint; nothing when absent or when the store fails.
    QCoro::Task<std::optional<QString>> readMkFingerprint(QString vaultId);
    // Removing a missing entry is not an error.
    QCoro::Task<void> deleteMkFingerprint(QString vaultId);

private:
    static QString keyFor(const QString& vaultPath);
    static QString mkFpKeyFor(const QString& vaultId);
    QCoro::Task<std::optional<json::Object>> readJson(QString key);
    QCoro::Task<void> writeJson(QString key, json::Object value);

    CredentialStore& store_;
};

}  // namespace skerrow
