#pragma once

// Encrypts the remote index (and the remote vault metadata) into SecretBox text under the
// vault's master key, and reads a stored index back. The key comes from one supplier and is
// cached after its first success.

#include "core/sync/sync_crypto.h"
#include "utils/app_api.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// A SecretBox index that the vault's key does not open: the round stops before it changes
// anything, rather than taking a directory scan for the remote side.
class SKERROW_APP_API RemoteIndexUndecryptable : public AppError {
public:
    RemoteIndexUndecryptable();
};

// An encrypted vault's index or metadata that the server holds as plain JSON: a server without
// the key could have written any records into it, so the round stops before it changes anything.
class SKERROW_APP_API RemoteNotSealed : public AppError {
public:
    explicit RemoteNotSealed(const QString& name);
};

class SKERROW_APP_API EncryptedIndexCodec {
public:
    using KeySupplier = std::function<QCoro::Task<SyncKeyPtr>()>;
    using PasswordPrompt = std::function<QCoro::Task<std::optional<QString>>(QString prompt)>;
    using CurrentKey = std::function<SyncKeyPtr()>;

    EncryptedIndexCodec(std::shared_ptr<const SyncCrypto> crypto, KeySupplier supplier);

    // The engine's codec: the cached key; else currentKey (the open vault's, cached when
    // given); else "mk.json" of vaultDir and a password from the prompt. No "mk.json" fails
    // with "mk.json not found, cannot derive master key" in the user's language; no or an
    // empty password with "SYNC_NEEDS_PASSWORD".
    static EncryptedIndexCodec withMkJson(std::shared_ptr<const SyncCrypto> crypto, PasswordPrompt passwordPrompt,
                                          CurrentKey currentKey, QString vaultDir);

    // SecretBox JSON of the document's compact JSON text; key failures pass to the caller.
    QCoro::Task<QString> encodeAsync(json::Object document);
    QCoro::Task<QString> encodeTextAsync(QString plainText);
    // Blank text gives {"files": {}}; SecretBox text is decrypted (a JSON object is returned, any
    // other value gives {"files": {}}); a SecretBox text the key does not open raises
    // RemoteIndexUndecryptable and a key supplier failure passes on; other text is parsed as
    // plain JSON (an object is returned as it is); anything else gives {"files": {}}.
    QCoro::Task<json::Object> decodeAsync(QString text);
    // The decrypted text of SecretBox text (RemoteIndexUndecryptable when the key does not open it).
    QCoro::Task<QString> decryptTextAsync(QString secretBoxJson);

    // After trimming leading blanks: begins with "{", parses as an object holding "ct", "nonce", "mac".
    static bool looksLikeSecretBoxJson(const QString& text);
    // A JSON object that is not SecretBox JSON: what an encrypted vault never writes to its store.
    // Blank or unparseable text (damage) is not.
    static bool isPlainObject(const QString& text);

private:
    QCoro::Task<SyncKeyPtr> key();

    struct State {
        std::shared_ptr<const SyncCrypto> crypto;
        KeySupplier supplier;
        SyncKeyPtr cached;
    };
    std::shared_ptr<State> state_;
};

}  // namespace skerrow
