#pragma once

// The HTTP client one AI provider owns: every call bounded (time on the clock facility, bytes
// read), no redirects followed, error texts made from the error code and status alone (the
// network layer's own texts carry the whole URL). dispose() aborts every reply still running,
// so no call outlives its client.

#include "core/ai/providers/ai_config.h"
#include "core/ai/providers/ai_provider.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NetClient;
class NetReply;
class NetRequest;

struct AiHttpResponse {
    int status = 0;
    QByteArray body;
};

using AiHeaders = QList<std::pair<QByteArray, QByteArray>>;

class AiHttpClient {
public:
    static constexpr qsizetype kMaxAnswerBytes = qsizetype(8) << 20;
    static constexpr qsizetype kMaxErrorBodyBytes = qsizetype(64) << 10;

    AiHttpClient();
    ~AiHttpClient();
    AiHttpClient(const AiHttpClient&) = delete;
    AiHttpClient& operator=(const AiHttpClient&) = delete;

    // Sends one request and reads its whole answer within limitMs. A time-out fails with
    // timeoutMessage and the time-out flag; an answer over kMaxAnswerBytes fails; a status
    // other than 2xx comes back with at most kMaxErrorBodyBytes of its body. abort ends this
    // request alone: its connection closed, "Request cancelled".
    QCoro::Task<AiHttpResponse> send(QByteArray verb, QUrl url, AiHeaders headers, QByteArray body, qint64 limitMs,
                                     QString timeoutMessage, AiCallAbortPtr abort = {});
    // A reply for a streamed answer; nullptr once disposed. The caller reads it and deletes it.
    NetReply* open(QByteArray verb, const QUrl& url, const AiHeaders& headers, const QByteArray& body);

    void dispose();
    bool isDisposed() const { return disposed_; }

    // "Connection refused", "Host not found", ...: the code's words, never the URL.
    static QString errorText(int networkError);
    static QString closedText() { return QStringLiteral("The AI provider was closed"); }

private:
    NetRequest request(const QUrl& url, const AiHeaders& headers) const;

    std::unique_ptr<NetClient> network_;
    QList<QPointer<NetReply>> live_;
    bool disposed_ = false;
};

// The address must be http or https with a host; a key never travels over plain http to
// another computer. AiProviderException otherwise.
void checkAiAddress(const QString& baseUrl, bool sendsKey);

// Base URL joined with an endpoint path (one slash between them).
QUrl aiEndpoint(const QString& baseUrl, const QString& path);

// A JSON request's headers, then the protocol's own (its key, its version).
AiHeaders aiJsonHeaders(const AiHeaders& extra = {});
// A tool-calling turn's body: model, messages (the system prompt first when given), no stream,
// the tools when there are any.
json::Object aiToolTurnBody(const QString& model, const QString& systemPrompt, json::Array messages, json::Array tools);

// An error body's "error"."message" ("Unknown error" when missing), cut to 500 characters;
// nothing when the body is not such JSON.
std::optional<QString> aiErrorMessage(const QByteArray& body, bool* isJsonObject = nullptr);
// "Status <code>: <message>" (or "Status <code>" when the body is not JSON), masked.
QString aiStatusError(int status, const QByteArray& body);
// A streamed call's failure for its status: "Status <code>: <the body's first 500 characters>", masked.
AiProviderException aiStreamStatusError(int status, const QByteArray& body);
// A whole answer as a JSON object; AiProviderException otherwise.
json::Object aiParseAnswer(const QByteArray& body);
// A whole answer's result: the content without its thinking, the answer's model (else the request's).
AiResult aiResult(const QString& content, const json::Object& answer, const AiRequest& request);
// A member's text or number; empty or 0 when missing or of another type.
QString aiString(const json::Object& o, std::string_view key);
qint64 aiInt(const json::Object* o, std::string_view key);
// A body cut to 500 characters for an error text.
QString aiErrorBodyText(const QByteArray& body);

}  // namespace skerrow
