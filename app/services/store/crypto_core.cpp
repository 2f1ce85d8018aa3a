#include "services/store/crypto_core.h"
#include "services/store/crypto_open_stream.h"

#include "platform/libcrypto.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace skerrow::crypto {

namespace {

// Two Base64 characters per table look-up: a sealed index is megabytes, and this runs on every save.
struct Base64Pairs {
    char pair[4096][2];
    constexpr Base64Pairs() : pair{} {
        constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = kAlphabet[i >> 6];
            pair[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr Base64Pairs kBase64Pairs;

}  // namespace

char* writeBase64(char* out, const char* data, qsizetype n) {
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | unsigned(in[i + 2]);
        std::memcpy(out, kBase64Pairs.pair[v >> 12], 2);
        std::memcpy(out + 2, kBase64Pairs.pair[v & 0xfff], 2);
        out += 4;
    }
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        std::memcpy(out, kBase64Pairs.pair[v >> 12], 2);
        out[2] = '=';
        out[3] = '=';
        out += 4;
    } else if (n - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        std::memcpy(out, kBase64Pairs.pair[v >> 12], 2);
        out[2] = kBase64Pairs.pair[v & 0xfff][0];
        out[3] = '=';
        out += 4;
    }
    return out;
}

qsizetype base64Size(qsizetype n) { return (n + 2) / 3 * 4; }

namespace {

const char* const kKdfName = "pbkdf2-hmac-sha256";
// EVP update calls take an int length; larger inputs go through in slices.
constexpr qsizetype kMaxSlice = qsizetype(1) << 30;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { libcrypto().EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

[[noreturn]] void throwOpenSsl(const char* what) {
    const unsigned long code = libcrypto().ERR_get_error();
    libcrypto().ERR_clear_error();
    QString detail;
    if (code != 0) {
        char buf[256];
        libcrypto().ERR_error_string_n(code, buf, sizeof buf);
        detail = QStringLiteral(": ") + QString::fromLatin1(buf);
    }
    throw StateError(QStringLiteral("%1 failed%2").arg(QLatin1String(what), detail));
}

void requireKey(const SecretKey& key) {
    if (key.size() != kKeyBytes)
        throw ArgumentError(QStringLiteral("Key must be exactly %1 bytes, got %2").arg(kKeyBytes).arg(key.size()));
}

const unsigned char* uchars(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* uchars(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// Fresh context per call: callers on several worker threads share nothing.
CipherCtx newContext(const SecretKey& key, const QByteArray& nonce, bool encrypt) {
    CipherCtx ctx(libcrypto().EVP_CIPHER_CTX_new());
    if (!ctx) throwOpenSsl("EVP_CIPHER_CTX_new");
    if (libcrypto().EVP_CipherInit_ex(ctx.get(), libcrypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                                      encrypt ? 1 : 0) != 1)
        throwOpenSsl("AES-256-GCM init");
    if (libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1)
        throwOpenSsl("AES-256-GCM nonce length");
    if (libcrypto().EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, uchars(key.bytes()), uchars(nonce), -1) != 1)
        throwOpenSsl("AES-256-GCM key setup");
    return ctx;
}

// Runs the whole input through the context; returns false when an update fails.
bool cipherUpdate(EVP_CIPHER_CTX* ctx, const QByteArray& in, QByteArray& out) {
    out = QByteArray(in.size(), Qt::Uninitialized);
    for (qsizetype pos = 0; pos < in.size(); pos += kMaxSlice) {
        const int len = int(std::min(kMaxSlice, in.size() - pos));
        int written = 0;
        if (libcrypto().EVP_CipherUpdate(ctx, uchars(out) + pos, &written, uchars(in) + pos, len) != 1 ||
            written != len)
            return false;
    }
    return true;
}

struct Sealed {
    QByteArray nonce;
    QByteArray tag;
    QByteArray ct;
};

Sealed seal(const SecretKey& key, const QByteArray& plaintext, const QByteArray& nonce) {
    requireKey(key);
    CipherCtx ctx = newContext(key, nonce, true);
    Sealed out;
    out.nonce = nonce;
    if (!cipherUpdate(ctx.get(), plaintext, out.ct)) throwOpenSsl("AES-256-GCM encryption");
    int finalLen = 0;
    unsigned char scratch[16];
    if (libcrypto().EVP_EncryptFinal_ex(ctx.get(), scratch, &finalLen) != 1 || finalLen != 0)
        throwOpenSsl("AES-256-GCM encryption");
    out.tag = QByteArray(kTagBytes, Qt::Uninitialized);
    if (libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.tag.data()) != 1)
        throwOpenSsl("AES-256-GCM tag");
    return out;
}

// Decrypts and verifies; the plaintext leaves only after the tag has checked out.
QByteArray openSealed(const SecretKey& key, const QByteArray& nonce, const QByteArray& tag, const QByteArray& ct) {
    requireKey(key);
    if (nonce.size() != kNonceBytes)
        throw FormatError(QStringLiteral("Nonce must be %1 bytes, got %2").arg(kNonceBytes).arg(nonce.size()));
    if (tag.size() != kTagBytes)
        throw FormatError(QStringLiteral("Authentication tag must be %1 bytes, got %2").arg(kTagBytes).arg(tag.size()));
    CipherCtx ctx = newContext(key, nonce, false);
    QByteArray plain;
    if (!cipherUpdate(ctx.get(), ct, plain)) {
        libcrypto().OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throwOpenSsl("AES-256-GCM decryption");
    }
    QByteArray tagCopy = tag;
    if (libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tagCopy.data()) != 1) {
        libcrypto().OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throwOpenSsl("AES-256-GCM tag");
    }
    int finalLen = 0;
    unsigned char scratch[16];
    if (libcrypto().EVP_DecryptFinal_ex(ctx.get(), scratch, &finalLen) != 1) {
        libcrypto().OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        libcrypto().ERR_clear_error();
        throw AuthenticationError(QStringLiteral("Decryption failed: wrong key or damaged data"));
    }
    return plain;
}

char* appendBase64(char* out, const QByteArray& bytes) { return writeBase64(out, bytes.constData(), bytes.size()); }


// Base64 needs no JSON escaping, so the compact text is assembled directly (members "nonce",
// "mac", "ct" in this order) into one buffer of its exact size.
QByteArray toSecretBoxJsonUtf8(const Sealed& s) {
    static constexpr char kOpen[] = "{\"nonce\":\"";
    static constexpr char kMac[] = "\",\"mac\":\"";
    static constexpr char kCt[] = "\",\"ct\":\"";
    static constexpr char kClose[] = "\"}";
    const qsizetype size = qsizetype(sizeof kOpen - 1) + base64Size(s.nonce.size()) + qsizetype(sizeof kMac - 1) +
                           base64Size(s.tag.size()) + qsizetype(sizeof kCt - 1) + base64Size(s.ct.size()) +
                           qsizetype(sizeof kClose - 1);
    QByteArray out(size, Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](const char* text, std::size_t length) {
        std::memcpy(at, text, length);
        at += length;
    };
    put(kOpen, sizeof kOpen - 1);
    at = appendBase64(at, s.nonce);
    put(kMac, sizeof kMac - 1);
    at = appendBase64(at, s.tag);
    put(kCt, sizeof kCt - 1);
    at = appendBase64(at, s.ct);
    put(kClose, sizeof kClose - 1);
    return out;
}

QString toSecretBoxJson(const Sealed& s) { return QString::fromLatin1(toSecretBoxJsonUtf8(s)); }

// Reads a SecretBox JSON text, or the older form that is the same JSON Base64-encoded.
Sealed fromSecretBoxJson(const QString& text) {
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const FormatError&) {
        QByteArray inner;
        try {
            inner = base64Decode(QStringView(text));
        } catch (const FormatError&) {
            throw FormatError(QStringLiteral("Encrypted data is neither JSON nor Base64"));
        }
        value = json::parseUtf8(inner);
    }
    if (!value.is_object()) throw TypeError(QStringLiteral("Encrypted data must be a JSON object"));
    const json::Object& o = value.get_object();
    const QString ct = json::getString(o, "ct");
    const QString nonce = json::getString(o, "nonce");
    const QString mac = json::getString(o, "mac");
    return Sealed{b64d(nonce), b64d(mac), b64d(ct)};
}

// What crosses into the derivation worker: the password, the Base64 salt, the count.
struct DeriveParams {
    QString password;
    QString salt;
    qint64 iter;
};

SecretKey derive(const DeriveParams& p) {
    MkKdfParams::requireIterations(p.iter);
    const QByteArray salt = b64d(p.salt);
    QByteArray pass = p.password.toUtf8();
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    const int ok = libcrypto().PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), uchars(salt), int(salt.size()),
                                                 int(p.iter), libcrypto().EVP_sha256(), kKeyBytes, uchars(out));
    libcrypto().OPENSSL_cleanse(pass.data(), size_t(pass.size()));
    if (ok != 1) {
        libcrypto().OPENSSL_cleanse(out.data(), size_t(out.size()));
        throwOpenSsl("PBKDF2-HMAC-SHA256");
    }
    return SecretKey(std::move(out));
}

}  // namespace

struct OpenStream::Context {
    CipherCtx ctx;
};

OpenStream::OpenStream(const SecretKey& key, const QByteArray& nonce) {
    requireKey(key);
    if (nonce.size() != kNonceBytes)
        throw FormatError(QStringLiteral("Nonce must be %1 bytes, got %2").arg(kNonceBytes).arg(nonce.size()));
    ctx_ = std::make_unique<Context>(Context{newContext(key, nonce, false)});
}

OpenStream::~OpenStream() = default;

void OpenStream::update(const char* in, qsizetype size, QByteArray& out) {
    out.resize(size);
    const auto* from = reinterpret_cast<const unsigned char*>(in);
    for (qsizetype pos = 0; pos < size; pos += kMaxSlice) {
        const int len = int(std::min(kMaxSlice, size - pos));
        int written = 0;
        if (libcrypto().EVP_CipherUpdate(ctx_->ctx.get(), uchars(out) + pos, &written, from + pos, len) != 1 ||
            written != len) {
            libcrypto().OPENSSL_cleanse(out.data(), size_t(out.size()));
            throwOpenSsl("AES-256-GCM decryption");
        }
    }
}

bool OpenStream::finish(const QByteArray& tag) {
    if (tag.size() != kTagBytes) return false;
    QByteArray tagCopy = tag;
    if (libcrypto().EVP_CIPHER_CTX_ctrl(ctx_->ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tagCopy.data()) != 1) {
        libcrypto().ERR_clear_error();
        return false;
    }
    int finalLen = 0;
    unsigned char scratch[16];
    if (libcrypto().EVP_DecryptFinal_ex(ctx_->ctx.get(), scratch, &finalLen) != 1) {
        libcrypto().ERR_clear_error();
        return false;
    }
    return true;
}

// ---- SecretKey ----

SecretKey::SecretKey(QByteArray bytes) : bytes_(std::move(bytes)) {}

SecretKey::SecretKey(const SecretKey& other) = default;

SecretKey& SecretKey::operator=(const SecretKey& other) {
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(std::move(other.bytes_)) {}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

SecretKey::~SecretKey() { wipe(); }

bool SecretKey::equals(const SecretKey& other) const {
    if (bytes_.size() != other.bytes_.size()) return false;
    return libcrypto().CRYPTO_memcmp(bytes_.constData(), other.bytes_.constData(), size_t(bytes_.size())) == 0;
}

void SecretKey::wipe() {
    // Copies share one buffer; only the last holder may clear it (data() on a
    // shared array would detach and wipe a private copy instead).
    if (!bytes_.isEmpty() && bytes_.isDetached()) libcrypto().OPENSSL_cleanse(bytes_.data(), size_t(bytes_.size()));
    bytes_.clear();
}

// ---- Wrapped ----

json::Object Wrapped::toJson() const {
    json::Object o;
    o.emplace("ct", json::str(ct));
    o.emplace("nonce", json::str(nonce));
    o.emplace("mac", json::str(mac));
    return o;
}

Wrapped Wrapped::fromJson(const json::Object& o) {
    Wrapped w;
    w.ct = json::getString(o, "ct");
    w.nonce = json::getString(o, "nonce");
    w.mac = json::getString(o, "mac");
    return w;
}

std::optional<Wrapped> Wrapped::tryFromJson(const json::Object& o) {
    Wrapped w;
    for (auto [key, field] : {std::pair{"ct", &w.ct}, std::pair{"nonce", &w.nonce}, std::pair{"mac", &w.mac}}) {
        const json::Value* v = o.if_contains(key);
        if (!v || !v->is_string()) return std::nullopt;
        *field = json::toQString(v->get_string());
    }
    return w;
}

// ---- MkKdfParams ----

MkKdfParams MkKdfParams::newDefault() { return withIterations(kDefaultIterations); }

MkKdfParams MkKdfParams::withIterations(qint64 iterations) {
    MkKdfParams p;
    p.salt = b64(randBytes(kSaltBytes));
    p.iter = iterations;
    return p;
}

json::Object MkKdfParams::toJson() const {
    json::Object o;
    o.emplace("salt", json::str(salt));
    o.emplace("iter", std::int64_t(iter));
    o.emplace("kdf", kKdfName);
    return o;
}

MkKdfParams MkKdfParams::fromJson(const json::Object& o) {
    MkKdfParams p;
    p.salt = json::getString(o, "salt");
    p.iter = json::getIntTruncating(o, "iter");
    requireIterations(p.iter);
    return p;
}

void MkKdfParams::requireIterations(qint64 iter) {
    static_assert(kMaxIterations <= INT_MAX, "PBKDF2 takes an int count");
    if (iter < 1 || iter > kMaxIterations)
        throw ArgumentError(
            QStringLiteral("Iteration count %1 out of range (1 to %2)").arg(iter).arg(kMaxIterations));
}

// ---- SecretBox ----

QString encryptTextWithDek(const SecretKey& key, const QString& text) {
    // The text's bytes go once sealed, before the sealed text is made (a long note's are large).
    return QString::fromLatin1(encryptBytesWithDekUtf8(key, utf8Bytes(text)));
}

QString decryptTextWithDek(const SecretKey& key, const QString& secretBoxJson) {
    return decodeUtf8Strict(decryptBytesWithDek(key, secretBoxJson));
}

QString encryptBytesWithDek(const SecretKey& key, const QByteArray& bytes) {
    return toSecretBoxJson(seal(key, bytes, randBytes(kNonceBytes)));
}

QByteArray encryptBytesWithDekUtf8(const SecretKey& key, const QByteArray& bytes) {
    return toSecretBoxJsonUtf8(seal(key, bytes, randBytes(kNonceBytes)));
}

QByteArray encryptBytesWithDekUtf8(const SecretKey& key, QByteArray&& bytes) {
    if (!bytes.isDetached()) {
        const Sealed sealed = seal(key, bytes, randBytes(kNonceBytes));
        bytes = QByteArray();
        return toSecretBoxJsonUtf8(sealed);
    }
    // Held by nobody else: sealed where it stands, then its text made around it in the same buffer
    // (a long note's plaintext, ciphertext and text were three buffers of its length or more).
    requireKey(key);
    QByteArray out = std::move(bytes);
    const QByteArray nonce = randBytes(kNonceBytes);
    CipherCtx ctx = newContext(key, nonce, true);
    const qsizetype n = out.size();
    for (qsizetype pos = 0; pos < n; pos += kMaxSlice) {
        const int len = int(std::min(kMaxSlice, n - pos));
        int written = 0;
        if (libcrypto().EVP_CipherUpdate(ctx.get(), uchars(out) + pos, &written, uchars(out) + pos, len) != 1 ||
            written != len)
            throwOpenSsl("AES-256-GCM encryption");
    }
    int finalLen = 0;
    unsigned char scratch[16];
    if (libcrypto().EVP_EncryptFinal_ex(ctx.get(), scratch, &finalLen) != 1 || finalLen != 0)
        throwOpenSsl("AES-256-GCM encryption");
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    if (libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        throwOpenSsl("AES-256-GCM tag");

    // The text as toSecretBoxJsonUtf8 writes it: {"nonce":"…","mac":"…","ct":"…"}.
    QByteArray head = QByteArrayLiteral("{\"nonce\":\"");
    head.resize(head.size() + base64Size(kNonceBytes));
    appendBase64(head.data() + head.size() - base64Size(kNonceBytes), nonce);
    head += QByteArrayLiteral("\",\"mac\":\"");
    head.resize(head.size() + base64Size(kTagBytes));
    appendBase64(head.data() + head.size() - base64Size(kTagBytes), tag);
    head += QByteArrayLiteral("\",\"ct\":\"");
    const qsizetype headSize = head.size();
    // Room for the text exactly (a resize alone would grow it by half or more).
    out.reserve(headSize + base64Size(n) + 2);
    out.resize(headSize + base64Size(n) + 2);
    char* d = out.data();
    // Base64 from the last slice back: the bytes from s on go to headSize + 4s/3, never before a
    // slice still to be read (those lie below s). Each slice is read out before it is written.
    constexpr qsizetype kSlice = 3 * 4096;
    char slice[kSlice];
    for (qsizetype end = n; end > 0;) {
        const qsizetype start = end == n ? (n - 1) / kSlice * kSlice : end - kSlice;
        std::memcpy(slice, d + start, size_t(end - start));
        writeBase64(d + headSize + start / 3 * 4, slice, end - start);
        end = start;
    }
    std::memcpy(d, head.constData(), size_t(headSize));
    std::memcpy(d + headSize + base64Size(n), "\"}", 2);
    return out;
}

QString encryptBytesWithDekDeterministic(const SecretKey& key, const QByteArray& bytes, const QByteArray& fixedNonce) {
    if (fixedNonce.size() != kNonceBytes) throw ArgumentError(QStringLiteral("fixedNonce must be exactly 12 bytes"));
    return toSecretBoxJson(seal(key, bytes, fixedNonce));
}

QByteArray decryptBytesWithDek(const SecretKey& key, const QString& secretBoxJson) {
    const Sealed s = fromSecretBoxJson(secretBoxJson);
    return openSealed(key, s.nonce, s.tag, s.ct);
}

std::optional<QByteArray> tryDecryptBytes(const SecretKey& key, const QString& secretBoxJson) {
    // The one place where a refusal of the cipher or the format means "no".
    try {
        return decryptBytesWithDek(key, secretBoxJson);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

QByteArray decryptBytesWithDekUtf8(const SecretKey& key, QByteArray secretBoxJson) {
    json::Value value;
    try {
        value = json::parseUtf8(secretBoxJson);
    } catch (const FormatError&) {
        return decryptBytesWithDek(key, QString::fromUtf8(secretBoxJson));  // the older Base64-wrapped form
    }
    secretBoxJson = QByteArray();
    if (!value.is_object()) throw TypeError(QStringLiteral("Encrypted data must be a JSON object"));
    const json::Object& o = value.get_object();
    for (const char* name : {"ct", "nonce", "mac"})
        if (const json::Value* v = o.if_contains(name); !v || !v->is_string()) json::getString(o, name);  // its error
    // Base64 is ASCII: decoded straight from the parsed text, its errors as the text's decoder gives them.
    auto decoded = [&o](std::string_view name) {
        const json::String& text = o.at(name).get_string();
        if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
            throw FormatError(QStringLiteral("Invalid Base64 character"));
        return base64Decode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    };
    const QByteArray nonce = decoded("nonce");
    const QByteArray mac = decoded("mac");
    const QByteArray ct = decoded("ct");
    value = nullptr;  // the ciphertext's text goes before the plaintext comes
    return openSealed(key, nonce, mac, ct);
}

std::optional<QByteArray> tryDecryptBytesUtf8(const SecretKey& key, QByteArray secretBoxJson) {
    try {
        json::Value value;
        try {
            value = json::parseUtf8(secretBoxJson);
            secretBoxJson = QByteArray();
        } catch (const FormatError&) {
            return tryDecryptBytes(key, QString::fromUtf8(secretBoxJson));  // the older Base64-wrapped form
        }
        if (!value.is_object()) return std::nullopt;
        const json::Object& o = value.get_object();
        auto field = [&o](std::string_view name) {
            const json::Value* v = o.if_contains(name);
            if (!v || !v->is_string()) throw FormatError(QStringLiteral("Encrypted data lacks a text \"%1\"").arg(QLatin1String(name)));
            const json::String& text = v->get_string();
            // Base64 is ASCII: decoded straight from the parsed text, not through a copy.
            return base64Decode(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        };
        QByteArray ct = field("ct");
        const QByteArray nonce = field("nonce");
        const QByteArray mac = field("mac");
        value = nullptr;  // the ciphertext's text goes before the plaintext comes
        return openSealed(key, nonce, mac, ct);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

QByteArray contentNonce(const QByteArray& plaintext) { return sha256(plaintext).left(kNonceBytes); }

// ---- Key wrapping ----

Wrapped wrapDek(const SecretKey& kek, const QByteArray& keyBytes) {
    const Sealed s = seal(kek, keyBytes, randBytes(kNonceBytes));
    return Wrapped{b64(s.ct), b64(s.nonce), b64(s.tag)};
}

SecretKey unwrapDek(const SecretKey& kek, const Wrapped& wrapped) {
    return SecretKey(openSealed(kek, b64d(wrapped.nonce), b64d(wrapped.mac), b64d(wrapped.ct)));
}

std::optional<SecretKey> tryUnwrapDek(const SecretKey& kek, const Wrapped& wrapped) {
    try {
        return unwrapDek(kek, wrapped);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// ---- Key derivation ----

namespace {
// Only the three values are captured. Built outside the coroutine on purpose:
// GCC 12 corrupts the captures of a lambda temporary inside a co_await expression.
QCoro::Task<SecretKey> deriveInWorker(DeriveParams p) {
    return runInWorker([p = std::move(p)] { return derive(p); });
}
}  // namespace

namespace {

// The key last derived, for a few seconds: the unlock form's check derives the key, and the
// unlock after its hand-over derives it again from the same password (a tenth of a second or
// more of PBKDF2). It is held under a digest of what it came from (HMAC under a random key of
// this process, so no fast hash of the password is kept), taken by the first derivation that
// matches, and wiped when it expires or a vault locks.
constexpr int kRecentKeyMs = 5000;

struct RecentKey {
    QByteArray digest;
    SecretKey key;
    QDeadlineTimer expires;
};

std::mutex recentMutex;
std::optional<RecentKey> recentKey;

QByteArray derivationDigest(const DeriveParams& p) {
    static const QByteArray processKey = randBytes(32);
    QByteArray input = QByteArray::number(p.iter) + '\0' + p.salt.toUtf8() + '\0' + p.password.toUtf8();
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    const bool ok = libcrypto().HMAC(libcrypto().EVP_sha256(), processKey.constData(), int(processKey.size()),
                                     uchars(input), size_t(input.size()), uchars(out), &length) != nullptr;
    libcrypto().OPENSSL_cleanse(input.data(), size_t(input.size()));
    if (!ok || length != 32) throwOpenSsl("HMAC-SHA256");
    return out;
}

std::optional<SecretKey> takeRecentKey(const QByteArray& digest) {
    const std::lock_guard lock(recentMutex);
    if (!recentKey) return std::nullopt;
    const bool matches =
        !recentKey->expires.hasExpired() && digest.size() == recentKey->digest.size() &&
        libcrypto().CRYPTO_memcmp(digest.constData(), recentKey->digest.constData(), size_t(digest.size())) == 0;
    std::optional<SecretKey> taken;
    if (matches) taken = std::move(recentKey->key);
    recentKey.reset();
    return taken;
}

void forgetExpiredKey() {
    const std::lock_guard lock(recentMutex);
    if (recentKey && recentKey->expires.hasExpired()) recentKey.reset();
}

void keepRecentKey(QByteArray digest, const SecretKey& key) {
    {
        const std::lock_guard lock(recentMutex);
        recentKey = RecentKey{std::move(digest), key, QDeadlineTimer(kRecentKeyMs)};
    }
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        QTimer::singleShot(kRecentKeyMs + 50, app, forgetExpiredKey);
}

}  // namespace

QCoro::Task<SecretKey> deriveMk(QString password, MkKdfParams params) {
    MkKdfParams::requireIterations(params.iter);  // at once, not after minutes on a worker
    DeriveParams inputs{password, params.salt, params.iter};
    QByteArray digest = derivationDigest(inputs);
    if (std::optional<SecretKey> known = takeRecentKey(digest)) co_return std::move(*known);
    QCoro::Task<SecretKey> job = deriveInWorker(std::move(inputs));
    SecretKey key = co_await std::move(job);
    keepRecentKey(std::move(digest), key);
    co_return key;
}

void forgetRecentKey() {
    const std::lock_guard lock(recentMutex);
    recentKey.reset();
}

SecretKey deriveMkSync(const QString& password, const MkKdfParams& params) {
    return derive(DeriveParams{password, params.salt, params.iter});
}

// ---- Random bytes and Base64 ----

QByteArray randBytes(int n) {
    if (n < 0) throw ArgumentError(QStringLiteral("Random byte count must not be negative"));
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0 && libcrypto().RAND_bytes(uchars(out), n) != 1) throwOpenSsl("RAND_bytes");
    return out;
}

QString b64(const QByteArray& bytes) { return base64Encode(bytes); }

QByteArray b64d(const QString& text) { return base64Decode(QStringView(text)); }

}  // namespace skerrow::crypto
