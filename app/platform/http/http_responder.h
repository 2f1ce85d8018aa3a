#pragma once

// The answer side of one request, handed to the server's handler: reads the request's body
// on demand and writes the answer whole or in pieces. It outlives its connection: once the
// peer has gone, writes are dropped and the peer-gone callback has been called.

#include "platform/http/http_request.h"
#include "utils/errors.h"

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class HttpServerConnection;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The body ran past the limit the reader set; nothing more of it is read.
class HttpBodyTooLarge : public AppError {
public:
    explicit HttpBodyTooLarge(qint64 limit);
    qint64 limit() const { return limit_; }

private:
    qint64 limit_;
};

// The peer closed the connection (or it was dropped) before the body was whole.
class HttpPeerGone : public AppError {
public:
    HttpPeerGone() : AppError(ErrorCode::unavailable, QStringLiteral("The client closed the connection")) {}
};

class HttpResponder : public std::enable_shared_from_this<HttpResponder> {
public:
    HttpResponder(HttpServerConnection* connection, HttpRequest request);

    const HttpRequest& request() const { return request_; }

    // The whole body; more than `limit` bytes fail with HttpBodyTooLarge before the rest is
    // read, a malformed chunked body with a FormatError. Once only.
    QCoro::Task<QByteArray> readBody(qint64 limit);

    // A whole answer with its Content-Length. Ignored once an answer started.
    void respond(int status, const HttpHeaders& headers, const QByteArray& body);
    // A streamed answer: the head now, then pieces in chunked transfer coding, then end().
    void begin(int status, const HttpHeaders& headers);
    void write(const QByteArray& piece);
    void end();

    // The connection closes after this answer instead of waiting for the next request.
    void closeAfter() { closeAfter_ = true; }

    bool hasStarted() const { return started_; }
    bool isFinished() const { return finished_; }
    bool isPeerGone() const { return peerGone_; }
    // Called once when the peer goes before the answer ended (at once if it already has).
    void setOnPeerGone(std::function<void()> callback);

private:
    friend class HttpServerConnection;
    void peerGone();
    QByteArray head(int status, const HttpHeaders& headers, const QByteArray& framing) const;

    QPointer<HttpServerConnection> connection_;
    HttpRequest request_;
    bool started_ = false;
    bool finished_ = false;
    bool peerGone_ = false;
    bool bodyAsked_ = false;
    bool closeAfter_ = false;
    std::function<void()> onPeerGone_;
};

}  // namespace skerrow
