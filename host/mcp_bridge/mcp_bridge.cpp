#include "mcp_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

namespace skerrow {

namespace {

void logLine(const QString& text) {
    std::fprintf(stderr, "[skerrow-mcp] %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

std::optional<QUrl> McpBridge::checkedUrl(const QString& text, QString* reason) {
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() || url.scheme() != QLatin1String("http")) {
        *reason = QStringLiteral("the address must be plain http");
    } else if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1")) {
        *reason = QStringLiteral("the address must be 127.0.0.1, localhost or [::1]");
    } else if (!url.userInfo().isEmpty()) {
        *reason = QStringLiteral("the address must not carry a user name");
    } else {
        return url;
    }
    return std::nullopt;
}

McpBridge::McpBridge(QUrl endpoint, QString token, std::function<void(const QByteArray&)> write, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), token_(std::move(token)), write_(std::move(write)) {
    network_.setProxy(QNetworkProxy::NoProxy);
}

void McpBridge::take(const QByteArray& line) {
    const QByteArray message = line.trimmed();
    if (message.isEmpty()) return;
    waiting_.push_back(message);
    next();
}

void McpBridge::close() {
    closed_ = true;
    if (!busy_ && waiting_.empty()) emit finished();
}

void McpBridge::answerFailure(const QByteArray& message, const QString& why) {
    logLine(why);
    const QJsonObject request = QJsonDocument::fromJson(message).object();
    // A notification gets no answer, a failed one neither.
    if (!request.contains(QLatin1String("id"))) return;
    const QJsonObject error{{"code", -32603}, {"message", why}};
    const QJsonObject answer{{"jsonrpc", "2.0"}, {"id", request.value(QLatin1String("id"))}, {"error", error}};
    write_(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void McpBridge::next() {
    if (busy_ || waiting_.empty()) return;
    busy_ = true;
    const QByteArray message = waiting_.front();
    waiting_.pop_front();
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json, text/event-stream");
    request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
    // Long tools (an AI chat, a board generation) answer when they are done.
    request.setTransferTimeout(0);
    QNetworkReply* reply = network_.post(request, message);
    connect(reply, &QNetworkReply::finished, this, [this, reply, message] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        if (status == 200 && !body.trimmed().isEmpty()) {
            // One message per line: the answer written without line breaks.
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            write_(doc.isNull() ? body.simplified() : doc.toJson(QJsonDocument::Compact));
        } else if (status == 202 || status == 204) {
            // A notification: nothing to write.
        } else if (status == 0) {
            answerFailure(message, QStringLiteral("Skerrow Notes is not reachable at %1 (%2): is the Agent API on?")
                                       .arg(endpoint_.toString(), reply->errorString()));
        } else {
            QString why = QStringLiteral("HTTP %1").arg(status);
            const QString error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toString();
            if (!error.isEmpty()) why += QStringLiteral(": ") + error;
            answerFailure(message, why);
        }
        busy_ = false;
        if (!waiting_.empty())
            next();
        else if (closed_)
            emit finished();
    });
}

}  // namespace skerrow
