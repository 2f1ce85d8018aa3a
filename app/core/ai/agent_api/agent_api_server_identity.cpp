#include "core/ai/agent_api/agent_api_server_identity.h"

#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include "platform/net/net_client.h"
#include "utils/errors.h"

#include <QCryptographicHash>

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

QByteArray pemOf(const std::function<int(BIO*)>& write) {
    const LibCrypto& c = libcrypto();
    std::unique_ptr<BIO, void (*)(BIO*)> bio(c.BIO_new(c.BIO_s_mem()), [](BIO* b) { libcrypto().BIO_free(b); });
    if (!bio || write(bio.get()) != 1) fail("PEM");
    char* data = nullptr;
    const long size = c.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
    return QByteArray(data, int(size));
}

// The first PEM block of that label from `from` on: its text and its DER, none when there is
// no such block or its base64 does not decode.
struct PemBlock {
    QByteArray text;
    QByteArray der;
};

std::optional<PemBlock> pemBlock(const QByteArray& pem, const QByteArray& label, qsizetype from = 0) {
    const QByteArray begin = "-----BEGIN " + label + "-----";
    const QByteArray end = "-----END " + label + "-----";
    const qsizetype at = pem.indexOf(begin, from);
    if (at < 0) return std::nullopt;
    const qsizetype endAt = pem.indexOf(end, at + begin.size());
    if (endAt < 0) return std::nullopt;
    QByteArray base64 = pem.mid(at + begin.size(), endAt - at - begin.size());
    base64.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
    const auto der = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!der || der.decoded.isEmpty()) return std::nullopt;
    return PemBlock{pem.mid(at, endAt + end.size() - at) + '\n', der.decoded};
}

// One DER element at `at`: its tag and content; `at` moves past it. False when it overruns.
bool derElement(const QByteArray& der, qsizetype& at, quint8& tag, QByteArray& content) {
    if (at + 2 > der.size()) return false;
    tag = quint8(der[at]);
    qsizetype length = quint8(der[at + 1]);
    qsizetype pos = at + 2;
    if (length & 0x80) {
        const int count = int(length & 0x7f);
        if (count == 0 || count > 4 || pos + count > der.size()) return false;
        length = 0;
        for (int i = 0; i < count; ++i) length = (length << 8) | quint8(der[pos++]);
    }
    if (length > der.size() - pos) return false;
    content = der.mid(pos, length);
    at = pos + length;
    return true;
}

// Whether a PKCS#8 key is an EC one: the served key has always had to be (an RSA key in its
// place was refused as unreadable).
bool isEcKey(const QByteArray& der) {
    // PrivateKeyInfo ::= SEQUENCE { version INTEGER, algorithm SEQUENCE { OID, ... }, ... }
    static const QByteArray kEcPublicKey = QByteArray::fromHex("2a8648ce3d0201");  // 1.2.840.10045.2.1
    qsizetype at = 0;
    quint8 tag = 0;
    QByteArray info, version, algorithm, oid;
    if (!derElement(der, at, tag, info) || tag != 0x30) return false;
    at = 0;
    if (!derElement(info, at, tag, version) || tag != 0x02) return false;
    if (!derElement(info, at, tag, algorithm) || tag != 0x30) return false;
    qsizetype inAlgorithm = 0;
    return derElement(algorithm, inAlgorithm, tag, oid) && tag == 0x06 && oid == kEcPublicKey;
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
    const QString unreadable = QStringLiteral("The stored TLS certificate of the Agent API cannot be read");
    const qsizetype keyAt = pem.indexOf(kKeyBegin);
    const std::optional<PemBlock> cert = keyAt > 0 ? pemBlock(pem.left(keyAt), "CERTIFICATE") : std::nullopt;
    const std::optional<PemBlock> key = keyAt > 0 ? pemBlock(pem, "PRIVATE KEY", keyAt) : std::nullopt;
    if (!cert || !key || !isEcKey(key->der)) throw FormatError(unreadable);
    AgentApiTlsIdentity identity;
    identity.tls = NetTlsIdentity{cert->text, key->text};
    QString why;
    if (!tlsIdentityReadable(identity.tls, &why)) {
        // A good identity is not called damaged when the network library is what is missing.
        if (!networkModuleLoaded()) throw StateError(why);
        throw FormatError(unreadable);
    }
    const QByteArray digest = QCryptographicHash::hash(cert->der, QCryptographicHash::Sha256).toHex().toUpper();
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
