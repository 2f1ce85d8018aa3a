#pragma once

// TLS on loopback for clients that must meet a certificate no system trusts: a self-signed
// certificate made with OpenSSL and a WebDAV server answering every request with one status.

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace skerrow::test {

// A self-signed certificate for 127.0.0.1 and its key, made with OpenSSL: no system trusts it.
struct SelfSigned {
    QSslCertificate cert;
    QSslKey key;
};

inline SelfSigned makeSelfSigned(const char* commonName) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 3600);
    X509_set_pubkey(x509.get(), pkey.get());
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(x509.get(), name);
    X509_sign(x509.get(), pkey.get(), EVP_sha256());

    auto pem = [](auto write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        write(bio.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, int(size));
    };
    SelfSigned out;
    out.cert = QSslCertificate(pem([&](BIO* b) { PEM_write_bio_X509(b, x509.get()); }), QSsl::Pem);
    out.key = QSslKey(pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
                      QSsl::Ec, QSsl::Pem);
    return out;
}

// A WebDAV server over TLS on loopback that answers every request with one status.
class TlsDav {
public:
    // getStatus, when not 0, answers GET requests instead of status.
    TlsDav(const SelfSigned& identity, int status, int getStatus = 0) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(identity.cert);
        config.setPrivateKey(identity.key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this, status, getStatus] {
            while (auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection())) {
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, status, getStatus] {
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n")) return;
                    requests << QString::fromLatin1(buffer_.left(buffer_.indexOf("\r\n")));
                    const int answer = getStatus != 0 && buffer_.startsWith("GET ") ? getStatus : status;
                    buffer_.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(answer) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/dav").arg(server_.serverPort()); }
    QStringList requests;

private:
    QSslServer server_;
    QByteArray buffer_;
};

// The certificate's SHA-256 digest as the program shows it.
inline QString sha256Hex(const QSslCertificate& cert) {
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

}  // namespace skerrow::test
