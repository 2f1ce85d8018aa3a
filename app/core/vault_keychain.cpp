#include "core/vault_keychain.h"

#include "platform/credential_store.h"
#include "utils/encoding.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

// A string member; an absent, null or otherwise typed member gives nothing.
std::optional<QString> stringMember(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::toQString(v->get_string());
}

json::Object passwordEntry(const QString& password, const QString& fingerprint) {
    json::Object o;
    o["pwd"] = json::str(password);
    o["fp"] = json::str(fingerprint);
    return o;
}

}  // namespace

VaultKeychain& VaultKeychain::instance() {
    static VaultKeychain keychain(CredentialStore::instance());
    return keychain;
}

VaultKeychain::VaultKeychain(CredentialStore& store) : store_(store) {}

// The path exactly as given: one folder written two ways gives two entries.
QString VaultKeychain::keyFor(const QString& vaultPath) {
    return QStringLiteral("vault_pwd_") + sha256HexOfText(vaultPath);
}

QString VaultKeychain::mkFpKeyFor(const QString& vaultId) { return QStringLiteral("mk_fp_") + vaultId; }

QCoro::Task<std::optional<json::Object>> VaultKeychain::readJson(QString key) {
    const std::optional<QString> text = co_await store_.read(key);
    if (!text || text->isEmpty()) co_return std::nullopt;
    try {
        json::Value value = json::parse(*text);
        if (!value.is_object()) co_return std::nullopt;
        co_return std::move(value.as_object());
    } catch (const FormatError&) {
        // Left as it is: a damaged entry only means the password is asked for again.
        co_return std::nullopt;
    }
}

QCoro::Task<void> VaultKeychain::writeJson(QString key, json::Object value) {
    co_await store_.write(key, json::write(value));
}

QCoro::Task<void> VaultKeychain::savePassword(QString vaultPath, QString password) {
    co_await writeJson(keyFor(vaultPath), passwordEntry(password, QString()));
}

QCoro::Task<void> VaultKeychain::savePasswordWithFingerprint(QString vaultPath, QString fingerprint, QString password) {
    co_await writeJson(keyFor(vaultPath), passwordEntry(password, fingerprint));
}

QCoro::Task<std::optional<QString>> VaultKeychain::readPassword(QString vaultPath) {
    const auto entry = co_await readJson(keyFor(vaultPath));
    if (!entry) co_return std::nullopt;
    if (auto pwd = stringMember(*entry, "pwd")) co_return pwd;
    co_return stringMember(*entry, "value");
}

QCoro::Task<std::optional<QString>> VaultKeychain::readPasswordIfFingerprintMatches(QString vaultPath,
                                                                                    QString fingerprint) {
    const auto entry = co_await readJson(keyFor(vaultPath));
    if (!entry) co_return std::nullopt;
    const std::optional<QString> pwd = stringMember(*entry, "pwd");
    const QString storedFp = stringMember(*entry, "fp").value_or(QString());
    // A password saved without a fingerprint (or an older "value" entry) never matches.
    if (!pwd || pwd->isEmpty() || storedFp.isEmpty() || storedFp != fingerprint) co_return std::nullopt;
    co_return pwd;
}

QCoro::Task<void> VaultKeychain::deletePassword(QString vaultPath) { co_await store_.remove(keyFor(vaultPath)); }

QCoro::Task<void> VaultKeychain::saveMkFingerprint(QString vaultId, QString fingerprint) {
    co_await store_.write(mkFpKeyFor(vaultId), fingerprint);
}

QCoro::Task<std::optional<QString>> VaultKeychain::readMkFingerprint(QString vaultId) {
    try {
        co_return co_await store_.read(mkFpKeyFor(vaultId));
    } catch (...) {
        // The keyguard then works without the stored copy of the fingerprint.
        co_return std::nullopt;
    }
}

QCoro::Task<void> VaultKeychain::deleteMkFingerprint(QString vaultId) {
    co_await store_.remove(mkFpKeyFor(vaultId));
}

}  // namespace skerrow
