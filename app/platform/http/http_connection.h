#pragma once

// One client connection of HttpServer: parses requests from the socket's bytes, one at a
// time (pipelined requests wait in the socket until the answer before them ended), hands
// each to the server's handler with a responder, and keeps the connection for the next
// request or closes it. The body is read only when the handler asks for it.

#include "platform/http/http_responder.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace skerrow {

class HttpServer;
class TcpPeer;
struct HttpParserState;

class HttpServerConnection : public QObject {
    Q_OBJECT
public:
    HttpServerConnection(HttpServer* server, TcpPeer* socket, bool encrypted);
    ~HttpServerConnection() override;

    // Drops the connection at once (the server stopped).
    void drop();

private:
    friend class HttpResponder;
    enum class Phase { header, handling, body, idle, closing };

    void pull();
    void parseHeader();
    void parseBody();
    void answerAndClose(int status, const QByteArray& error);
    void startRequest();
    void send(const QByteArray& bytes);
    void answerEnded(bool closeAfter);
    void onDisconnected();
    void resetParser();
    Completion<QByteArray> startBody(qint64 limit);

    HttpServer* server_;
    QPointer<TcpPeer> socket_;
    bool encrypted_;
    Phase phase_ = Phase::header;
    QByteArray buffer_;  // read from the socket, not yet parsed
    std::unique_ptr<HttpParserState> parser_;
    std::shared_ptr<HttpResponder> current_;
    Timer headerTimer_;
    Timer idleTimer_;
    std::optional<Completion<QByteArray>> body_;
    qint64 bodyLimit_ = 0;
    bool gone_ = false;
};

}  // namespace skerrow
