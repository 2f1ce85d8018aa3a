#pragma once

// A small HTTP/1.1 server on the UI thread: keep-alive, pipelined requests answered in
// order, bodies read only when the handler asks, and caps on header size, connections and
// the time a header or an idle connection may take (on the clock facility). Plain TCP, or
// TLS with a given certificate.

#include "platform/http/http_responder.h"
#include "platform/net/ip_address.h"
#include "platform/net/network_driver.h"

#include <QObject>
#include <functional>
#include <memory>

namespace skerrow {

class HttpServerConnection;
class TcpListener;

class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int headerBytes = 16 * 1024;
        int connections = 32;
        qint64 headerTimeoutMs = 10'000;
        qint64 idleTimeoutMs = 30'000;
    };
    // Called once for each request whose header parsed; answers through the responder.
    using Handler = std::function<void(std::shared_ptr<HttpResponder>)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    explicit HttpServer(Handler handler, Limits limits, QObject* parent = nullptr);
    ~HttpServer() override;

    // Binds and listens (port 0: any free port). Throws StateError with the socket's reason.
    void listen(const IpAddress& address, quint16 port);
    // The same over TLS with the identity's certificate and key.
    void listenTls(const IpAddress& address, quint16 port, const NetTlsIdentity& tls);
    // Stops listening and drops every open connection; harmless when not listening.
    void close();

    bool isListening() const;
    quint16 port() const;
    int openConnections() const { return connections_; }
    // Body bytes handed to readers since the server was made (tests: a refused body went unread).
    qint64 bodyBytesRead() const { return bodyBytesRead_; }
    const Limits& limits() const { return limits_; }

private:
    friend class HttpServerConnection;
    void accept();
    void bind(const IpAddress& address, quint16 port, const NetTlsIdentity* tls);

    Handler handler_;
    Limits limits_;
    std::unique_ptr<TcpListener> server_;
    int connections_ = 0;
    qint64 bodyBytesRead_ = 0;
};

}  // namespace skerrow
