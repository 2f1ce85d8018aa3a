#include "platform/net/tcp_listener.h"

#include "platform/net/net_client.h"

namespace skerrow {

TcpPeer::TcpPeer(std::unique_ptr<NetSocketDriver> socket, QObject* parent) : QObject(parent), socket_(std::move(socket)) {
    NetSocketEvents events;
    events.readyRead = [this] { emit readyRead(); };
    events.disconnected = [this] { emit disconnected(); };
    events.bytesWritten = [this](qint64 bytes) { emit bytesWritten(bytes); };
    socket_->setEvents(std::move(events));
}

TcpPeer::~TcpPeer() = default;

QByteArray TcpPeer::readAll() { return socket_->readAll(); }
qint64 TcpPeer::bytesAvailable() const { return socket_->bytesAvailable(); }
void TcpPeer::setReadBufferSize(qint64 size) { socket_->setReadBufferSize(size); }
qint64 TcpPeer::write(const QByteArray& bytes) { return socket_->write(bytes); }
qint64 TcpPeer::bytesToWrite() const { return socket_->bytesToWrite(); }
void TcpPeer::disconnectFromHost() { socket_->disconnectFromHost(); }
void TcpPeer::abort() { socket_->abort(); }
bool TcpPeer::isConnected() const { return socket_->isConnected(); }
bool TcpPeer::isEncrypted() const { return socket_->isEncrypted(); }
IpAddress TcpPeer::peerAddress() const { return IpAddress::fromString(socket_->peerAddress()); }
IpAddress TcpPeer::localAddress() const { return IpAddress::fromString(socket_->localAddress()); }
quint16 TcpPeer::localPort() const { return socket_->localPort(); }

TcpListener::TcpListener(QObject* parent) : QObject(parent) {}

TcpListener::~TcpListener() = default;

bool TcpListener::listen(const IpAddress& address, quint16 port) { return start(address, port, nullptr, 0); }

bool TcpListener::listenTls(const IpAddress& address, quint16 port, const NetTlsIdentity& identity,
                            int handshakeTimeoutMs) {
    return start(address, port, &identity, handshakeTimeoutMs);
}

bool TcpListener::start(const IpAddress& address, quint16 port, const NetTlsIdentity* tls, int handshakeTimeoutMs) {
    close();
    error_.clear();
    QString reason;
    const NetworkFunctions* table = networkFunctions(&reason);
    if (!table) {
        error_ = QStringLiteral("The network library could not be loaded: ") + reason;
        return false;
    }
    listener_.reset(table->newListener());
    if (!listener_->listen(address.toString(), port, tls, handshakeTimeoutMs,
                           [this] { emit pendingConnectionAvailable(); }, &error_)) {
        listener_.reset();
        return false;
    }
    return true;
}

bool TcpListener::isListening() const { return listener_ && listener_->isListening(); }
quint16 TcpListener::serverPort() const { return listener_ ? listener_->port() : 0; }

void TcpListener::close() {
    if (!listener_) return;
    listener_->close();
    listener_.reset();
}

bool TcpListener::hasPendingConnections() const { return listener_ && listener_->hasPendingConnections(); }

TcpPeer* TcpListener::nextPendingConnection(QObject* parent) {
    if (!listener_) return nullptr;
    NetSocketDriver* socket = listener_->nextPendingConnection();
    if (!socket) return nullptr;
    return new TcpPeer(std::unique_ptr<NetSocketDriver>(socket), parent);
}

}  // namespace skerrow
