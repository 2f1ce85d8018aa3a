#pragma once

// The cryptography library's functions the program calls, loaded on the first call
// (platform/lazy_library.h): the vault's ciphers, key derivation and random bytes.

#include "platform/lazy_library.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#define SKERROW_LIBCRYPTO_FUNCTIONS(X)                                                                 \
    X(OPENSSL_init_crypto)                                                                             \
    X(OPENSSL_cleanse)                                                                                 \
    X(CRYPTO_memcmp)                                                                                   \
    X(ERR_get_error)                                                                                   \
    X(ERR_clear_error)                                                                                 \
    X(ERR_error_string_n)                                                                              \
    X(EVP_aes_256_gcm)                                                                                 \
    X(EVP_sha256)                                                                                      \
    X(EVP_CIPHER_CTX_new)                                                                              \
    X(EVP_CIPHER_CTX_free)                                                                             \
    X(EVP_CIPHER_CTX_ctrl)                                                                             \
    X(EVP_CipherInit_ex)                                                                               \
    X(EVP_CipherUpdate)                                                                                \
    X(EVP_EncryptFinal_ex)                                                                             \
    X(EVP_DecryptFinal_ex)                                                                             \
    X(PKCS5_PBKDF2_HMAC)                                                                               \
    X(HMAC)                                                                                            \
    X(RAND_bytes)

namespace skerrow {

struct LibCrypto {
    SKERROW_LIBCRYPTO_FUNCTIONS(SKERROW_LAZY_MEMBER)
};

// Loads the library on the first call (any thread). Throws StateError when it cannot be loaded.
const LibCrypto& libcrypto();

}  // namespace skerrow
