#pragma once

// The cryptography library's functions the program calls, loaded on the first call
// (platform/lazy_library.h): the vault's ciphers, key derivation and random bytes, and the Agent API's
// self-signed certificate.

#include "platform/lazy_library.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#define SKERROW_LIBCRYPTO_FUNCTIONS(X) \
    X(OPENSSL_init_crypto)             \
    X(OPENSSL_cleanse)                 \
    X(CRYPTO_memcmp)                   \
    X(ERR_get_error)                   \
    X(ERR_clear_error)                 \
    X(ERR_error_string_n)              \
    X(EVP_aes_256_gcm)                 \
    X(EVP_sha256)                      \
    X(EVP_CIPHER_CTX_new)              \
    X(EVP_CIPHER_CTX_free)             \
    X(EVP_CIPHER_CTX_ctrl)             \
    X(EVP_CipherInit_ex)               \
    X(EVP_CipherUpdate)                \
    X(EVP_EncryptFinal_ex)             \
    X(EVP_DecryptFinal_ex)             \
    X(PKCS5_PBKDF2_HMAC)               \
    X(HMAC)                            \
    X(RAND_bytes)                      \
    X(EVP_PKEY_Q_keygen)               \
    X(EVP_PKEY_free)                   \
    X(EVP_PKEY_get_base_id)            \
    X(X509_new)                        \
    X(X509_free)                       \
    X(X509_set_version)                \
    X(X509_get_serialNumber)           \
    X(ASN1_INTEGER_set_uint64)         \
    X(X509_getm_notBefore)             \
    X(X509_getm_notAfter)              \
    X(X509_gmtime_adj)                 \
    X(X509_set_pubkey)                 \
    X(X509_get_subject_name)           \
    X(X509_NAME_add_entry_by_txt)      \
    X(X509_set_issuer_name)            \
    X(X509_sign)                       \
    X(X509_digest)                     \
    X(BIO_s_mem)                       \
    X(BIO_new)                         \
    X(BIO_new_mem_buf)                 \
    X(BIO_ctrl)                        \
    X(BIO_free)                        \
    X(PEM_write_bio_X509)              \
    X(PEM_write_bio_PrivateKey)        \
    X(PEM_read_bio_X509)               \
    X(PEM_read_bio_PrivateKey)

namespace skerrow {

struct LibCrypto {
    SKERROW_LIBCRYPTO_FUNCTIONS(SKERROW_LAZY_MEMBER)
};

// Loads the library on the first call (any thread). Throws StateError when it cannot be loaded.
const LibCrypto& libcrypto();

}  // namespace skerrow
