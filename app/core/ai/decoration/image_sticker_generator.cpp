#include "core/ai/decoration/image_sticker_generator.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/sticker/material_library_service.h"
#include "platform/net/net_client.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/log.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ImageStickerGenerator");

struct Answer {
    int status = 0;
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    NetReply::NetworkError error = NetReply::NoError;
};

QString safeBodySnippet(const QByteArray& body) {
    const QString text = QString::fromUtf8(body);
    return text.size() > 200 ? text.left(200) + QStringLiteral("…") : text;
}

bool isSocketError(NetReply::NetworkError e) {
    return e == NetReply::ConnectionRefusedError || e == NetReply::RemoteHostClosedError ||
           e == NetReply::HostNotFoundError || e == NetReply::NetworkSessionFailedError ||
           e == NetReply::TemporaryNetworkFailureError || e == NetReply::UnknownNetworkError;
}

}  // namespace

void ImageStickerCancelToken::cancel() {
    cancelled_ = true;
    QPointer<NetReply> reply = reply_;
    reply_.clear();
    if (reply && reply->isRunning()) reply->abort();
}

void ImageStickerCancelToken::attach(NetReply* reply) {
    if (cancelled_) {
        if (reply && reply->isRunning()) reply->abort();
        return;
    }
    reply_ = reply;
}

ImageStickerGenerator::ImageStickerGenerator(AiService& ai, MaterialLibraryService& library)
    : ai_(ai), library_(library), network_(std::make_unique<NetClient>()) {
    network_->setRedirectPolicy(NetRedirects::manual);
}

ImageStickerGenerator::~ImageStickerGenerator() = default;

std::optional<QString> ImageStickerGenerator::validate(int count, const QString& description, const AiService& ai) {
    const QString text = description.trimmed();
    if (text.isEmpty()) return QStringLiteral("prompt_empty");
    if (text.size() > kMaxDescription) return QStringLiteral("prompt_too_long");
    if (count != 4 && count != 7 && count != 10) return QStringLiteral("bad_count");
    if (!ai.isConfigured()) return QStringLiteral("no_provider");
    const AiConfig& c = ai.config();
    if (c.providerType != AiProviderType::openaiCompatible || c.baseUrl.trimmed().isEmpty() || c.apiKey.isEmpty())
        return QStringLiteral("not_cloud");
    return std::nullopt;
}

QString ImageStickerGenerator::normalizeForSingleSubject(const QString& description) {
    const QString trimmed = description.trimmed();
    QString s = trimmed;
    static const char* const firstZh[] = {"不同情绪的", "不同表情的", "不同姿态的", "不同风格的", "各种情绪的", "各种表情的", "多种情绪的"};
    static const char* const firstEn[] = {"different moods of", "different expressions of", "different poses of",
                                          "various moods of", "multiple poses of"};
    for (const char* k : firstZh) s.replace(QString::fromUtf8(k), QStringLiteral("一只"));
    for (const char* k : firstEn) s.replace(QString::fromUtf8(k), QStringLiteral("one"));
    s.replace(QStringLiteral("几只"), QStringLiteral("一只"));
    s.replace(QStringLiteral("几个"), QStringLiteral("一个"));
    s.replace(QStringLiteral("多只"), QStringLiteral("一只"));
    s.replace(QStringLiteral("多个"), QStringLiteral("一个"));
    static const char* const removed[] = {"各种", "多种", "不同", "multiple ", "various ", "several "};
    for (const char* k : removed) s.remove(QString::fromUtf8(k));
    s.replace(QStringLiteral(" different "), QStringLiteral(" "));
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    s = s.replace(space, QStringLiteral(" ")).trimmed();
    return s.isEmpty() ? trimmed : s;
}

QString ImageStickerGenerator::composePrompt(const QString& description) {
    return QStringLiteral("A single isolated sticker depicting: ") + normalizeForSingleSubject(description) +
           QStringLiteral(". Centered on a fully transparent background, one subject only, cute cartoon illustration, clean vector lines, no text, no border.");
}

QString ImageStickerGenerator::classifyHttpError(int status, const QByteArray& body) {
    const QString text = QString::fromUtf8(body).left(1024).toLower();
    if (status == 401) return QStringLiteral("invalid_key");
    if (status == 403)
        return text.contains(QLatin1String("organization")) && text.contains(QLatin1String("verif")) ? QStringLiteral("unverified")
                                                                                                      : QStringLiteral("invalid_key");
    if (status == 404) return QStringLiteral("endpoint_unsupported");
    if (status == 429) return QStringLiteral("quota");
    if (status >= 500 && status <= 599) return QStringLiteral("server_error");
    if (text.contains(QLatin1String("unknown endpoint")) || text.contains(QLatin1String("not found")) ||
        text.contains(QLatin1String("no such")))
        return QStringLiteral("endpoint_unsupported");
    return QStringLiteral("server_error");
}

QString ImageStickerGenerator::shortNameFromPrompt(const QString& description) {
    const QString t = description.trimmed();
    return t.size() > 12 ? t.left(12) : t;
}

QString ImageStickerGenerator::endpointFor(QString baseUrl) {
    if (baseUrl.endsWith(QLatin1Char('/'))) baseUrl.chop(1);
    return baseUrl + QStringLiteral("/images/generations");
}

QCoro::Task<ImageStickerResult> ImageStickerGenerator::generate(int count, QString description,
                                                                ImageStickerCancelTokenPtr cancelToken) {
    if (std::optional<QString> token = validate(count, description, ai_)) co_return ImageStickerResult{0, count, token};
    const AiConfig config = ai_.config();
    const QString url = endpointFor(config.baseUrl.trimmed());
    const QString prompt = composePrompt(description);
    // The protocol's keys in their usual order; the prompt escaped as a JSON text.
    QByteArray quoted = QJsonDocument(QJsonArray{prompt}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(1, quoted.size() - 2);
    const QByteArray body = R"({"model":"gpt-image-1","prompt":)" + quoted + R"(,"n":)" + QByteArray::number(count) +
                            R"(,"size":"1024x1024","background":"transparent","output_format":"png","quality":"low"})";
    log::info(kTag, QStringLiteral("POST ") + AiService::sanitizeError(url) + QStringLiteral(" (model=gpt-image-1, n=%1, timeout=%2s)").arg(count).arg(timeoutMs_ / 1000));
    // The description is the user's own text: its length only.
    log::info(kTag, QStringLiteral("finalPrompt: %1 characters").arg(prompt.size()));
    QElapsedTimer elapsed;
    elapsed.start();

    NetRequest request{QUrl(url)};
    request.setContentType("application/json");
    request.setRawHeader("Authorization", "Bearer " + config.apiKey.toUtf8());
    NetReply* reply = network_->post(request, body);
    if (cancelToken) cancelToken->attach(reply);
    auto answer = std::make_shared<Answer>();
    Completion<void> done;
    QObject::connect(reply, &NetReply::readyRead, reply, [reply, answer] {
        if (answer->tooLarge) return;
        answer->body += reply->readAll();
        if (answer->body.size() > kMaxAnswerBytes) {
            answer->tooLarge = true;
            answer->body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &NetReply::finished, reply, [reply, answer, done]() mutable {
        if (!answer->tooLarge) answer->body += reply->readAll();
        answer->status = reply->status();
        answer->error = reply->error();
        done.complete();
    });
    auto timer = std::make_shared<Timer>();
    timer->start(timeoutMs_, [reply = QPointer<NetReply>(reply), answer] {
        answer->timedOut = true;
        if (reply && reply->isRunning()) reply->abort();
    });
    co_await done;
    timer->stop();
    if (cancelToken) cancelToken->detach();
    reply->deleteLater();
    const qint64 seconds = elapsed.elapsed() / 1000;
    const bool cancelled = cancelToken && cancelToken->isCancelled();

    if (answer->tooLarge) {
        log::info(kTag, QStringLiteral("answer over %1 bytes, dropped").arg(kMaxAnswerBytes));
        co_return ImageStickerResult{0, count, QStringLiteral("invalid_response")};
    }
    const QString errorString = reply->errorString();
    // No head, or a 200 cut short (time-out, cancel): the request failed.
    if (answer->status == 0 || (answer->status == 200 && answer->error != NetReply::NoError)) {
        if (answer->timedOut) {
            log::info(kTag, QStringLiteral("TimeoutException after %1s: no answer within %2 s").arg(seconds).arg(timeoutMs_ / 1000));
            co_return ImageStickerResult{0, count, QStringLiteral("network")};
        }
        if (cancelled) co_return ImageStickerResult{0, count, QStringLiteral("cancelled")};
        if (isSocketError(answer->error)) {
            log::info(kTag, QStringLiteral("SocketException after %1s: msg=\"%2\" osError=%3 address=%4")
                                .arg(seconds)
                                .arg(AiService::sanitizeError(errorString))
                                .arg(int(answer->error))
                                .arg(QUrl(url).host()));
            co_return ImageStickerResult{0, count, QStringLiteral("network")};
        }
        log::info(kTag, QStringLiteral("NetworkError after %1s: ").arg(seconds) + AiService::sanitizeError(errorString));
        co_return ImageStickerResult{0, count, QStringLiteral("network")};
    }
    log::info(kTag, QStringLiteral("HTTP %1 in %2s").arg(answer->status).arg(seconds));
    if (cancelled) co_return ImageStickerResult{0, count, QStringLiteral("cancelled")};
    if (answer->status != 200) {
        const QString token = classifyHttpError(answer->status, answer->body);
        log::info(kTag, QStringLiteral("HTTP %1 → %2; body=").arg(answer->status).arg(token) +
                            AiService::sanitizeError(safeBodySnippet(answer->body)));
        co_return ImageStickerResult{0, count, token};
    }
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(answer->body, &parseError);
    answer->body.clear();
    const QJsonArray data = doc.object().value(QLatin1String("data")).toArray();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || data.isEmpty())
        co_return ImageStickerResult{0, count, QStringLiteral("invalid_response")};
    doc = QJsonDocument();
    const QString shortName = shortNameFromPrompt(description);
    auto starting = library_.init();
    co_await std::move(starting);
    int success = 0;
    for (int i = 0; i < data.size(); ++i) {
        if (cancelToken && cancelToken->isCancelled()) break;
        if (!data[i].isObject()) continue;
        const QJsonValue b64 = data[i].toObject().value(QLatin1String("b64_json"));
        if (!b64.isString() || b64.toString().isEmpty()) continue;
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(b64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) continue;
        auto adding = library_.addPng(decoded.decoded, QStringLiteral("AI: ") + shortName + QStringLiteral(" %1").arg(i + 1));
        const AddPngResult added = co_await std::move(adding);
        if (added.second)
            ++success;
        else if (added.first)
            log::info(kTag, QStringLiteral("addPng rejected entry %1: ").arg(i) + *added.first);
    }
    const bool cancelledNow = cancelToken && cancelToken->isCancelled();
    co_return ImageStickerResult{success, count, cancelledNow ? std::optional<QString>(QStringLiteral("cancelled")) : std::nullopt};
}

QString mapImageStickerErrorToText(const std::optional<QString>& token) {
    const QString t = token.value_or(QStringLiteral("server_error"));
    if (t == QLatin1String("prompt_empty")) return localized(QStringLiteral("Enter a description first"), QStringLiteral("请先输入描述"));
    if (t == QLatin1String("prompt_too_long"))
        return localized(QStringLiteral("Description is too long (max 2000 characters)"), QStringLiteral("描述过长（最多 2000 字符）"));
    if (t == QLatin1String("bad_count")) return localized(QStringLiteral("Choose 4, 7 or 10 stickers"), QStringLiteral("请选择 4、7 或 10 张"));
    if (t == QLatin1String("no_provider")) return localized(QStringLiteral("Configure AI in Settings first"), QStringLiteral("请先在「设置」里配置 AI"));
    if (t == QLatin1String("not_cloud"))
        return localized(QStringLiteral("Needs an OpenAI-compatible cloud service with API key"), QStringLiteral("需要 OpenAI 兼容的云端服务 + API 密钥"));
    if (t == QLatin1String("invalid_key"))
        return localized(QStringLiteral("API key is invalid or unauthorized for image generation"), QStringLiteral("API 密钥无效，或没有图像生成权限"));
    if (t == QLatin1String("unverified"))
        return localized(QStringLiteral("Your OpenAI organization is not verified for image generation"), QStringLiteral("OpenAI 账户未通过组织验证，无法生成图像"));
    if (t == QLatin1String("endpoint_unsupported"))
        return localized(QStringLiteral("This AI service does not support image generation"), QStringLiteral("当前 AI 服务不支持图像生成"));
    if (t == QLatin1String("quota")) return localized(QStringLiteral("Quota exhausted — check your API usage"), QStringLiteral("配额已用尽 — 请查看 API 用量"));
    if (t == QLatin1String("network")) return localized(QStringLiteral("Network error — check your connection"), QStringLiteral("网络错误 — 请检查连接"));
    if (t == QLatin1String("cancelled")) return localized(QStringLiteral("Cancelled"), QStringLiteral("已取消"));
    return localized(QStringLiteral("AI server is temporarily unavailable"), QStringLiteral("AI 服务器暂时不可用"));
}

}  // namespace skerrow
