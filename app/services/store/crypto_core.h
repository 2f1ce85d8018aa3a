#pragma once

// Vault cryptography: AES-256-GCM (12-byte nonce, 16-byte tag, no additional
// data) into the SecretBox JSON {"nonce","mac","ct"}, key wrapping, and
// PBKDF2-HMAC-SHA256 derivation of the master key on a background worker.
// Encryption and decryption are fast and run on the calling thread.

#include "utils/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::crypto {

// Key bytes held in memory only; wiped when the last copy goes away.
// There is deliberately no conversion to text.
class SecretKey {
public:
    SecretKey() = default;
    explicit SecretKey(QByteArray bytes);
    SecretKey(const SecretKey& other);
    SecretKey& operator=(const SecretKey& other);
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    ~SecretKey();

    const QByteArray& bytes() const { return bytes_; }
    int size() const { return int(bytes_.size()); }
    bool isEmpty() const { return bytes_.isEmpty(); }
    // Constant-time comparison.
    bool equals(const SecretKey& other) const;

private:
    void wipe();
    QByteArray bytes_;
};

// A key wrapped under another key: {"ct","nonce","mac"}.
struct Wrapped {
    QString ct;
    QString nonce;
    QString mac;

    json::Object toJson() const;
    // All three members required as strings (TypeError otherwise).
    static Wrapped fromJson(const json::Object& o);
    // The same, or nothing when a member is missing or not a string.
    static std::optional<Wrapped> tryFromJson(const json::Object& o);
};

// Parameters of one password-based derivation: {"salt","iter","kdf"}.
struct MkKdfParams {
    QString salt;  // Base64 of the salt bytes
    qint64 iter = 0;

    static constexpr qint64 kDefaultIterations = 300000;
    // Counts above this are refused: a stored count must not hold an unlock for minutes
    // (ten million iterations take a few seconds; the default is 300000).
    static constexpr qint64 kMaxIterations = 10'000'000;
    static constexpr qint64 kNotePasswordIterations = 200000;
    static constexpr int kSaltBytes = 16;

    // A fresh 16-byte salt and 300000 iterations.
    static MkKdfParams newDefault();
    // A fresh 16-byte salt and the given iteration count.
    static MkKdfParams withIterations(qint64 iterations);
    json::Object toJson() const;  // "kdf" is always "pbkdf2-hmac-sha256"
    // "salt" a string, "iter" a number (fraction dropped); "kdf" is not read.
    // ArgumentError for a count below 1 or above kMaxIterations.
    static MkKdfParams fromJson(const json::Object& o);
    // ArgumentError "Iteration count ... out of range (1 to 10000000)" unless 1 <= iter <= kMaxIterations.
    static void requireIterations(qint64 iter);
};

inline constexpr int kKeyBytes = 32;
inline constexpr int kNonceBytes = 12;
inline constexpr int kTagBytes = 16;

QString encryptTextWithDek(const SecretKey& key, const QString& text);
// Strict UTF-8 on the way out (FormatError).
QString decryptTextWithDek(const SecretKey& key, const QString& secretBoxJson);
QString encryptBytesWithDek(const SecretKey& key, const QByteArray& bytes);
// The same text as its UTF-8 bytes, made without a UTF-16 copy (a sealed index is megabytes).
QByteArray encryptBytesWithDekUtf8(const SecretKey& key, const QByteArray& bytes);
// The same, letting go of the plaintext once it is sealed, before its Base64 text is made.
QByteArray encryptBytesWithDekUtf8(const SecretKey& key, QByteArray&& bytes);
// ArgumentError "fixedNonce must be exactly 12 bytes" for another length.
QString encryptBytesWithDekDeterministic(const SecretKey& key, const QByteArray& bytes, const QByteArray& fixedNonce);
QByteArray decryptBytesWithDek(const SecretKey& key, const QString& secretBoxJson);
// "Does this key open it?": the plaintext, or nothing when the key or the text does not fit.
std::optional<QByteArray> tryDecryptBytes(const SecretKey& key, const QString& secretBoxJson);
// The same from the file's UTF-8 bytes, without a UTF-16 copy of the text or its ciphertext (a
// large blob's text is tens of megabytes). The bytes are freed as soon as they are parsed.
std::optional<QByteArray> tryDecryptBytesUtf8(const SecretKey& key, QByteArray secretBoxJson);
// decryptBytesWithDek of the file's UTF-8 bytes, with its errors, without a UTF-16 copy of the
// text or its ciphertext (a long note's file is tens of megabytes).
QByteArray decryptBytesWithDekUtf8(const SecretKey& key, QByteArray secretBoxJson);

// The deterministic nonce of a content: the first 12 bytes of its SHA-256.
QByteArray contentNonce(const QByteArray& plaintext);

Wrapped wrapDek(const SecretKey& kek, const QByteArray& keyBytes);
SecretKey unwrapDek(const SecretKey& kek, const Wrapped& wrapped);
// The wrapped key, or nothing when kek does not open it.
std::optional<SecretKey> tryUnwrapDek(const SecretKey& kek, const Wrapped& wrapped);

// PBKDF2-HMAC-SHA256, 32 bytes, on a background worker: only the password,
// the salt text and the count go in, only the key comes out. A count out of
// range is refused before any work (ArgumentError). The key stays a few seconds for the first
// derivation from the same inputs, which takes it without deriving again (a password checked,
// then unlocked with).
QCoro::Task<SecretKey> deriveMk(QString password, MkKdfParams params);
// Wipes the key kept by the last derivation (a vault locks).
void forgetRecentKey();
// The same on the calling thread (for code that already runs on a worker).
SecretKey deriveMkSync(const QString& password, const MkKdfParams& params);

QByteArray randBytes(int n);
QString b64(const QByteArray& bytes);
// Standard Base64 with padding written at out, which has room for base64Size(n) bytes; the end.
char* writeBase64(char* out, const char* data, qsizetype n);
qsizetype base64Size(qsizetype n);
QByteArray b64d(const QString& text);

}  // namespace skerrow::crypto
