// The network module: the network library behind platform/net/network_driver.h. Built as a library
// of its own, linked only with QtCore and the network library, and loaded on first use.

#include "platform/net/network_driver.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace skerrow {
namespace {

// The program names the library's errors by their numbers (NetReply::NetworkError).
static_assert(QNetworkReply::HostNotFoundError == 3 && QNetworkReply::OperationCanceledError == 5 &&
              QNetworkReply::SslHandshakeFailedError == 6 && QNetworkReply::UnknownNetworkError == 99 &&
              QNetworkReply::ProxyConnectionRefusedError == 101 && QNetworkReply::ContentAccessDenied == 201 &&
              QNetworkReply::ProtocolUnknownError == 301 && QNetworkReply::ProtocolFailure == 399 &&
              QNetworkReply::UnknownServerError == 499);

// The library's objects go on a later turn: a driver may be deleted from inside one of their signals.
void dropLater(QObject* object, const QList<QMetaObject::Connection>& connections) {
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    if (object) object->deleteLater();
}

class Call final : public NetCallDriver {
public:
    Call(QNetworkReply* reply, NetCallEvents events) : reply_(reply), events_(std::move(events)) {
        QNetworkReply* r = reply;
        const auto on = [this, r](auto signal, auto slot) { connections_ << QObject::connect(r, signal, r, slot); };
        on(&QNetworkReply::metaDataChanged, [this] {
            if (events_.metaDataChanged) events_.metaDataChanged();
        });
        on(&QNetworkReply::readyRead, [this] {
            if (events_.readyRead) events_.readyRead();
        });
        on(&QNetworkReply::uploadProgress, [this](qint64 sent, qint64 total) {
            if (events_.uploadProgress) events_.uploadProgress(sent, total);
        });
        on(&QNetworkReply::requestSent, [this] {
            if (events_.requestSent) events_.requestSent();
        });
        on(&QNetworkReply::sslErrors, [this](const QList<QSslError>& errors) {
            tlsErrors_ = errors;
            if (events_.tlsErrors) events_.tlsErrors();
            tlsErrors_.clear();
        });
        on(&QNetworkReply::finished, [this] {
            if (events_.finished) events_.finished();
        });
    }
    ~Call() override {
        if (reply_ && reply_->isRunning()) {
            for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
            reply_->abort();
        }
        dropLater(reply_, connections_);
    }

    int status() const override {
        return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    QByteArray rawHeader(const QByteArray& name) const override { return reply_ ? reply_->rawHeader(name) : QByteArray(); }
    QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const override {
        QList<std::pair<QByteArray, QByteArray>> out;
        if (reply_)
            for (const auto& pair : reply_->rawHeaderPairs()) out.append({pair.first, pair.second});
        return out;
    }
    QByteArray read(qint64 maxSize) override { return reply_ ? reply_->read(maxSize) : QByteArray(); }
    QByteArray readAll() override { return reply_ ? reply_->readAll() : QByteArray(); }
    qint64 bytesAvailable() const override { return reply_ ? reply_->bytesAvailable() : 0; }
    void setReadBufferSize(qint64 size) override {
        if (reply_) reply_->setReadBufferSize(size);
    }
    bool isFinished() const override { return !reply_ || reply_->isFinished(); }
    bool isRunning() const override { return reply_ && reply_->isRunning(); }
    void abort() override {
        if (reply_) reply_->abort();
    }
    int error() const override { return reply_ ? int(reply_->error()) : int(QNetworkReply::OperationCanceledError); }
    QString errorString() const override { return reply_ ? reply_->errorString() : QString(); }
    QByteArray peerCertificateSha256() const override {
        if (!reply_) return {};
        const QSslCertificate certificate = reply_->sslConfiguration().peerCertificate();
        return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
    }
    void ignoreTlsErrors() override {
        if (reply_) reply_->ignoreSslErrors(tlsErrors_);
    }
    QUrl url() const override { return reply_ ? reply_->url() : QUrl(); }

private:
    QPointer<QNetworkReply> reply_;
    NetCallEvents events_;
    QList<QMetaObject::Connection> connections_;
    QList<QSslError> tlsErrors_;  // while the sslErrors signal is handled
};

class Client final : public NetClientDriver {
public:
    Client() : manager_(new QNetworkAccessManager) {}
    ~Client() override { manager_->deleteLater(); }

    NetCallDriver* send(const NetCallRequest& outgoing, NetCallEvents events) override {
        QNetworkRequest request(outgoing.url);
        for (const auto& [name, value] : outgoing.headers) request.setRawHeader(name, value);
        if (outgoing.redirects == NetRedirects::manual) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        } else {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            request.setMaximumRedirectsAllowed(outgoing.maxRedirects);
        }
        if (!outgoing.http2) request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (!outgoing.peerVerifyName.isEmpty()) request.setPeerVerifyName(outgoing.peerVerifyName);
        request.setTransferTimeout(outgoing.transferTimeoutMs);
        QNetworkReply* reply = nullptr;
        const QByteArray& verb = outgoing.verb;
        if (outgoing.upload) {
            reply = verb == "PUT" ? manager_->put(request, outgoing.upload)
                    : verb == "POST" ? manager_->post(request, outgoing.upload)
                                     : manager_->sendCustomRequest(request, verb, outgoing.upload);
        } else if (verb == "GET" && outgoing.body.isEmpty()) {
            reply = manager_->get(request);
        } else if (verb == "HEAD" && outgoing.body.isEmpty()) {
            reply = manager_->head(request);
        } else if (verb == "DELETE" && outgoing.body.isEmpty()) {
            reply = manager_->deleteResource(request);
        } else if (verb == "POST") {
            reply = manager_->post(request, outgoing.body);
        } else if (verb == "PUT") {
            reply = manager_->put(request, outgoing.body);
        } else {
            reply = manager_->sendCustomRequest(request, verb, outgoing.body);
        }
        return new Call(reply, std::move(events));
    }

private:
    QNetworkAccessManager* manager_;
};

class Socket final : public NetSocketDriver {
public:
    explicit Socket(QTcpSocket* socket) : socket_(socket), encrypted_(qobject_cast<QSslSocket*>(socket) != nullptr) {
        socket->setParent(nullptr);
    }
    ~Socket() override {
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
        if (socket_) socket_->abort();
        dropLater(socket_, {});
    }

    void setEvents(NetSocketEvents events) override {
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
        connections_.clear();
        events_ = std::move(events);
        QTcpSocket* s = socket_;
        if (!s) return;
        connections_ << QObject::connect(s, &QAbstractSocket::readyRead, s, [this] {
            if (events_.readyRead) events_.readyRead();
        });
        connections_ << QObject::connect(s, &QAbstractSocket::disconnected, s, [this] {
            if (events_.disconnected) events_.disconnected();
        });
        connections_ << QObject::connect(s, &QIODevice::bytesWritten, s, [this](qint64 bytes) {
            if (events_.bytesWritten) events_.bytesWritten(bytes);
        });
    }
    QByteArray readAll() override { return socket_ ? socket_->readAll() : QByteArray(); }
    qint64 bytesAvailable() const override { return socket_ ? socket_->bytesAvailable() : 0; }
    void setReadBufferSize(qint64 size) override {
        if (socket_) socket_->setReadBufferSize(size);
    }
    qint64 write(const QByteArray& bytes) override { return socket_ ? socket_->write(bytes) : -1; }
    qint64 bytesToWrite() const override { return socket_ ? socket_->bytesToWrite() : 0; }
    void disconnectFromHost() override {
        if (socket_) socket_->disconnectFromHost();
    }
    void abort() override {
        if (socket_) socket_->abort();
    }
    bool isConnected() const override { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
    bool isEncrypted() const override { return encrypted_; }
    QString peerAddress() const override { return socket_ ? socket_->peerAddress().toString() : QString(); }
    QString localAddress() const override { return socket_ ? socket_->localAddress().toString() : QString(); }
    quint16 localPort() const override { return socket_ ? socket_->localPort() : 0; }

private:
    QPointer<QTcpSocket> socket_;
    const bool encrypted_;
    NetSocketEvents events_;
    QList<QMetaObject::Connection> connections_;
};

std::optional<QSslKey> readKey(const QByteArray& pem) {
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull()) return key;
    }
    return std::nullopt;
}

bool readIdentity(const NetTlsIdentity& identity, QSslConfiguration* out, QString* error) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(identity.certificatePem, QSsl::Pem);
    if (certificates.isEmpty() || certificates.first().isNull()) {
        if (error) *error = QStringLiteral("the certificate cannot be read");
        return false;
    }
    const std::optional<QSslKey> key = readKey(identity.privateKeyPem);
    if (!key) {
        if (error) *error = QStringLiteral("the private key cannot be read");
        return false;
    }
    if (out) {
        *out = QSslConfiguration::defaultConfiguration();
        out->setLocalCertificate(certificates.first());
        out->setPrivateKey(*key);
        out->setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    return true;
}

class Listener final : public NetListenerDriver {
public:
    ~Listener() override { close(); }

    bool listen(const QString& address, quint16 port, const NetTlsIdentity* tls, int handshakeTimeoutMs,
                std::function<void()> pendingConnection, QString* error) override {
        close();
        QTcpServer* server = nullptr;
        if (tls) {
            QSslConfiguration configuration;
            QString why;
            if (!readIdentity(*tls, &configuration, &why)) {
                if (error) *error = QStringLiteral("The TLS identity cannot be used: ") + why;
                return false;
            }
            auto* ssl = new QSslServer;
            ssl->setSslConfiguration(configuration);
            ssl->setHandshakeTimeout(handshakeTimeoutMs);
            server = ssl;
        } else {
            server = new QTcpServer;
        }
        QHostAddress host(address);
        if (!server->listen(host, port)) {
            if (error) *error = server->errorString();
            delete server;
            return false;
        }
        pending_ = std::move(pendingConnection);
        connection_ = QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [this] {
            if (pending_) pending_();
        });
        server_ = server;
        return true;
    }
    bool isListening() const override { return server_ && server_->isListening(); }
    quint16 port() const override { return server_ ? server_->serverPort() : 0; }
    void close() override {
        if (!server_) return;
        server_->close();
        // Accepted but not taken: dropped with the server.
        dropLater(server_, {connection_});
        server_ = nullptr;
    }
    bool hasPendingConnections() const override { return server_ && server_->hasPendingConnections(); }
    NetSocketDriver* nextPendingConnection() override {
        if (!server_) return nullptr;
        QTcpSocket* socket = server_->nextPendingConnection();
        return socket ? new Socket(socket) : nullptr;
    }

private:
    QPointer<QTcpServer> server_;
    std::function<void()> pending_;
    QMetaObject::Connection connection_;
};

NetClientDriver* newClient() { return new Client; }
NetListenerDriver* newListener() { return new Listener; }

int lookupHost(const QString& host, std::function<void(QStringList)> done) {
    // Answered on the calling thread, which runs an event loop.
    return QHostInfo::lookupHost(host, [done = std::move(done)](const QHostInfo& info) {
        QStringList addresses;
        if (info.error() == QHostInfo::NoError)
            for (const QHostAddress& address : info.addresses()) addresses << address.toString();
        done(addresses);
    });
}

void abortLookup(int id) { QHostInfo::abortHostLookup(id); }

QStringList machineAddresses() {
    QStringList out;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) out << address.toString();
    return out;
}

bool tlsIdentityReadable(const NetTlsIdentity& identity, QString* error) { return readIdentity(identity, nullptr, error); }

const NetworkFunctions kFunctions = {&newClient, &newListener, &lookupHost, &abortLookup, &machineAddresses,
                                     &tlsIdentityReadable};

}  // namespace
}  // namespace skerrow

extern "C" Q_DECL_EXPORT const skerrow::NetworkFunctions* skerrowNetworkTableV1() { return &skerrow::kFunctions; }
