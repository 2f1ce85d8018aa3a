#include "core/sync/http_exchange.h"

#include "platform/net/net_client.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QIODevice>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

constexpr qint64 kDownloadBuffer = 1024 * 1024;

// The network library files some HTTP statuses (400) under its protocol codes: those answers
// are reported by their status. A protocol failure is a broken answer, whatever status came first.
bool isTransportError(NetReply::NetworkError e) {
    const int code = int(e);
    return (code >= 1 && code < 200) || e == NetReply::UnknownNetworkError || e == NetReply::ProtocolFailure;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

bool HttpConnection::close() {
    closed = true;
    if (inFlight.isEmpty()) return false;
    const QSet<NetReply*> waiting = std::exchange(inFlight, {});
    for (NetReply* reply : waiting) reply->abort();
    return true;
}

QByteArray HttpAnswer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool HttpAnswer::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QCoro::Task<HttpAnswer> exchange(NetReply* reply, std::shared_ptr<HttpConnection> connection,
                                 HttpExchangeOptions options) {
    QIODevice* const sink = options.sink;
    const qint64 maxInMemory = options.maxInMemoryBytes;
    const int timeoutMs = options.headTimeoutMs;
    const auto fail = [&options](const QString& how) { return QStringLiteral("%1 => %2").arg(options.label, how); };
    if (sink) reply->setReadBufferSize(kDownloadBuffer);

    struct Watch {
        QByteArray refused;  // the certificate shown when the system refused it
        bool timedOut = false;
        bool tooLarge = false;
        bool sinkFailed = false;
        bool headArrived = false;
        bool tooLargeForSink = false;
        qint64 sunk = 0;
        QByteArray body;
    };
    auto watch = std::make_shared<Watch>();
    auto headTimer = std::make_shared<Timer>();
    auto onTimeout = [reply = QPointer<NetReply>(reply), watch] {
        watch->timedOut = true;
        if (reply) reply->abort();
    };
    headTimer->start(timeoutMs, onTimeout);
    QObject::connect(reply, &NetReply::metaDataChanged, reply, [watch, headTimer, onTimeout, timeoutMs] {
        watch->headArrived = true;
        headTimer->start(timeoutMs, onTimeout);  // now the wait for the body's bytes
    });
    QObject::connect(reply, &NetReply::uploadProgress, reply,
                     [watch, headTimer, onTimeout, timeoutMs](qint64, qint64) {
                         if (!watch->headArrived) headTimer->start(timeoutMs, onTimeout);
                     });
    const qint64 maxSink = options.maxSinkBytes;
    QObject::connect(reply, &NetReply::readyRead, reply,
                     [reply, watch, sink, maxInMemory, maxSink, headTimer, onTimeout, timeoutMs] {
        // Each read restarts the wait: a body that stops coming ends in time.
        headTimer->start(timeoutMs, onTimeout);
        const int status = reply->status();
        const QByteArray chunk = reply->readAll();
        if (sink && status == 200) {
            watch->sunk += chunk.size();
            if (maxSink >= 0 && watch->sunk > maxSink) {
                watch->tooLargeForSink = true;
                reply->abort();
                return;
            }
            if (sink->write(chunk) != chunk.size()) {
                watch->sinkFailed = true;
                reply->abort();
            }
            return;
        }
        const qint64 cap = !sink && isSuccess(status) ? maxInMemory : kErrorBodyBytes;
        if (watch->body.size() + chunk.size() > cap) {
            if (cap == kErrorBodyBytes) {
                watch->body += chunk.left(std::max<qint64>(0, cap - watch->body.size()));
                return;
            }
            watch->tooLarge = true;
            reply->abort();
            return;
        }
        watch->body += chunk;
    });
    if (options.checkPinned) {
        QObject::connect(reply, &NetReply::sslErrors, reply,
                         [reply, watch, pinned = options.pinnedSha256] {
                             const QByteArray shown = reply->peerCertificateSha256();
                             if (!pinned.isEmpty() && shown == pinned) {
                                 reply->ignoreSslErrors();
                                 return;
                             }
                             watch->refused = shown;
                         });
    }
    connection->inFlight.insert(reply);
    // The core library's signal wait: QCoro's network library would load before the first paint.
    if (!reply->isFinished()) co_await qCoro(reply, &NetReply::finished);
    headTimer->stop();
    // Closed meanwhile: nothing of the client may be touched any more.
    if (connection->closed) throw StateError(options.closedText);
    connection->inFlight.remove(reply);
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();

    if (!watch->refused.isEmpty() && options.untrusted) options.untrusted(watch->refused);
    if (watch->timedOut && !watch->headArrived)
        throw IoError(ErrorCode::timeout, fail(QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000)));
    if (watch->timedOut)
        throw IoError(ErrorCode::timeout, fail(QStringLiteral("the answer stalled: no bytes within %1 s").arg(timeoutMs / 1000)));
    if (watch->tooLargeForSink)
        throw IoError(fail(QStringLiteral("the answer is larger than the %1 bytes expected; cut").arg(maxSink)));
    const QString tooLarge = QStringLiteral("the answer is larger than %1 MB").arg(maxInMemory >> 20);
    if (watch->tooLarge) throw IoError(fail(tooLarge));
    if (watch->sinkFailed) throw IoError(fail(QStringLiteral("the downloaded bytes could not be written")));
    HttpAnswer answer;
    answer.status = reply->status();
    const NetReply::NetworkError error = reply->error();
    if (answer.status == 0 || isTransportError(error)) {
        if (error == NetReply::SslHandshakeFailedError)
            throw IoError(ErrorCode::unavailable, fail(QStringLiteral("SSL certificate error")));
        // A name that does not resolve is the address's fault, not the network's.
        if (error == NetReply::HostNotFoundError) throw IoError(fail(QStringLiteral("Failed host lookup")));
        const char* name = QMetaEnum::fromType<NetReply::NetworkError>().valueToKey(int(error));
        throw IoError(ErrorCode::unavailable,
                      fail(QStringLiteral("network error (%1)").arg(QLatin1String(name ? name : "unknown"))));
    }
    // What is left after the last readyRead.
    const QByteArray rest = reply->readAll();
    if (sink && answer.status == 200) {
        if (maxSink >= 0 && watch->sunk + rest.size() > maxSink)
            throw IoError(fail(QStringLiteral("the answer is larger than the %1 bytes expected; cut").arg(maxSink)));
        if (sink->write(rest) != rest.size())
            throw IoError(fail(QStringLiteral("the downloaded bytes could not be written")));
    } else if (!sink && isSuccess(answer.status)) {
        if (watch->body.size() + rest.size() > maxInMemory) throw IoError(fail(tooLarge));
        watch->body += rest;
    } else {
        watch->body += rest.left(std::max<qint64>(0, kErrorBodyBytes - watch->body.size()));
    }
    answer.body = std::move(watch->body);
    for (const auto& pair : reply->rawHeaderPairs()) answer.headers.append({pair.first, pair.second});
    co_return answer;
}

QString decodedBody(const QByteArray& body, const QByteArray& contentType) {
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto match = charsetRe.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

}  // namespace skerrow
