#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace skerrow {

HttpServer::HttpServer(Handler handler, QObject* parent) : HttpServer(std::move(handler), Limits{}, parent) {}

HttpServer::HttpServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    close();
    // Before the members go: each connection counts itself out of this server.
    qDeleteAll(findChildren<HttpServerConnection*>(Qt::FindDirectChildrenOnly));
}

void HttpServer::bind(std::unique_ptr<QTcpServer> server, const QHostAddress& address, quint16 port) {
    close();
    if (!server->listen(address, port))
        throw StateError(ErrorCode::unavailable, QStringLiteral("Cannot listen on %1:%2: %3")
                                                     .arg(address.toString())
                                                     .arg(port)
                                                     .arg(server->errorString()));
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
    server_ = std::move(server);
}

void HttpServer::listen(const QHostAddress& address, quint16 port) {
    bind(std::make_unique<QTcpServer>(), address, port);
}

void HttpServer::listenTls(const QHostAddress& address, quint16 port, const QSslConfiguration& tls) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A peer that never finishes its handshake is dropped like a slow header.
    server->setHandshakeTimeout(int(limits_.headerTimeoutMs));
    bind(std::move(server), address, port);
}

void HttpServer::close() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    for (HttpServerConnection* connection : findChildren<HttpServerConnection*>(Qt::FindDirectChildrenOnly)) {
        connection->drop();
    }
}

bool HttpServer::isListening() const { return server_ && server_->isListening(); }

quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

void HttpServer::accept() {
    if (!server_) return;
    while (server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        if (connections_ >= limits_.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HttpServerConnection(this, socket, qobject_cast<QSslSocket*>(socket) != nullptr);
    }
}

}  // namespace skerrow
