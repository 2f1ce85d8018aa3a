#include "core/sticker/machine_bound_cipher.h"

#include "platform/credential_store.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include "platform/libcrypto.h"

#include <memory>
#include <optional>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MaterialLibraryCipher");
const QString kKeyEntry = QStringLiteral("material_library_kek_v1");
const QString kProbeEntry = QStringLiteral("material_library_probe_v1");

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { libcrypto().EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    if (libcrypto().RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw StateError(QStringLiteral("no secure random bytes"));
    return out;
}

}  // namespace

struct MachineBoundCipher::State {
    CredentialStore& credentials;
    std::function<bool()> holdsEncryptedFiles;
    bool gone = false;  // the cipher was destroyed; its owner with it
    std::optional<bool> available;
    QByteArray key;
    std::optional<QString> keyFailure;  // once the key could not be had, for the session
};

namespace {

// What a call gets when the cipher went while it waited; nothing is recorded or written.
LibraryKeyUnavailable goneWhileWaiting() {
    return LibraryKeyUnavailable(QStringLiteral("the library closed while its key was fetched"));
}

}  // namespace

MachineBoundCipher::MachineBoundCipher(CredentialStore& credentials, std::function<bool()> holdsEncryptedFiles)
    : state_(std::make_shared<State>(State{credentials, std::move(holdsEncryptedFiles)})) {}

MachineBoundCipher::~MachineBoundCipher() {
    state_->gone = true;
    state_->holdsEncryptedFiles = {};  // it reaches into the owner, which goes too
}

QCoro::Task<bool> MachineBoundCipher::isAvailable() {
    const std::shared_ptr<State> state = state_;
    if (state->available) co_return bool(*state->available);
    bool ok = false;
    try {
        co_await state->credentials.write(kProbeEntry, QStringLiteral("ok"));
        if (state->gone) co_return false;
        const std::optional<QString> back = co_await state->credentials.read(kProbeEntry);
        if (state->gone) co_return false;
        co_await state->credentials.remove(kProbeEntry);
        if (state->gone) co_return false;
        ok = back == QStringLiteral("ok");
        if (!ok)
            log::info(kTag, QStringLiteral("secure storage probe returned: %1 — disabled")
                                .arg(back ? QStringLiteral("unexpected") : QStringLiteral("null")));
    } catch (const AppError& e) {
        if (state->gone) co_return false;
        log::info(kTag, QStringLiteral("secure storage unavailable: ") + e.message());
    }
    state->available = ok;
    co_return ok;
}

QCoro::Task<QByteArray> MachineBoundCipher::key(std::shared_ptr<State> state) {
    if (!state->key.isEmpty()) co_return QByteArray(state->key);
    if (state->keyFailure) throw LibraryKeyUnavailable(*state->keyFailure);
    std::optional<QString> stored;
    try {
        stored = co_await state->credentials.read(kKeyEntry);
    } catch (const AppError& e) {
        if (state->gone) throw goneWhileWaiting();
        // A refused read says nothing about the key: never make a new one on it.
        state->keyFailure = QStringLiteral("the credential store refused the key: ") + e.message();
        throw LibraryKeyUnavailable(*state->keyFailure);
    }
    // Gone, the owner cannot say whether the library holds files: it may, so no key is made.
    if (state->gone) throw goneWhileWaiting();
    if (stored && !stored->isEmpty()) {
        const QByteArray k = base64Decode(QStringView(*stored));
        if (k.size() != kKeyBytes) {
            state->keyFailure = QStringLiteral(
                                    "Material Library KEK has wrong length (%1) — storage corruption; delete the "
                                    "keychain entry to regenerate.")
                                    .arg(k.size());
            throw LibraryKeyUnavailable(*state->keyFailure);
        }
        state->key = k;
        co_return QByteArray(state->key);
    }
    if (state->holdsEncryptedFiles && state->holdsEncryptedFiles()) {
        // The files were written under a key the store no longer gives: a new key would make
        // them unreadable for good, so the library stays off and writes nothing.
        state->keyFailure =
            QStringLiteral("the library key is missing but the library holds encrypted files — library off");
        log::error(kTag, *state->keyFailure);
        throw LibraryKeyUnavailable(*state->keyFailure);
    }
    const QByteArray fresh = randomBytes(kKeyBytes);
    try {
        co_await state->credentials.write(kKeyEntry, base64Encode(fresh));
    } catch (const AppError& e) {
        if (state->gone) throw goneWhileWaiting();
        state->keyFailure = QStringLiteral("the credential store refused the new key: ") + e.message();
        throw LibraryKeyUnavailable(*state->keyFailure);
    }
    log::info(kTag, QStringLiteral("generated new KEK (256 bits)"));
    if (state->gone) throw goneWhileWaiting();
    state->key = fresh;
    co_return QByteArray(state->key);
}

QByteArray MachineBoundCipher::encryptWithKey(const QByteArray& key, const QByteArray& plain) {
    if (key.size() != kKeyBytes) throw StateError(QStringLiteral("library key of the wrong length"));
    const LibCrypto& c = libcrypto();
    const QByteArray nonce = randomBytes(kNonceBytes);
    CipherCtx ctx(c.EVP_CIPHER_CTX_new());
    QByteArray out = nonce;
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    auto* dst = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
    int len = 0, total = 0;
    if (!ctx || c.EVP_CipherInit_ex(ctx.get(), c.EVP_aes_256_gcm(), nullptr, nullptr, nullptr, 1) != 1 ||
        c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        c.EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(nonce.constData()), 1) != 1 ||
        c.EVP_CipherUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1)
        throw StateError(QStringLiteral("encryption failed"));
    total = len;
    if (c.EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) != 1) throw StateError(QStringLiteral("encryption failed"));
    total += len;
    if (c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, dst + total) != 1)
        throw StateError(QStringLiteral("encryption failed"));
    return out;
}

QByteArray MachineBoundCipher::decryptWithKey(const QByteArray& key, const QByteArray& frame) {
    if (frame.size() < kNonceBytes + kTagBytes)
        throw StateError(QStringLiteral("ciphertext too short (%1 bytes)").arg(frame.size()));
    if (key.size() != kKeyBytes) throw StateError(QStringLiteral("library key of the wrong length"));
    const LibCrypto& c = libcrypto();
    const auto* in = reinterpret_cast<const unsigned char*>(frame.constData());
    const int n = int(frame.size()) - kNonceBytes - kTagBytes;
    CipherCtx ctx(c.EVP_CIPHER_CTX_new());
    QByteArray out(std::max(n, 1), Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, total = 0;
    QByteArray tag = frame.right(kTagBytes);
    if (!ctx || c.EVP_CipherInit_ex(ctx.get(), c.EVP_aes_256_gcm(), nullptr, nullptr, nullptr, 0) != 1 ||
        c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        c.EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), in, 0) != 1 ||
        c.EVP_CipherUpdate(ctx.get(), dst, &len, in + kNonceBytes, n) != 1 ||
        c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        throw StateError(QStringLiteral("decryption failed"));
    total = len;
    if (c.EVP_DecryptFinal_ex(ctx.get(), dst + total, &len) != 1)
        throw AuthenticationError(QStringLiteral("authentication failed: the frame is damaged or under another key"));
    total += len;
    out.truncate(total);
    return out;
}

QCoro::Task<QByteArray> MachineBoundCipher::encrypt(QByteArray plain) {
    const QByteArray k = co_await key(state_);
    auto work = runInWorker([k, plain] { return encryptWithKey(k, plain); });
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> MachineBoundCipher::decrypt(QByteArray frame) {
    if (frame.size() < kNonceBytes + kTagBytes)
        throw StateError(QStringLiteral("ciphertext too short (%1 bytes)").arg(frame.size()));
    const QByteArray k = co_await key(state_);
    auto work = runInWorker([k, frame] { return decryptWithKey(k, frame); });
    co_return co_await std::move(work);
}

}  // namespace skerrow
