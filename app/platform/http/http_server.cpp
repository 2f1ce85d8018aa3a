#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"
#include "platform/net/tcp_listener.h"

namespace skerrow {

HttpServer::HttpServer(Handler handler, QObject* parent) : HttpServer(std::move(handler), Limits{}, parent) {}

HttpServer::HttpServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    close();
    // Before the members go: each connection counts itself out of this server.
    qDeleteAll(findChildren<HttpServerConnection*>(Qt::FindDirectChildrenOnly));
}

void HttpServer::bind(const IpAddress& address, quint16 port, const NetTlsIdentity* tls) {
    close();
    auto server = std::make_unique<TcpListener>();
    // A peer that never finishes its handshake is dropped like a slow header.
    const bool listening =
        tls ? server->listenTls(address, port, *tls, int(limits_.headerTimeoutMs)) : server->listen(address, port);
    if (!listening)
        throw StateError(ErrorCode::unavailable, QStringLiteral("Cannot listen on %1:%2: %3")
                                                     .arg(address.toString())
                                                     .arg(port)
                                                     .arg(server->errorString()));
    connect(server.get(), &TcpListener::pendingConnectionAvailable, this, &HttpServer::accept);
    server_ = std::move(server);
}

void HttpServer::listen(const IpAddress& address, quint16 port) { bind(address, port, nullptr); }

void HttpServer::listenTls(const IpAddress& address, quint16 port, const NetTlsIdentity& tls) {
    bind(address, port, &tls);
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
        TcpPeer* socket = server_->nextPendingConnection();
        if (!socket) break;
        if (connections_ >= limits_.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HttpServerConnection(this, socket, socket->isEncrypted());
    }
}

}  // namespace skerrow
