#include "core/ai/agent_api/agent_api_server_identity.h"

#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include "utils/errors.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <functional>
#include <memory>

namespace skerrow {

namespace {

constexpr QByteArrayView kKeyBegin = "-----BEGIN PRIVATE KEY-----";
// Ten years: a pinned certificate should not lapse under a user's clients.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

[[noreturn]] void fail(const char* what) {
    libcrypto().ERR_clear_error();
    throw StateError(QStringLiteral("Cannot make the TLS certificate: %1").arg(QLatin1String(what)));
}

QByteArray pemOf(const std::function<int(BIO*)>& write) {
    const LibCrypto& c = libcrypto();
    std::unique_ptr<BIO, void (*)(BIO*)> bio(c.BIO_new(c.BIO_s_mem()), [](BIO* b) { libcrypto().BIO_free(b); });
    if (!bio || write(bio.get()) != 1) fail("PEM");
    char* data = nullptr;
    const long size = c.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
    return QByteArray(data, int(size));
}

}  // namespace

QString AgentApiTlsIdentity::entry() { return QStringLiteral("agent-api-tls-identity"); }

QByteArray AgentApiTlsIdentity::generatePem() {
    const LibCrypto& c = libcrypto();
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(c.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                       [](EVP_PKEY* k) { libcrypto().EVP_PKEY_free(k); });
    if (!key) fail("key");
    std::unique_ptr<X509, void (*)(X509*)> cert(c.X509_new(), [](X509* x) { libcrypto().X509_free(x); });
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
    const qsizetype keyAt = pem.indexOf(kKeyBegin);
    const QList<QSslCertificate> certs =
        keyAt > 0 ? QSslCertificate::fromData(pem.left(keyAt), QSsl::Pem) : QList<QSslCertificate>();
    const QSslKey key = keyAt > 0 ? QSslKey(pem.mid(keyAt), QSsl::Ec, QSsl::Pem) : QSslKey();
    if (certs.isEmpty() || certs.first().isNull() || key.isNull())
        throw FormatError(QStringLiteral("The stored TLS certificate of the Agent API cannot be read"));
    AgentApiTlsIdentity identity;
    identity.tls = QSslConfiguration::defaultConfiguration();
    identity.tls.setLocalCertificate(certs.first());
    identity.tls.setPrivateKey(key);
    identity.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    const QByteArray digest = certs.first().digest(QCryptographicHash::Sha256).toHex().toUpper();
    for (qsizetype i = 0; i < digest.size(); i += 2) {
        if (i) identity.fingerprint += QLatin1Char(':');
        identity.fingerprint += QString::fromLatin1(digest.mid(i, 2));
    }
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
