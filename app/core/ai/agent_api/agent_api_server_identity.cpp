#include "core/ai/agent_api/agent_api_server_identity.h"

#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include "platform/net/net_client.h"
#include "utils/errors.h"

#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

namespace {

constexpr QByteArrayView kKeyBegin = "-----BEGIN PRIVATE KEY-----";
// Ten years: a pinned certificate should not lapse under a user's clients.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

[[noreturn]] void fail(const char* what) {
    libcrypto().ERR_clear_error();
    throw StateError(QStringLiteral("Cannot make the TLS certificate: %1").arg(QLatin1String(what)));
}

using Bio = std::unique_ptr<BIO, decltype([](BIO* b) { libcrypto().BIO_free(b); })>;
using Certificate = std::unique_ptr<X509, decltype([](X509* x) { libcrypto().X509_free(x); })>;
using Key = std::unique_ptr<EVP_PKEY, decltype([](EVP_PKEY* k) { libcrypto().EVP_PKEY_free(k); })>;

QByteArray pemOf(const std::function<int(BIO*)>& write) {
    const LibCrypto& c = libcrypto();
    const Bio bio(c.BIO_new(c.BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) fail("PEM");
    char* data = nullptr;
    const long size = c.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
    return QByteArray(data, int(size));
}

// A read-only view of `bytes`, which must outlive it.
Bio bioOver(QByteArrayView bytes) { return Bio(libcrypto().BIO_new_mem_buf(bytes.data(), int(bytes.size()))); }

// The stored key was never encrypted: an encrypted one is unreadable, never a prompt on the
// terminal (the library's default when no password callback is given).
int noPassword(char*, int, int, void*) { return -1; }

}  // namespace

QString AgentApiTlsIdentity::entry() { return QStringLiteral("agent-api-tls-identity"); }

QByteArray AgentApiTlsIdentity::generatePem() {
    const LibCrypto& c = libcrypto();
    const Key key(c.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) fail("key");
    const Certificate cert(c.X509_new());
    if (!cert) fail("certificate");
    uint64_t serial = 0;
    if (c.RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) fail("serial");
    serial >>= 1;  // positive and non-zero
    serial |= 1;
    const unsigned char* cn = reinterpret_cast<const unsigned char*>("Skerrow Notes Agent API");
    X509_NAME* name = c.X509_get_subject_name(cert.get());
    if (c.X509_set_version(cert.get(), 2) != 1 ||
        c.ASN1_INTEGER_set_uint64(c.X509_get_serialNumber(cert.get()), serial) != 1 ||
        !c.X509_gmtime_adj(c.X509_getm_notBefore(cert.get()), -3600) ||
        !c.X509_gmtime_adj(c.X509_getm_notAfter(cert.get()), kValiditySeconds) ||
        c.X509_set_pubkey(cert.get(), key.get()) != 1 ||
        c.X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) != 1 ||
        c.X509_set_issuer_name(cert.get(), name) != 1 || c.X509_sign(cert.get(), key.get(), c.EVP_sha256()) <= 0)
        fail("signature");
    QByteArray pem = pemOf([&](BIO* b) { return c.PEM_write_bio_X509(b, cert.get()); });
    pem +=
        pemOf([&](BIO* b) { return c.PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return pem;
}

AgentApiTlsIdentity AgentApiTlsIdentity::fromPem(const QByteArray& pem) {
    const LibCrypto& c = libcrypto();
    const auto unreadable = [&] {
        c.ERR_clear_error();  // a failed parse leaves no stale errors for the library's next caller
        return FormatError(QStringLiteral("The stored TLS certificate of the Agent API cannot be read"));
    };
    // The certificate comes from before the first key, the key from there on.
    const qsizetype keyAt = pem.indexOf(kKeyBegin);
    if (keyAt <= 0) throw unreadable();
    const Bio certIn = bioOver(QByteArrayView(pem).first(keyAt));
    const Bio keyIn = bioOver(QByteArrayView(pem).sliced(keyAt));
    if (!certIn || !keyIn) throw unreadable();
    const Certificate cert(c.PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr));
    const Key key(c.PEM_read_bio_PrivateKey(keyIn.get(), nullptr, noPassword, nullptr));
    // The served key has always had to be an EC one (an RSA key in its place was refused).
    if (!cert || !key || c.EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) throw unreadable();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (c.X509_digest(cert.get(), c.EVP_sha256(), digest, &digestSize) != 1) throw unreadable();

    AgentApiTlsIdentity identity;
    // Written back from what was parsed, so that what is served is exactly what was read.
    identity.tls = NetTlsIdentity{
        pemOf([&](BIO* b) { return c.PEM_write_bio_X509(b, cert.get()); }),
        pemOf([&](BIO* b) { return c.PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); })};
    QString why;
    if (!tlsIdentityReadable(identity.tls, &why)) {
        // A good identity is not called damaged when the network library is what is missing.
        if (!networkModuleLoaded()) throw StateError(why);
        throw unreadable();
    }
    identity.fingerprint =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(digestSize)).toHex(':').toUpper());
    return identity;
}

QCoro::Task<AgentApiTlsIdentity> AgentApiTlsIdentity::loadOrCreate(CredentialStore& store) {
    const std::optional<QString> stored = co_await store.read(entry());
    if (stored && !stored->isEmpty()) co_return fromPem(stored->toLatin1());
    const QByteArray pem = generatePem();
    AgentApiTlsIdentity identity = fromPem(pem);
    co_await store.write(entry(), QString::fromLatin1(pem));
    co_return identity;
}

}  // namespace skerrow
