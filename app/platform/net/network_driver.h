#pragma once

// The network library (HTTP, TCP, TLS, name lookup) lives in a module of its own, loaded by the
// first request, lookup or listener: linked into the program, it and the Kerberos, proxy and
// compression libraries it pulls in would be mapped and relocated before the first window paints,
// for calls no first screen makes. The module has one C entry, found with dlsym, which hands out
// its table of functions; it links only QtCore and the network library. Nothing here names a
// type of that library: the program's code uses platform/net/net_client.h and tcp_listener.h.
//
// Every driver object lives on the thread that made it, and its events are called there, from the
// library's own signals; a driver object is deleted on that thread too, never from inside one of
// its own events (the library's objects behind it go on a later turn).

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>

namespace skerrow {

// How a request meets a redirect: handed back as the answer (manual), or followed when it does
// not go from https to http (safe), up to maxRedirects hops.
enum class NetRedirects { manual, safe };

struct NetCallRequest {
    QByteArray verb = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QIODevice* upload = nullptr;  // sent instead of body; must outlive the call
    NetRedirects redirects = NetRedirects::manual;
    int maxRedirects = 0;                  // with safe redirects
    bool http2 = true;                     // may the connection be HTTP/2
    QString peerVerifyName;                // the name the server's certificate must carry, if not the URL's host
    int transferTimeoutMs = 0;             // the library's own idle limit; 0: none
};

struct NetCallEvents {
    std::function<void()> metaDataChanged;  // the answer's status and headers have come
    std::function<void()> readyRead;
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
    std::function<void()> requestSent;
    // The server's certificate was refused; ignoreTlsErrors() within the call accepts it.
    std::function<void()> tlsErrors;
    std::function<void()> finished;
};

// One request in flight or done. Errors are the network library's error numbers
// (NetReply::NetworkError names them).
class NetCallDriver {
public:
    virtual ~NetCallDriver() = default;  // aborts a call still running; its events stop at once
    virtual int status() const = 0;      // the HTTP status; 0 until (or without) an answer
    virtual QByteArray rawHeader(const QByteArray& name) const = 0;
    virtual QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void setReadBufferSize(qint64 size) = 0;
    virtual bool isFinished() const = 0;
    virtual bool isRunning() const = 0;
    virtual void abort() = 0;
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
    virtual QByteArray peerCertificateSha256() const = 0;  // empty without one
    virtual void ignoreTlsErrors() = 0;
    virtual QUrl url() const = 0;
};

// A connection pool for requests (its calls share connections and their TLS sessions).
class NetClientDriver {
public:
    virtual ~NetClientDriver() = default;  // its calls must be deleted first
    virtual NetCallDriver* send(const NetCallRequest& request, NetCallEvents events) = 0;
};

struct NetSocketEvents {
    std::function<void()> readyRead;
    std::function<void()> disconnected;
    std::function<void(qint64 bytes)> bytesWritten;
};

// One accepted connection, plain or TLS (encrypted once its handshake is done).
class NetSocketDriver {
public:
    virtual ~NetSocketDriver() = default;  // aborts an open connection; its events stop at once
    virtual void setEvents(NetSocketEvents events) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void setReadBufferSize(qint64 size) = 0;
    virtual qint64 write(const QByteArray& bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual void disconnectFromHost() = 0;  // once what is written has gone
    virtual void abort() = 0;
    virtual bool isConnected() const = 0;
    virtual bool isEncrypted() const = 0;
    virtual QString peerAddress() const = 0;  // as text; parsed by IpAddress
    virtual QString localAddress() const = 0;
    virtual quint16 localPort() const = 0;
};

// A certificate and its private key, PEM.
struct NetTlsIdentity {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

class NetListenerDriver {
public:
    virtual ~NetListenerDriver() = default;  // stops listening; accepted sockets live on
    // tls null: plain TCP. False with error set when the address cannot be listened on.
    virtual bool listen(const QString& address, quint16 port, const NetTlsIdentity* tls, int handshakeTimeoutMs,
                        std::function<void()> pendingConnection, QString* error) = 0;
    virtual bool isListening() const = 0;
    virtual quint16 port() const = 0;
    virtual void close() = 0;
    virtual bool hasPendingConnections() const = 0;
    // A connection waiting to be taken, or null; the caller owns it.
    virtual NetSocketDriver* nextPendingConnection() = 0;
};

struct NetworkFunctions {
    NetClientDriver* (*newClient)();
    NetListenerDriver* (*newListener)();
    // Starts a lookup; done is called on the calling thread with the host's addresses as text
    // (none when it has none or does not resolve). Returns an id for abortLookup.
    int (*lookupHost)(const QString& host, std::function<void(QStringList addresses)> done);
    void (*abortLookup)(int id);
    // The addresses of this machine's interfaces, as text.
    QStringList (*machineAddresses)();
    // Whether the identity's certificate and key can be read (the key an EC or RSA one); error tells why not.
    bool (*tlsIdentityReadable)(const NetTlsIdentity& identity, QString* error);
};

using NetworkTable = const NetworkFunctions* (*)();
// The version is in the name: a module left from another build is refused, not misread.
inline constexpr char kNetworkEntry[] = "skerrowNetworkTableV1";

}  // namespace skerrow
