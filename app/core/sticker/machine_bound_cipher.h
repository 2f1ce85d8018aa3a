#pragma once

// The sticker library's encryption: AES-256-GCM frames (nonce 12 bytes, ciphertext, tag 16
// bytes) under one key kept in the credential store as "material_library_kek_v1". A key is made
// only for a library that holds no encrypted file yet: a missing key beside existing files (a
// locked, reset or flaky keyring) turns the library off instead of replacing the key.

#include "utils/errors.h"

#include <QByteArray>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

// The key could not be had: the store refused, the stored key is damaged, or the key is
// missing beside files it encrypted. The library stays off for the session.
class LibraryKeyUnavailable : public AppError {
public:
    explicit LibraryKeyUnavailable(const QString& message) : AppError(ErrorCode::unavailable, message) {}
};

class MachineBoundCipher {
public:
    static constexpr int kNonceBytes = 12;
    static constexpr int kTagBytes = 16;
    static constexpr int kKeyBytes = 32;

    // holdsEncryptedFiles: whether the library already has files under some key.
    MachineBoundCipher(CredentialStore& credentials, std::function<bool()> holdsEncryptedFiles);
    // A call still waiting on the credential store then fails without touching the cipher or
    // asking its owner anything.
    ~MachineBoundCipher();
    MachineBoundCipher(const MachineBoundCipher&) = delete;
    MachineBoundCipher& operator=(const MachineBoundCipher&) = delete;

    // Writes, reads back and removes a probe entry, once per process.
    QCoro::Task<bool> isAvailable();
    // Throw LibraryKeyUnavailable when there is no key; StateError on a frame under 28 bytes or
    // one that does not authenticate. The cipher work runs off the UI thread.
    QCoro::Task<QByteArray> encrypt(QByteArray plain);
    QCoro::Task<QByteArray> decrypt(QByteArray frame);

    // The frame operations themselves, with a given key (tests, tools).
    static QByteArray encryptWithKey(const QByteArray& key, const QByteArray& plain);
    static QByteArray decryptWithKey(const QByteArray& key, const QByteArray& frame);

private:
    // What the calls change, held by each of them too: a call resuming after the cipher went
    // touches only this.
    struct State;
    static QCoro::Task<QByteArray> key(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace skerrow
