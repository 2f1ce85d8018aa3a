#pragma once

// A TCP listener, plain or TLS, and the connections it accepts, on the network module
// (platform/net/network_driver.h), which the first listener loads. The peer has the signals and
// calls of a socket of the network library that a server needs.

#include "platform/net/ip_address.h"
#include "platform/net/network_driver.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace skerrow {

class TcpPeer : public QObject {
    Q_OBJECT
public:
    TcpPeer(std::unique_ptr<NetSocketDriver> socket, QObject* parent = nullptr);
    ~TcpPeer() override;  // aborts a connection still open

    QByteArray readAll();
    qint64 bytesAvailable() const;
    void setReadBufferSize(qint64 size);
    qint64 write(const QByteArray& bytes);
    qint64 bytesToWrite() const;
    void disconnectFromHost();  // once what is written has gone; disconnected follows
    void abort();
    bool isConnected() const;
    bool isEncrypted() const;
    IpAddress peerAddress() const;
    IpAddress localAddress() const;
    quint16 localPort() const;

signals:
    void readyRead();
    void disconnected();
    void bytesWritten(qint64 bytes);

private:
    std::unique_ptr<NetSocketDriver> socket_;
};

class TcpListener : public QObject {
    Q_OBJECT
public:
    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    // Plain TCP; false with errorString set when it cannot listen (the module missing among
    // the reasons). Port 0: one the system picks.
    bool listen(const IpAddress& address, quint16 port);
    // TLS: a peer's handshake must end within handshakeTimeoutMs.
    bool listenTls(const IpAddress& address, quint16 port, const NetTlsIdentity& identity, int handshakeTimeoutMs);
    bool isListening() const;
    quint16 serverPort() const;
    void close();
    QString errorString() const { return error_; }
    bool hasPendingConnections() const;
    // A peer waiting to be taken, a child of parent, or null.
    TcpPeer* nextPendingConnection(QObject* parent = nullptr);

signals:
    void pendingConnectionAvailable();

private:
    bool start(const IpAddress& address, quint16 port, const NetTlsIdentity* tls, int handshakeTimeoutMs);

    std::unique_ptr<NetListenerDriver> listener_;
    QString error_;
};

}  // namespace skerrow
