#include "core/ai/openai_compatible_provider.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

namespace skerrow {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QString sanitizeAiError(const QString& text) {
    QString out = text;
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)\\S+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skKey(QStringLiteral("\\bsk-[A-Za-z0-9_\\-]{6,}"));
    static const QRegularExpression query(QStringLiteral("\\?[^\\s\"']*"));
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(skKey, QStringLiteral("sk-***"));
    out.replace(query, QStringLiteral("?***"));
    return out;
}

std::shared_ptr<OpenAiCompatibleProvider> OpenAiCompatibleProvider::create(AiProviderSettings settings) {
    const QUrl url(settings.baseUrl.trimmed());
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw AiProviderException(QStringLiteral("The AI provider address must be an http or https address"));
    if (scheme == QLatin1String("http") && !settings.apiKey.isEmpty() && !isLoopbackHost(url.host()))
        throw AiProviderException(
            QStringLiteral("An API key is sent only over https, or over http to this computer"));
    return std::shared_ptr<OpenAiCompatibleProvider>(new OpenAiCompatibleProvider(std::move(settings)));
}

OpenAiCompatibleProvider::OpenAiCompatibleProvider(AiProviderSettings settings) : settings_(std::move(settings)) {}
OpenAiCompatibleProvider::~OpenAiCompatibleProvider() = default;

QNetworkAccessManager& OpenAiCompatibleProvider::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // The key must not follow a redirect to another host.
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *network_;
}

QUrl OpenAiCompatibleProvider::address(const QString& path) const {
    QString base = settings_.baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + path);
}

QUrl OpenAiCompatibleProvider::endpoint() const { return address(QStringLiteral("/chat/completions")); }

QByteArray OpenAiCompatibleProvider::requestBody(const AiRequest& request) const {
    QJsonArray messages;
    if (!request.systemPrompt.isEmpty())
        messages.append(QJsonObject{{"role", "system"}, {"content", request.systemPrompt}});
    messages.append(QJsonObject{{"role", "user"}, {"content", request.userPrompt}});
    QJsonObject o{{"model", settings_.model}, {"messages", messages}, {"stream", false}};
    o.insert("temperature", request.temperature.value_or(settings_.temperature));
    o.insert("max_tokens", qint64(request.maxOutputTokens.value_or(int(settings_.maxTokens))));
    if (request.jsonResponse) o.insert("response_format", QJsonObject{{"type", "json_object"}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString OpenAiCompatibleProvider::answerText(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AiProviderException(QStringLiteral("The AI provider's answer is not JSON"));
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("error")).isObject()) {
        const QString message = o.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
        throw AiProviderException(sanitizeAiError(message.isEmpty() ? QStringLiteral("The AI provider reported an error") : message));
    }
    const QJsonValue content =
        o.value(QLatin1String("choices")).toArray().at(0).toObject().value(QLatin1String("message")).toObject().value(
            QLatin1String("content"));
    if (!content.isString()) throw AiProviderException(QStringLiteral("The AI provider's answer holds no text"));
    return content.toString();
}

QCoro::Task<QByteArray> OpenAiCompatibleProvider::post(QString path, QByteArray body, int timeoutMs,
                                                       QString timeoutMessage) {
    QNetworkRequest http(address(path));
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!settings_.apiKey.isEmpty()) http.setRawHeader("Authorization", "Bearer " + settings_.apiKey.toUtf8());
    http.setTransferTimeout(timeoutMs);
    const std::shared_ptr<AiChatProvider> keep = shared_from_this();
    QNetworkReply* reply = network().post(http, body);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(timeoutMs + 1000));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->read(kMaxAnswerBytes + 1);
    if (answer.size() > kMaxAnswerBytes) throw AiProviderException(QStringLiteral("The AI provider's answer is too long"));
    if (status == 0) {
        if (!timeoutMessage.isEmpty() &&
            (reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError ||
             reply->isRunning()))
            throw AiProviderException(timeoutMessage);
        throw AiProviderException(
            sanitizeAiError(QStringLiteral("The AI provider could not be reached: %1").arg(reply->errorString())));
    }
    if (status != 200) {
        QString detail;
        try {
            answerText(answer);
        } catch (const AiProviderException& e) {
            detail = e.message();
        }
        throw AiProviderException(sanitizeAiError(QStringLiteral("The AI provider answered HTTP %1%2")
                                                      .arg(status)
                                                      .arg(detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)));
    }
    co_return answer;
}

QCoro::Task<AiResult> OpenAiCompatibleProvider::complete(AiRequest request) {
    const QByteArray body =
        co_await post(QStringLiteral("/chat/completions"), requestBody(request), kTimeoutMs, QString());
    co_return AiResult{answerText(body)};
}

AiEmbedResult OpenAiCompatibleProvider::embedResult(const QByteArray& body, const QString& requestModel) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AiProviderException(QStringLiteral("The AI provider's answer is not JSON"));
    const QJsonObject o = doc.object();
    AiEmbedResult result;
    for (const QJsonValue& item : o.value(QLatin1String("data")).toArray()) {
        std::vector<double> v;
        for (const QJsonValue& x : item.toObject().value(QLatin1String("embedding")).toArray()) {
            if (!x.isDouble()) throw AiProviderException(QStringLiteral("The AI provider's vectors hold a value that is not a number"));
            v.push_back(x.toDouble());
        }
        result.vectors.push_back(std::move(v));
    }
    result.dims = result.vectors.empty() ? 0 : int(result.vectors.front().size());
    const QString model = o.value(QLatin1String("model")).toString();
    result.model = model.isEmpty() ? requestModel : model;
    return result;
}

QCoro::Task<std::optional<AiEmbedResult>> OpenAiCompatibleProvider::embed(AiEmbedRequest request) {
    if (request.model.trimmed().isEmpty()) throw AiProviderException(QStringLiteral("No embedding model specified"));
    const QJsonObject o{{"model", request.model}, {"input", QJsonArray::fromStringList(request.input)}};
    const QByteArray body = co_await post(QStringLiteral("/embeddings"), QJsonDocument(o).toJson(QJsonDocument::Compact),
                                          kEmbedTimeoutMs, QStringLiteral("Embedding request timed out"));
    co_return embedResult(body, request.model);
}

}  // namespace skerrow
