#include "platform/http/http_responder.h"

#include "platform/http/http_connection.h"

#include <boost/beast/http/status.hpp>

namespace skerrow {

HttpBodyTooLarge::HttpBodyTooLarge(qint64 limit)
    : AppError(ErrorCode::invalidArgument, QStringLiteral("The request body is larger than %1 bytes").arg(limit)),
      limit_(limit) {}

HttpResponder::HttpResponder(HttpServerConnection* connection, HttpRequest request)
    : connection_(connection), request_(std::move(request)) {}

QCoro::Task<QByteArray> HttpResponder::readBody(qint64 limit) {
    if (bodyAsked_) throw StateError(QStringLiteral("The request body was already read"));
    bodyAsked_ = true;
    if (!request_.hasBody()) co_return QByteArray();
    if (request_.contentLength && *request_.contentLength > quint64(limit)) {
        // What follows the header stays unread: the connection cannot carry another request.
        closeAfter_ = true;
        throw HttpBodyTooLarge(limit);
    }
    if (peerGone_ || !connection_) throw HttpPeerGone();
    const std::shared_ptr<HttpResponder> keep = shared_from_this();
    Completion<QByteArray> done = connection_->startBody(limit);
    try {
        QByteArray body = co_await done;
        co_return body;
    } catch (...) {
        closeAfter_ = true;
        throw;
    }
}

QByteArray HttpResponder::head(int status, const HttpHeaders& headers, const QByteArray& framing) const {
    const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(unsigned(status)));
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + QByteArray(reason.data(), int(reason.size())) +
                     "\r\n";
    for (const auto& [name, value] : headers) {
        // A value holding a line break would let a caller write headers of its own.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) continue;
        // Whether the connection stays is this layer's to say, once (two told clients both).
        if (name.compare("Connection", Qt::CaseInsensitive) == 0) continue;
        out += name + ": " + value + "\r\n";
    }
    out += framing;
    const bool closing = closeAfter_ || !request_.keepAlive || (request_.hasBody() && !bodyAsked_);
    out += closing ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    return out;
}

void HttpResponder::respond(int status, const HttpHeaders& headers, const QByteArray& body) {
    if (started_) return;
    started_ = finished_ = true;
    if (peerGone_ || !connection_) return;
    if (request_.hasBody() && !bodyAsked_) closeAfter_ = true;
    const bool noBody = status == 204 || status == 304 || (status >= 100 && status < 200);
    QByteArray bytes = head(status, headers, noBody ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n");
    if (!noBody && request_.method != "HEAD") bytes += body;
    connection_->send(bytes);
    connection_->answerEnded(closeAfter_ || !request_.keepAlive);
}

void HttpResponder::begin(int status, const HttpHeaders& headers) {
    if (started_) return;
    started_ = true;
    if (peerGone_ || !connection_) return;
    if (request_.hasBody() && !bodyAsked_) closeAfter_ = true;
    connection_->send(head(status, headers, "Transfer-Encoding: chunked\r\n"));
}

void HttpResponder::write(const QByteArray& piece) {
    if (!started_ || finished_ || peerGone_ || !connection_ || piece.isEmpty()) return;
    connection_->send(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
}

void HttpResponder::end() {
    if (!started_ || finished_) return;
    finished_ = true;
    if (peerGone_ || !connection_) return;
    connection_->send("0\r\n\r\n");
    connection_->answerEnded(closeAfter_ || !request_.keepAlive);
}

void HttpResponder::setOnPeerGone(std::function<void()> callback) {
    if (peerGone_) {
        if (callback) callback();
        return;
    }
    onPeerGone_ = std::move(callback);
}

void HttpResponder::peerGone() {
    if (peerGone_) return;
    peerGone_ = true;
    if (finished_) return;
    if (auto callback = std::exchange(onPeerGone_, {})) callback();
}

}  // namespace skerrow
