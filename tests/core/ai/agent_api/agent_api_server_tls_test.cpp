// LAN access over TLS on real sockets: the LAN address answers TLS alone (a client pinning the
// certificate's fingerprint gets its answer; plain HTTP there gets none), loopback stays plain,
// and the identity lives in the credential store only, the same on every start. The LAN
// address is a loopback alias, so that no traffic leaves the machine.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/agent_api_server_identity.h"

#include "platform/credential_store.h"
#include "platform/libcrypto.h"
#include "raw_http_client.h"
#include "settle.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>

using namespace skerrow;
using test::run;
using test::settle;

namespace {

const QString kToken = QString(64, QLatin1Char('7'));
const IpAddress kLan = IpAddress::v4(0x7F000002u);  // 127.0.0.2

QString fingerprintOf(const QSslCertificate& cert) {
    const QByteArray hex = cert.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList parts;
    for (qsizetype i = 0; i < hex.size(); i += 2) parts << QString::fromLatin1(hex.mid(i, 2));
    return parts.join(QLatin1Char(':'));
}

// Sends one request over TLS to address:port, trusting the peer only when its certificate has
// the pinned fingerprint; yields what came back (empty when the handshake failed).
QByteArray overTls(const IpAddress& address, quint16 port, const QString& pinned, const QByteArray& request) {
    QSslSocket socket;
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&] {
        if (fingerprintOf(socket.peerCertificate()) == pinned) socket.ignoreSslErrors();
    });
    socket.connectToHostEncrypted(address.toString(), port);
    bool sent = false;
    QByteArray got;
    settle([&] {
        if (!sent && socket.isEncrypted()) {
            socket.write(request);
            sent = true;
        }
        if (socket.isOpen()) got += socket.readAll();
        return got.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    });
    return got;
}

// A PEM block of that label around `der`.
QByteArray pemBlock(const QByteArray& label, const QByteArray& der) {
    QByteArray pem = "-----BEGIN " + label + "-----\n";
    const QByteArray base64 = der.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += 64) pem += base64.mid(i, 64) + '\n';
    return pem + "-----END " + label + "-----\n";
}

QByteArray derOf(const QByteArray& pemBlock) {
    QList<QByteArray> lines = pemBlock.trimmed().split('\n');
    return QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join());
}

// A new RSA key, PKCS#8 PEM.
QByteArray rsaKeyPem() {
    const LibCrypto& c = libcrypto();
    EVP_PKEY* key = c.EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    BIO* bio = c.BIO_new(c.BIO_s_mem());
    QByteArray pem;
    if (key && bio && c.PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long size = c.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
        pem = QByteArray(data, int(size));
    }
    c.BIO_free(bio);
    c.EVP_PKEY_free(key);
    return pem;
}

QByteArray statusRequest(const QByteArray& host) { return "GET /api/v1/status HTTP/1.1\r\nHost: " + host + "\r\n\r\n"; }

class AgentApiTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    }
    void TearDown() override {
        try {
            run(store_.remove(AgentApiTlsIdentity::entry()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    void startLan(const AgentApiTlsIdentity& identity) {
        server_.setTlsIdentity(identity.tls);
        server_.setLanAddresses([] { return QList<IpAddress>{kLan}; });
        AgentApiConfig config;
        config.port = 0;
        config.token = kToken;
        config.allowRemote = true;
        server_.start(config);
        ASSERT_TRUE(server_.isRunning());
    }
    QByteArray lanHost() const { return kLan.toString().toLatin1() + ':' + QByteArray::number(server_.port()); }

    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    AgentApiServer server_;
};

}  // namespace

TEST_F(AgentApiTlsTest, TheLanAddressAnswersTlsOnlyAndLoopbackStaysPlain) {
    const AgentApiTlsIdentity identity = run(AgentApiTlsIdentity::loadOrCreate(store_));
    startLan(identity);
    EXPECT_TRUE(server_.servesNetwork());
    EXPECT_EQ(server_.lanAddressesServed(), QList<IpAddress>{kLan});
    const quint16 port = server_.port();
    const QByteArray loopbackHost = "127.0.0.1:" + QByteArray::number(port);

    EXPECT_TRUE(overTls(kLan, port, identity.fingerprint, statusRequest(lanHost())).startsWith("HTTP/1.1 200"));
    // The Host check still guards the LAN side.
    EXPECT_TRUE(overTls(kLan, port, identity.fingerprint, statusRequest("evil.example:" + QByteArray::number(port)))
                    .startsWith("HTTP/1.1 403"));
    // A certificate other than the pinned one gets no request at all.
    EXPECT_TRUE(overTls(kLan, port, QString(95, QLatin1Char('0')), statusRequest(lanHost())).isEmpty());

    QTcpSocket plain;
    plain.connectToHost(kLan.toString(), port);
    ASSERT_TRUE(settle([&] { return plain.state() == QAbstractSocket::ConnectedState; }));
    plain.write(statusRequest(lanHost()));
    QByteArray plainAnswer;
    ASSERT_TRUE(settle([&] {
        plainAnswer += plain.readAll();
        return plain.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_FALSE(plainAnswer.contains("HTTP/1.1")) << plainAnswer.constData();

    // Loopback: plain HTTP, never TLS.
    test::Client local(port);
    local.send(statusRequest(loopbackHost));
    const std::optional<test::Answer> a = local.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_TRUE(overTls(IpAddress::localHost(), port, identity.fingerprint, statusRequest(loopbackHost)).isEmpty());
}

TEST_F(AgentApiTlsTest, WithoutLanTheAddressIsNeitherServedNorAcceptedAsHost) {
    const AgentApiTlsIdentity identity = run(AgentApiTlsIdentity::loadOrCreate(store_));
    startLan(identity);
    server_.stop();
    AgentApiConfig config;
    config.port = 0;
    config.token = kToken;
    server_.start(config);
    EXPECT_FALSE(server_.servesNetwork());
    EXPECT_TRUE(server_.lanAddressesServed().isEmpty());
    EXPECT_TRUE(overTls(kLan, server_.port(), identity.fingerprint, statusRequest(lanHost())).isEmpty());
    test::Client local(server_.port());
    local.send(statusRequest(lanHost()));
    const std::optional<test::Answer> a = local.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 403);
}

TEST_F(AgentApiTlsTest, TheKeyIsInTheCredentialStoreAndInNoFileAndComesBackTheSame) {
    const AgentApiTlsIdentity first = run(AgentApiTlsIdentity::loadOrCreate(store_));
    ASSERT_FALSE(first.fingerprint.isEmpty());
    EXPECT_EQ(first.fingerprint, fingerprintOf(QSslCertificate(first.tls.certificatePem, QSsl::Pem)));

    const std::optional<QString> stored = run(store_.read(AgentApiTlsIdentity::entry()));
    ASSERT_TRUE(stored);
    const QByteArray storedPem = stored->toLatin1();
    const qsizetype keyAt = storedPem.indexOf("-----BEGIN PRIVATE KEY-----");
    ASSERT_GT(keyAt, 0);
    const QByteArray storedKey = storedPem.mid(keyAt);
    // The stored key is the one served.
    EXPECT_EQ(QSslKey(storedKey, QSsl::Ec).toDer(), QSslKey(first.tls.privateKeyPem, QSsl::Ec).toDer());
    // One line of the key's base64 body, looked for in every file the program or the keyring
    // writes.
    const QByteArray keyLine = storedKey.split('\n').value(1);
    ASSERT_GE(keyLine.size(), 40);
    QStringList roots{QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")),
                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                      QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
    int scanned = 0;
    for (const QString& root : roots) {
        if (root.isEmpty()) continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() > 8 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) continue;
            ++scanned;
            EXPECT_FALSE(f.readAll().contains(keyLine)) << f.fileName().toStdString();
        }
    }
    EXPECT_GT(scanned, 0);  // the keyring's own files at least

    // The next start, with a store object of its own, serves the same certificate.
    CredentialStore again{store_.serviceName()};
    const AgentApiTlsIdentity second = run(AgentApiTlsIdentity::loadOrCreate(again));
    EXPECT_EQ(second.fingerprint, first.fingerprint);
    EXPECT_EQ(QSslKey(second.tls.privateKeyPem, QSsl::Ec).toDer(), QSslKey(first.tls.privateKeyPem, QSsl::Ec).toDer());
}

TEST_F(AgentApiTlsTest, AStoredIdentityThatCannotBeReadIsReportedAndLeftAsItIs) {
    const AgentApiTlsIdentity good = AgentApiTlsIdentity::fromPem(AgentApiTlsIdentity::generatePem());
    const QByteArray goodPem = good.tls.certificatePem + good.tls.privateKeyPem;
    const QByteArray certDer = derOf(good.tls.certificatePem);
    const QByteArray keyDer = derOf(good.tls.privateKeyPem);
    const QByteArray rsaKey = rsaKeyPem();
    ASSERT_TRUE(rsaKey.startsWith("-----BEGIN PRIVATE KEY-----"));
    const QByteArray damaged[] = {
        "not a certificate",
        good.tls.certificatePem,            // the key lost
        goodPem.left(goodPem.size() - 40),  // cut short
        // no key under the key's label
        good.tls.certificatePem + QByteArray(good.tls.certificatePem).replace("CERTIFICATE", "PRIVATE KEY"),
        good.tls.privateKeyPem + good.tls.certificatePem,  // the key before the certificate
        good.tls.certificatePem + rsaKey,                  // not an EC key
        QByteArray(goodPem).replace(40, 1, "*"),           // the certificate's base64 damaged
        // DER cut short inside valid base64
        pemBlock("CERTIFICATE", certDer.chopped(8)) + good.tls.privateKeyPem,
        good.tls.certificatePem + pemBlock("PRIVATE KEY", keyDer.chopped(8)),
    };
    for (const QByteArray& value : damaged) {
        EXPECT_THROW(AgentApiTlsIdentity::fromPem(value), FormatError) << value.constData();
        // The failed parse leaves the library's error queue empty for its next caller.
        EXPECT_EQ(libcrypto().ERR_get_error(), 0u) << value.constData();
        run(store_.write(AgentApiTlsIdentity::entry(), QString::fromLatin1(value)));
        EXPECT_THROW(run(AgentApiTlsIdentity::loadOrCreate(store_)), FormatError) << value.constData();
        EXPECT_EQ(run(store_.read(AgentApiTlsIdentity::entry())), QString::fromLatin1(value));
    }
}

TEST_F(AgentApiTlsTest, AnIdentityIsReadFromItsFirstCertificateAndTheKeyAfterIt) {
    const QByteArray pem = AgentApiTlsIdentity::generatePem();
    const AgentApiTlsIdentity good = AgentApiTlsIdentity::fromPem(pem);
    // What is served is what was stored, byte for byte.
    EXPECT_EQ(good.tls.certificatePem + good.tls.privateKeyPem, pem);
    const QByteArray& cert = good.tls.certificatePem;
    const QByteArray& key = good.tls.privateKeyPem;
    const QByteArray other = AgentApiTlsIdentity::fromPem(AgentApiTlsIdentity::generatePem()).tls.certificatePem;
    const QByteArray readable[] = {
        "a line before\n" + cert + "\n" + key + "a line after\n",
        cert + other + key,  // only the first certificate is served
    };
    for (const QByteArray& value : readable) {
        const AgentApiTlsIdentity read = AgentApiTlsIdentity::fromPem(value);
        EXPECT_EQ(read.tls.certificatePem, cert) << value.constData();
        EXPECT_EQ(read.tls.privateKeyPem, key);
        EXPECT_EQ(read.fingerprint, good.fingerprint);
    }
}
