#pragma once

// A small HTTP/1.1 server on the UI thread: keep-alive, pipelined requests answered in
// order, bodies read only when the handler asks, and caps on header size, connections and
// the time a header or an idle connection may take (on the clock facility). Plain TCP, or
// TLS with a given certificate.

#include "platform/http/http_responder.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <functional>
#include <memory>

class QTcpServer;

namespace skerrow {

class HttpServerConnection;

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
    void listen(const QHostAddress& address, quint16 port);
    // The same over TLS with the configuration's certificate and key.
    void listenTls(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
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
    void bind(std::unique_ptr<QTcpServer> server, const QHostAddress& address, quint16 port);

    Handler handler_;
    Limits limits_;
    std::unique_ptr<QTcpServer> server_;
    int connections_ = 0;
    qint64 bodyBytesRead_ = 0;
};

}  // namespace skerrow
