#include "core/ai/providers/ai_http_client.h"

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/think_filter.h"
#include "core/sync/cleartext_address.h"
#include "platform/net/net_client.h"
#include "utils/clock.h"

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

constexpr qsizetype kMaxMessageChars = 500;

}  // namespace

void checkAiAddress(const QString& baseUrl, bool sendsKey) {
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw AiProviderException(QStringLiteral("The AI service address must be an http or https address"));
    if (scheme == QLatin1String("http") && sendsKey && !isLoopbackHost(url.host()))
        throw AiProviderException(QStringLiteral("An API key is sent only over https, or over http to this computer"));
}

QUrl aiEndpoint(const QString& baseUrl, const QString& path) {
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + path);
}

std::optional<QString> aiErrorMessage(const QByteArray& body, bool* isJsonObject) {
    if (isJsonObject) *isJsonObject = false;
    try {
        const json::Value v = json::parseUtf8(body);
        if (!v.is_object()) return std::nullopt;
        if (isJsonObject) *isJsonObject = true;
        const json::Object* error = json::optObject(v.get_object(), "error");
        const json::Value* message = error ? error->if_contains("message") : nullptr;
        if (!message || !message->is_string()) return QStringLiteral("Unknown error");
        return json::toQString(message->get_string()).left(kMaxMessageChars);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString aiStatusError(int status, const QByteArray& body) {
    const std::optional<QString> message = aiErrorMessage(body);
    const QString head = QStringLiteral("Status %1").arg(status);
    return sanitizeAiError(message ? head + QStringLiteral(": ") + *message : head);
}

QString aiErrorBodyText(const QByteArray& body) { return QString::fromUtf8(body).left(kMaxMessageChars); }

AiProviderException aiStreamStatusError(int status, const QByteArray& body) {
    return AiProviderException(sanitizeAiError(QStringLiteral("Status %1: ").arg(status) + aiErrorBodyText(body)), status);
}

AiHeaders aiJsonHeaders(const AiHeaders& extra) {
    AiHeaders headers{{"Content-Type", "application/json"}};
    return headers + extra;
}

json::Object aiToolTurnBody(const QString& model, const QString& systemPrompt, json::Array messages, json::Array tools) {
    json::Array sent;
    if (!systemPrompt.isEmpty()) {
        json::Object system;
        system["role"] = "system";
        system["content"] = json::str(systemPrompt);
        sent.push_back(std::move(system));
    }
    for (json::Value& m : messages) sent.push_back(std::move(m));
    json::Object body;
    body["model"] = json::str(model);
    body["messages"] = std::move(sent);
    body["stream"] = false;
    if (!tools.empty()) body["tools"] = std::move(tools);
    return body;
}

json::Object aiParseAnswer(const QByteArray& body) {
    json::Value v;
    try {
        v = json::parseUtf8(body);
    } catch (const std::exception&) {
        throw AiProviderException(QStringLiteral("The AI service's answer is not JSON"));
    }
    if (!v.is_object()) throw AiProviderException(QStringLiteral("The AI service's answer is not a JSON object"));
    return std::move(v.get_object());
}

AiResult aiResult(const QString& content, const json::Object& answer, const AiRequest& request) {
    AiResult result;
    result.content = stripThinkingTags(content);
    result.model = aiString(answer, "model");
    if (result.model.isEmpty()) result.model = request.model.value_or(QString());
    return result;
}

QString aiString(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

qint64 aiInt(const json::Object* o, std::string_view key) {
    const json::Value* v = o ? o->if_contains(key) : nullptr;
    return v ? json::integerValue(*v).value_or(0) : 0;
}

AiHttpClient::AiHttpClient() : network_(std::make_unique<NetClient>()) {
    // A key must not follow a redirect anywhere: a 3xx is a failed call.
    network_->setRedirectPolicy(NetRedirects::manual);
}

AiHttpClient::~AiHttpClient() { dispose(); }

void AiHttpClient::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Each abort ends its call's wait now, while its reply still exists.
    const QList<QPointer<NetReply>> live = std::exchange(live_, {});
    for (const QPointer<NetReply>& reply : live)
        if (reply && reply->isRunning()) reply->abort();
    network_.release()->deleteLater();
}

QString AiHttpClient::errorText(int code) {
    switch (NetReply::NetworkError(code)) {
    case NetReply::ConnectionRefusedError: return QStringLiteral("Connection refused");
    case NetReply::RemoteHostClosedError: return QStringLiteral("The server closed the connection");
    case NetReply::HostNotFoundError: return QStringLiteral("Host not found");
    case NetReply::TimeoutError: return QStringLiteral("Connection timed out");
    case NetReply::OperationCanceledError: return QStringLiteral("Request cancelled");
    case NetReply::SslHandshakeFailedError: return QStringLiteral("Secure connection failed");
    case NetReply::TemporaryNetworkFailureError:
    case NetReply::NetworkSessionFailedError: return QStringLiteral("The network is not available");
    case NetReply::ProxyConnectionRefusedError:
    case NetReply::ProxyConnectionClosedError:
    case NetReply::ProxyNotFoundError:
    case NetReply::ProxyTimeoutError:
    case NetReply::ProxyAuthenticationRequiredError: return QStringLiteral("Proxy error");
    case NetReply::ProtocolUnknownError:
    case NetReply::ProtocolInvalidOperationError: return QStringLiteral("Unsupported protocol");
    case NetReply::ProtocolFailure: return QStringLiteral("The server's answer broke the protocol");
    default: return QStringLiteral("Network error %1").arg(code);
    }
}

NetRequest AiHttpClient::request(const QUrl& url, const AiHeaders& headers) const {
    NetRequest r(url);
    r.setRedirectPolicy(NetRedirects::manual);
    r.setTransferTimeout(0);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    return r;
}

NetReply* AiHttpClient::open(QByteArray verb, const QUrl& url, const AiHeaders& headers, const QByteArray& body) {
    if (disposed_) return nullptr;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw AiProviderException(QStringLiteral("The AI service address must be an http or https address"));
    NetReply* reply = network_->sendCustomRequest(request(url, headers), verb, body);
    live_.removeIf([](const QPointer<NetReply>& r) { return r.isNull(); });
    live_ << reply;
    return reply;
}

QCoro::Task<AiHttpResponse> AiHttpClient::send(QByteArray verb, QUrl url, AiHeaders headers, QByteArray body,
                                               qint64 limitMs, QString timeoutMessage, AiCallAbortPtr abort) {
    if (abort && abort->isAborted()) throw AiProviderException(errorText(NetReply::OperationCanceledError));
    NetReply* reply = open(verb, url, headers, body);
    if (!reply) throw AiProviderException(closedText());
    const QPointer<NetReply> guard(reply);
    struct State {
        QByteArray body;
        bool timedOut = false;
        bool tooLong = false;
        bool aborted = false;
    };
    auto state = std::make_shared<State>();
    Timer limit;
    limit.start(limitMs, [state, guard] {
        state->timedOut = true;
        if (guard) guard->abort();
    });
    // The reply as context: the connection goes with it.
    if (abort)
        QObject::connect(abort.get(), &AiCallAbort::aborted, reply, [state, guard] {
            state->aborted = true;
            if (guard) guard->abort();
        });
    // Read as it comes, so that the bound holds whatever the server sends.
    const auto readSome = [state, guard] {
        if (!guard || state->tooLong) return;
        const int status = guard->status();
        const qsizetype cap = status >= 200 && status < 300 ? kMaxAnswerBytes : kMaxErrorBodyBytes;
        state->body += guard->read(cap + 1 - state->body.size());
        if (state->body.size() > cap) {
            if (status >= 200 && status < 300) {
                state->tooLong = true;
                guard->abort();
            } else {
                state->body.truncate(cap);
                guard->abort();
            }
        }
    };
    const QMetaObject::Connection reading = QObject::connect(reply, &NetReply::readyRead, reply, readSome);
    if (!reply->isFinished()) co_await qCoro(reply, &NetReply::finished);
    limit.stop();
    if (guard) {
        QObject::disconnect(reading);
        readSome();
        guard->deleteLater();
    }
    if (state->aborted) throw AiProviderException(errorText(NetReply::OperationCanceledError));
    if (state->timedOut) throw AiProviderException(timeoutMessage, std::nullopt, true);
    if (state->tooLong) throw AiProviderException(QStringLiteral("The AI service's answer is longer than 8 MiB"));
    if (!guard || disposed_) throw AiProviderException(closedText());
    const int status = guard->status();
    if (status == 0) throw AiProviderException(errorText(int(guard->error())));
    co_return AiHttpResponse{status, std::move(state->body)};
}

}  // namespace skerrow
