#include "core/ai/providers/openai_compatible_provider.h"

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/ai_stream_call.h"
#include "core/ai/providers/stream_line_reader.h"
#include "core/ai/providers/think_filter.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("ai");

const json::Object* firstChoiceMessage(const json::Object& answer) {
    const json::Array* choices = json::optArray(answer, "choices");
    if (!choices || choices->empty() || !choices->front().is_object()) return nullptr;
    return json::optObject(choices->front().get_object(), "message");
}

}  // namespace

void OpenAiStreamDecoder::line(const QString& line, QString& out) {
    const std::optional<QStringView> data = sseData(line);
    if (!data) return;
    const QStringView payload = data->trimmed();
    if (payload == QLatin1String("[DONE]")) {
        done_ = true;
        sawEnd_ = true;
        return;
    }
    if (payload.isEmpty()) return;
    try {
        const json::Value v = json::parse(payload.toString());
        const json::Array* choices = v.is_object() ? json::optArray(v.get_object(), "choices") : nullptr;
        if (!choices || choices->empty() || !choices->front().is_object()) return;
        if (!aiString(choices->front().get_object(), "finish_reason").isEmpty()) sawEnd_ = true;
        const json::Object* delta = json::optObject(choices->front().get_object(), "delta");
        const QString content = delta ? aiString(*delta, "content") : QString();
        if (!content.isEmpty()) out += filter_.feed(content);
    } catch (const std::exception&) {
        // A line that does not decode is skipped.
    }
}

QString OpenAiStreamDecoder::finish() {
    QString out = AiLineStreamDecoder::finish();
    if (!sawEnd_) failure_ = AiProviderException(QStringLiteral("The answer was cut off before its end"));
    return out;
}

std::shared_ptr<OpenAiCompatibleProvider> OpenAiCompatibleProvider::create(AiProviderSettings settings) {
    checkAiAddress(settings.baseUrl, !settings.apiKey.isEmpty());
    return std::shared_ptr<OpenAiCompatibleProvider>(new OpenAiCompatibleProvider(std::move(settings)));
}

OpenAiCompatibleProvider::~OpenAiCompatibleProvider() = default;

bool OpenAiCompatibleProvider::modelSupportsVision(const QString& model) {
    static const char* const kFragments[] = {"vision",   "-vl",     "llava",   "bakllava",    "moondream",   "minicpm-v",
                                             "minicpm_v", "qwen-vl", "qwen_vl", "internvl",    "cogvlm",      "deepseek-vl",
                                             "gpt-4o",   "gpt-4-turbo", "gpt-4-vision", "claude-3", "gemini"};
    const QString lower = model.toLower();
    for (const char* f : kFragments)
        if (lower.contains(QLatin1String(f))) return true;
    return false;
}

AiHeaders OpenAiCompatibleProvider::headers() const {
    return aiJsonHeaders({{"Authorization", "Bearer " + settings_.apiKey.toUtf8()}});
}

QByteArray OpenAiCompatibleProvider::chatBody(const AiRequest& request, bool stream) const {
    const QString model = request.model.value_or(settings_.model);
    json::Array messages;
    const auto message = [](const QString& role, json::Value content) {
        json::Object m;
        m["role"] = json::str(role);
        m["content"] = std::move(content);
        return m;
    };
    if (!request.systemPrompt.isEmpty()) messages.push_back(message(QStringLiteral("system"), json::str(request.systemPrompt)));
    for (const AiMessage& m : request.history) messages.push_back(message(m.role, json::str(m.content)));
    if (!request.images.isEmpty() && (settings_.forceVision || modelSupportsVision(model))) {
        json::Array parts;
        json::Object text;
        text["type"] = "text";
        text["text"] = json::str(request.userPrompt);
        parts.push_back(std::move(text));
        for (const QString& image : request.images) {
            json::Object url;
            url["url"] = json::str(image);
            json::Object part;
            part["type"] = "image_url";
            part["image_url"] = std::move(url);
            parts.push_back(std::move(part));
        }
        messages.push_back(message(QStringLiteral("user"), std::move(parts)));
    } else {
        messages.push_back(message(QStringLiteral("user"), json::str(request.userPrompt)));
    }
    json::Object body;
    body["model"] = json::str(model);
    body["messages"] = std::move(messages);
    body["stream"] = stream;
    if (request.temperature) body["temperature"] = *request.temperature;
    if (request.maxOutputTokens) body["max_tokens"] = std::int64_t(*request.maxOutputTokens);
    if (request.jsonResponse) {
        json::Object format;
        format["type"] = "json_object";
        body["response_format"] = std::move(format);
    }
    return json::writeUtf8(body);
}

QCoro::Task<AiHttpResponse> OpenAiCompatibleProvider::post(QString path, QByteArray body, qint64 limitMs,
                                                           QString timeoutMessage, AiCallAbortPtr abort) {
    // Alive for the call even when the service replaces it meanwhile.
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    AiHttpResponse response = co_await client_.send("POST", aiEndpoint(settings_.baseUrl, path), headers(),
                                                    std::move(body), limitMs, std::move(timeoutMessage), std::move(abort));
    if (response.status != 200) throw AiProviderException(aiStatusError(response.status, response.body), response.status);
    co_return response;
}

QCoro::Task<AiResult> OpenAiCompatibleProvider::complete(AiRequest request) {
    const AiHttpResponse response = co_await post(QStringLiteral("/chat/completions"), chatBody(request, false),
                                                  kCallLimitMs, QStringLiteral("Request timed out"));
    const json::Object answer = aiParseAnswer(response.body);
    const json::Object* message = firstChoiceMessage(answer);
    AiResult result = aiResult(message ? aiString(*message, "content") : QString(), answer, request);
    const json::Object* usage = json::optObject(answer, "usage");
    result.inputTokens = aiInt(usage, "prompt_tokens");
    result.outputTokens = aiInt(usage, "completion_tokens");
    co_return result;
}

void OpenAiCompatibleProvider::completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    AiStreamOptions options;
    options.headLimitMs = kHeadLimitMs;
    openAiStream(shared_from_this(), client_, endpoint(), headers(), chatBody(request, true), std::move(out), std::make_unique<OpenAiStreamDecoder>(),
                 std::move(options));
}

QCoro::Task<json::Object> OpenAiCompatibleProvider::completeWithTools(json::Array messages, QString systemPrompt,
                                                                      json::Array tools, AiCallAbortPtr abort) {
    const std::size_t toolCount = tools.size();
    const json::Object body = aiToolTurnBody(settings_.model, systemPrompt, std::move(messages), std::move(tools));
    log::info(kLog, QStringLiteral("[OpenAiCompatible] completeWithTools: %1 tools").arg(toolCount));
    const AiHttpResponse response = co_await post(QStringLiteral("/chat/completions"), json::writeUtf8(body),
                                                  kCallLimitMs, QStringLiteral("Tool call timed out"), std::move(abort));
    json::Object answer = aiParseAnswer(response.body);
    if (json::Array* choices = answer.if_contains("choices") ? answer["choices"].if_array() : nullptr;
        choices && !choices->empty() && choices->front().is_object()) {
        json::Object& first = choices->front().get_object();
        if (json::Value* message = first.if_contains("message"); message && message->is_object()) {
            json::Object& m = message->get_object();
            if (json::Value* content = m.if_contains("content"); content && content->is_string())
                *content = json::str(stripThinkingTags(json::toQString(content->get_string())));
        }
    }
    co_return answer;
}

QCoro::Task<std::optional<AiEmbedResult>> OpenAiCompatibleProvider::embed(AiEmbedRequest request) {
    if (request.model.isEmpty()) throw AiProviderException(QStringLiteral("No embedding model specified"));
    json::Object body;
    body["model"] = json::str(request.model);
    body["input"] = json::strArray(request.input);
    const AiHttpResponse response = co_await post(QStringLiteral("/embeddings"), json::writeUtf8(body), kCallLimitMs,
                                                  QStringLiteral("Embedding request timed out"));
    const json::Object answer = aiParseAnswer(response.body);
    // Each vector goes to the place its "index" names when the answer gives one.
    std::vector<std::pair<std::int64_t, std::vector<double>>> rows;
    bool indexed = true;
    if (const json::Array* data = json::optArray(answer, "data")) {
        for (const json::Value& item : *data) {
            std::vector<double> v;
            std::optional<std::int64_t> index;
            if (item.is_object()) {
                if (const json::Array* e = json::optArray(item.get_object(), "embedding"))
                    for (const json::Value& x : *e) {
                        const std::optional<double> n = json::numberValue(x);
                        if (!n) throw AiProviderException(QStringLiteral("The AI service's vectors hold a value that is not a number"));
                        v.push_back(*n);
                    }
                if (const json::Value* i = item.get_object().if_contains("index")) index = json::integerValue(*i);
            }
            if (!index) indexed = false;
            rows.emplace_back(index.value_or(0), std::move(v));
        }
    }
    if (indexed) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first != std::int64_t(i))
                throw AiProviderException(QStringLiteral("The AI service's vectors carry indexes that do not match the texts"));
    }
    AiEmbedResult result;
    for (auto& row : rows) result.vectors.push_back(std::move(row.second));
    result.dims = result.vectors.empty() ? 0 : int(result.vectors.front().size());
    result.model = aiString(answer, "model");
    if (result.model.isEmpty()) result.model = request.model;
    co_return result;
}

QCoro::Task<QList<AiModelInfo>> OpenAiCompatibleProvider::listModels() {
    const std::optional<QList<AiModelInfo>> models = co_await checkedModels();
    co_return models.value_or(QList<AiModelInfo>());
}

QCoro::Task<std::optional<QList<AiModelInfo>>> OpenAiCompatibleProvider::checkedModels() {
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    QList<AiModelInfo> models;
    try {
        const AiHttpResponse response = co_await client_.send("GET", aiEndpoint(settings_.baseUrl, QStringLiteral("/models")),
                                                              headers(), {}, kListLimitMs, QStringLiteral("Request timed out"));
        if (response.status != 200) co_return std::nullopt;
        const json::Object answer = aiParseAnswer(response.body);
        if (const json::Array* data = json::optArray(answer, "data"))
            for (const json::Value& item : *data) {
                if (!item.is_object()) continue;
                const json::Object& o = item.get_object();
                AiModelInfo info;
                info.id = aiString(o, "id");
                if (info.id.isEmpty()) continue;
                info.displayName = info.id;
                if (const json::Value* created = o.if_contains("created"))
                    if (const std::optional<std::int64_t> s = json::integerValue(*created))
                        info.modifiedAt = QDateTime::fromSecsSinceEpoch(*s);
                models << info;
            }
    } catch (const std::exception& e) {
        log::error(kLog, QStringLiteral("[OpenAiCompatibleProvider] listModels failed: ") + sanitizeAiError(errorText(e)));
        co_return std::nullopt;
    }
    co_return models;
}

QCoro::Task<bool> OpenAiCompatibleProvider::testConnection() {
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    try {
        const AiHttpResponse response = co_await client_.send("GET", aiEndpoint(settings_.baseUrl, QStringLiteral("/models")),
                                                              headers(), {}, kListLimitMs, QStringLiteral("Request timed out"));
        co_return response.status == 200;
    } catch (const std::exception& e) {
        log::error(kLog,
                   QStringLiteral("[OpenAiCompatibleProvider] testConnection failed: ") + sanitizeAiError(errorText(e)));
    }
    co_return false;
}

}  // namespace skerrow
