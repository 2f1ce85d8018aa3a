#pragma once

// AES-256-GCM opened slice by slice, for sealed texts too large to hold whole twice (the kept
// snapshots of a large index). What update gives is not authenticated until finish says so:
// a caller acts on nothing it read before finish answers true.

#include "services/store/crypto_core.h"

#include <QByteArray>
#include <memory>

namespace skerrow::crypto {

class OpenStream {
public:
    // FormatError for a nonce that is not 12 bytes; ArgumentError for a key that is not 32.
    OpenStream(const SecretKey& key, const QByteArray& nonce);
    ~OpenStream();
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    // The plain bytes of the next slice of ciphertext, as many as went in.
    void update(const char* in, qsizetype size, QByteArray& out);
    // Whether the tag proves every slice: false for a wrong key, damaged data or a tag of the
    // wrong size.
    bool finish(const QByteArray& tag);

private:
    struct Context;
    std::unique_ptr<Context> ctx_;
};

}  // namespace skerrow::crypto
