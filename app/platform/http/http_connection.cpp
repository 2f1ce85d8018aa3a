#include "platform/http/http_connection.h"

#include "platform/http/http_server.h"
#include "platform/net/tcp_listener.h"

#include <QMetaObject>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace skerrow {

namespace bhttp = boost::beast::http;

struct HttpParserState {
    bhttp::request_parser<bhttp::string_body> parser;
};

namespace {

// The socket reads no further than this ahead of the parser: an unread body stays with the peer.
constexpr qint64 kReadAhead = 64 * 1024;

QByteArray toBytes(boost::beast::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace

HttpServerConnection::HttpServerConnection(HttpServer* server, TcpPeer* socket, bool encrypted)
    : QObject(server), server_(server), socket_(socket), encrypted_(encrypted) {
    ++server_->connections_;
    socket->setParent(this);
    socket->setReadBufferSize(kReadAhead);
    resetParser();
    connect(socket, &TcpPeer::readyRead, this, &HttpServerConnection::pull);
    connect(socket, &TcpPeer::disconnected, this, &HttpServerConnection::onDisconnected);
    headerTimer_.start(server_->limits().headerTimeoutMs, [this] { drop(); });
    pull();
}

HttpServerConnection::~HttpServerConnection() {
    --server_->connections_;
    gone_ = true;
    if (body_) std::exchange(body_, std::nullopt)->fail(std::make_exception_ptr(HttpPeerGone()));
    if (auto current = std::exchange(current_, {})) current->peerGone();
}

void HttpServerConnection::resetParser() {
    parser_ = std::make_unique<HttpParserState>();
    parser_->parser.header_limit(std::uint32_t(server_->limits().headerBytes));
    parser_->parser.eager(false);
    // The reader sets the body's limit; until then a declared length is the handler's to judge.
    parser_->parser.body_limit(boost::none);
}

void HttpServerConnection::drop() {
    if (gone_) return;
    headerTimer_.stop();
    idleTimer_.stop();
    if (socket_) socket_->abort();
    onDisconnected();
}

void HttpServerConnection::onDisconnected() {
    if (gone_) return;
    gone_ = true;
    phase_ = Phase::closing;
    headerTimer_.stop();
    idleTimer_.stop();
    if (body_) std::exchange(body_, std::nullopt)->fail(std::make_exception_ptr(HttpPeerGone()));
    if (auto current = std::exchange(current_, {})) current->peerGone();
    deleteLater();
}

void HttpServerConnection::pull() {
    if (gone_ || !socket_) return;
    if (phase_ == Phase::handling || phase_ == Phase::closing) return;  // the rest waits in the socket
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty() && buffer_.isEmpty()) return;
    buffer_ += bytes;
    if (phase_ == Phase::idle) {
        idleTimer_.stop();
        phase_ = Phase::header;
        headerTimer_.start(server_->limits().headerTimeoutMs, [this] { drop(); });
    }
    if (phase_ == Phase::header)
        parseHeader();
    else if (phase_ == Phase::body)
        parseBody();
}

void HttpServerConnection::answerAndClose(int status, const QByteArray& error) {
    phase_ = Phase::closing;
    headerTimer_.stop();
    const QByteArray body = "{\"error\":\"" + error + "\"}";
    send("HTTP/1.1 " + QByteArray::number(status) + ' ' +
         toBytes(bhttp::obsolete_reason(bhttp::int_to_status(unsigned(status)))) +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body);
    if (socket_) socket_->disconnectFromHost();
}

void HttpServerConnection::parseHeader() {
    boost::system::error_code ec;
    const std::size_t used =
        parser_->parser.put(boost::asio::const_buffer(buffer_.constData(), std::size_t(buffer_.size())), ec);
    buffer_.remove(0, qsizetype(used));
    if (ec == bhttp::error::need_more) {
        // A header past the cap is refused by the parser itself; this catches one sent without
        // any line break to measure.
        if (buffer_.size() > server_->limits().headerBytes) answerAndClose(431, "Request Header Fields Too Large");
        return;
    }
    if (ec == bhttp::error::header_limit) return answerAndClose(431, "Request Header Fields Too Large");
    if (ec) return answerAndClose(400, "Bad Request");
    if (!parser_->parser.is_header_done()) return;
    startRequest();
}

void HttpServerConnection::startRequest() {
    headerTimer_.stop();
    const auto& message = parser_->parser.get();
    HttpRequest request;
    request.method = toBytes(message.method_string());
    request.target = toBytes(message.target());
    const qsizetype mark = request.target.indexOf('?');
    request.path = mark < 0 ? request.target : request.target.left(mark);
    request.query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    for (const auto& field : message) request.headers.append({toBytes(field.name_string()), toBytes(field.value())});
    if (const auto length = parser_->parser.content_length()) request.contentLength = quint64(*length);
    request.chunked = parser_->parser.chunked();
    request.keepAlive = parser_->parser.keep_alive();
    if (socket_) {
        request.peer = socket_->peerAddress();
        request.localAddress = socket_->localAddress();
        request.localPort = socket_->localPort();
    }
    request.encrypted = encrypted_;
    phase_ = Phase::handling;
    current_ = std::make_shared<HttpResponder>(this, std::move(request));
    const std::shared_ptr<HttpResponder> responder = current_;
    server_->handler_(responder);
}

Completion<QByteArray> HttpServerConnection::startBody(qint64 limit) {
    Completion<QByteArray> done;
    body_ = done;
    bodyLimit_ = limit;
    parser_->parser.body_limit(std::uint64_t(limit));
    parser_->parser.eager(true);
    phase_ = Phase::body;
    // What came with the header is parsed now, the rest as it arrives.
    QMetaObject::invokeMethod(this, &HttpServerConnection::pull, Qt::QueuedConnection);
    return done;
}

void HttpServerConnection::parseBody() {
    if (!body_) return;
    boost::system::error_code ec;
    const std::size_t used =
        parser_->parser.put(boost::asio::const_buffer(buffer_.constData(), std::size_t(buffer_.size())), ec);
    buffer_.remove(0, qsizetype(used));
    if (ec == bhttp::error::need_more) ec = {};
    if (!ec && !parser_->parser.is_done()) return;
    phase_ = Phase::handling;
    Completion<QByteArray> done = *std::exchange(body_, std::nullopt);
    if (ec == bhttp::error::body_limit) return done.fail(std::make_exception_ptr(HttpBodyTooLarge(bodyLimit_)));
    if (ec) return done.fail(std::make_exception_ptr(FormatError(QStringLiteral("Malformed request body"))));
    std::string& body = parser_->parser.get().body();
    server_->bodyBytesRead_ += qint64(body.size());
    done.complete(QByteArray(body.data(), qsizetype(body.size())));
}

void HttpServerConnection::send(const QByteArray& bytes) {
    if (gone_ || !socket_) return;
    socket_->write(bytes);
}

void HttpServerConnection::answerEnded(bool closeAfter) {
    current_.reset();
    if (gone_ || !socket_) return;
    if (closeAfter || !parser_->parser.is_done()) {
        // An unread or half-read body leaves no place where the next request would start.
        phase_ = Phase::closing;
        socket_->disconnectFromHost();
        return;
    }
    resetParser();
    phase_ = Phase::idle;
    idleTimer_.start(server_->limits().idleTimeoutMs, [this] {
        if (socket_) socket_->disconnectFromHost();
    });
    // A pipelined request may already wait in the buffer or the socket.
    QMetaObject::invokeMethod(this, &HttpServerConnection::pull, Qt::QueuedConnection);
}

}  // namespace skerrow
