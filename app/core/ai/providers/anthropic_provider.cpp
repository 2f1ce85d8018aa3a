#include "core/ai/providers/anthropic_provider.h"

#include "core/ai/providers/ai_provider.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("ai");
const QString kDefaultToolModel = QStringLiteral("claude-sonnet-4-20250514");

json::Object message(const QString& role, json::Value content) {
    json::Object m;
    m["role"] = json::str(role);
    m["content"] = std::move(content);
    return m;
}

}  // namespace

void AnthropicStreamDecoder::line(const QString& line, QString& out) {
    const std::optional<QStringView> data = sseData(line);
    if (!data) return;
    const QStringView payload = data->trimmed();
    if (payload.isEmpty()) return;
    json::Value v;
    try {
        v = json::parse(payload.toString());
    } catch (const std::exception&) {
        return;  // a line that does not decode is skipped
    }
    if (!v.is_object()) return;
    const json::Object& event = v.get_object();
    // A member of another type than the protocol's is no text, never an error out of the stream.
    const auto memberObject = [](const json::Object& o, std::string_view key) -> const json::Object* {
        const json::Value* m = o.if_contains(key);
        return m && m->is_object() ? &m->get_object() : nullptr;
    };
    const QString type = aiString(event, "type");
    if (type == QLatin1String("content_block_delta")) {
        const json::Object* delta = memberObject(event, "delta");
        const QString text = delta ? aiString(*delta, "text") : QString();
        if (!text.isEmpty()) out += filter_.feed(text);
    } else if (type == QLatin1String("message_stop")) {
        done_ = true;
        sawEnd_ = true;
    } else if (type == QLatin1String("message_delta")) {
        const json::Object* delta = memberObject(event, "delta");
        if (delta && !aiString(*delta, "stop_reason").isEmpty()) sawEnd_ = true;
    } else if (type == QLatin1String("error")) {
        // A cut answer must not look whole.
        const json::Object* error = memberObject(event, "error");
        const QString text = error ? aiString(*error, "message") : QString();
        failure_ = AiProviderException(sanitizeAiError(
            text.isEmpty() ? QStringLiteral("The AI service ended the answer with an error") : text.left(500)));
        done_ = true;
    }
}

QString AnthropicStreamDecoder::finish() {
    QString out = AiLineStreamDecoder::finish();
    if (!sawEnd_ && !failure_) failure_ = AiProviderException(QStringLiteral("The answer was cut off before its end"));
    return out;
}

std::shared_ptr<AnthropicProvider> AnthropicProvider::create(QString baseUrl, QString apiKey, QString model) {
    checkAiAddress(baseUrl, !apiKey.isEmpty());
    return std::shared_ptr<AnthropicProvider>(new AnthropicProvider(std::move(baseUrl), std::move(apiKey), std::move(model)));
}

AiHeaders AnthropicProvider::headers() const {
    return aiJsonHeaders({{"x-api-key", apiKey_.toUtf8()}, {"anthropic-version", "2023-06-01"}});
}

QList<AiModelInfo> AnthropicProvider::fixedModels() {
    const auto m = [](const char* id, const char* name) {
        return AiModelInfo{QString::fromLatin1(id), QString::fromLatin1(name), std::nullopt, std::nullopt};
    };
    return {m("claude-sonnet-4-20250514", "Claude Sonnet 4"), m("claude-opus-4-20250514", "Claude Opus 4"),
            m("claude-haiku-4-5-20251001", "Claude Haiku 4.5"), m("claude-3-5-sonnet-20241022", "Claude 3.5 Sonnet"),
            m("claude-3-5-haiku-20241022", "Claude 3.5 Haiku")};
}

QByteArray AnthropicProvider::body(const AiRequest& request, bool stream) const {
    json::Array messages;
    for (const AiMessage& m : request.history) messages.push_back(message(m.role, json::str(m.content)));
    messages.push_back(message(QStringLiteral("user"), json::str(request.userPrompt)));
    if (request.jsonResponse) messages.push_back(message(QStringLiteral("assistant"), "["));
    json::Object body;
    body["model"] = json::str(request.model.value_or(model_));
    body["messages"] = std::move(messages);
    body["stream"] = stream;
    if (!request.systemPrompt.isEmpty()) body["system"] = json::str(request.systemPrompt);
    body["max_tokens"] = std::int64_t(request.maxOutputTokens.value_or(2048));
    if (request.temperature) body["temperature"] = *request.temperature;
    return json::writeUtf8(body);
}

QCoro::Task<AiHttpResponse> AnthropicProvider::post(QByteArray body, qint64 limitMs, QString timeoutMessage,
                                                    AiCallAbortPtr abort) {
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    AiHttpResponse response = co_await client_.send("POST", aiEndpoint(baseUrl_, QStringLiteral("/v1/messages")), headers(),
                                                    std::move(body), limitMs, std::move(timeoutMessage), std::move(abort));
    co_return response;
}

QCoro::Task<AiResult> AnthropicProvider::complete(AiRequest request) {
    const AiHttpResponse response = co_await post(body(request, false), kCallLimitMs, QStringLiteral("Request timed out"));
    if (response.status != 200) throw AiProviderException(aiStatusError(response.status, response.body), response.status);
    const json::Object answer = aiParseAnswer(response.body);
    QString text;
    if (const json::Array* content = json::optArray(answer, "content"); content && !content->empty() && content->front().is_object())
        text = aiString(content->front().get_object(), "text");
    if (request.jsonResponse) text.prepend(QLatin1Char('['));
    AiResult result = aiResult(text, answer, request);
    const json::Object* usage = json::optObject(answer, "usage");
    result.inputTokens = aiInt(usage, "input_tokens");
    result.outputTokens = aiInt(usage, "output_tokens");
    co_return result;
}

void AnthropicProvider::completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    AiStreamOptions options;
    options.headLimitMs = kHeadLimitMs;
    openAiStream(shared_from_this(), client_, aiEndpoint(baseUrl_, QStringLiteral("/v1/messages")), headers(), body(request, true), std::move(out), std::make_unique<AnthropicStreamDecoder>(),
                 std::move(options));
}

json::Array AnthropicProvider::convertMessages(const json::Array& messages) {
    json::Array out;
    for (const json::Value& v : messages) {
        if (!v.is_object()) continue;
        const json::Object& m = v.get_object();
        const QString role = m.contains("role") ? aiString(m, "role") : QStringLiteral("user");
        if (role == QLatin1String("system")) continue;
        if (role == QLatin1String("tool")) {
            json::Object result;
            result["type"] = "tool_result";
            result["tool_use_id"] = json::str(aiString(m, "tool_call_id"));
            const json::Value* content = m.if_contains("content");
            result["content"] = content && !content->is_null() ? *content : json::Value(json::String());
            json::Array blocks;
            blocks.push_back(std::move(result));
            out.push_back(message(QStringLiteral("user"), std::move(blocks)));
            continue;
        }
        out.push_back(m);
    }
    return out;
}

QCoro::Task<json::Object> AnthropicProvider::completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                               AiCallAbortPtr abort) {
    json::Object body;
    body["model"] = json::str(model_.isEmpty() ? kDefaultToolModel : model_);
    body["max_tokens"] = 4096;
    body["messages"] = convertMessages(messages);
    if (!systemPrompt.isEmpty()) body["system"] = json::str(systemPrompt);
    const std::size_t toolCount = tools.size();
    if (!tools.empty()) body["tools"] = std::move(tools);
    log::info(kLog, QStringLiteral("[Anthropic] completeWithTools: %1 tools").arg(toolCount));
    const AiHttpResponse response =
        co_await post(json::writeUtf8(body), kCallLimitMs, QStringLiteral("Claude tool call timed out"), std::move(abort));
    if (response.status != 200) throw AiProviderException(aiStatusError(response.status, response.body), response.status);
    json::Object answer = aiParseAnswer(response.body);
    if (json::Value* content = answer.if_contains("content"); content && content->is_array())
        for (json::Value& block : content->get_array()) {
            if (!block.is_object()) continue;
            json::Object& b = block.get_object();
            if (aiString(b, "type") == QLatin1String("text")) b["text"] = json::str(stripThinkingTags(aiString(b, "text")));
        }
    co_return answer;
}

QCoro::Task<QList<AiModelInfo>> AnthropicProvider::listModels() { co_return fixedModels(); }

QCoro::Task<bool> AnthropicProvider::testConnection() {
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    try {
        const QByteArray body =
            R"({"model":"claude-haiku-4-5-20251001","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})";
        const AiHttpResponse response = co_await post(body, kTestLimitMs, QStringLiteral("Request timed out"));
        // 400 still proves the address and the key: the service read the request.
        co_return response.status == 200 || response.status == 400;
    } catch (const std::exception& e) {
        log::error(kLog, QStringLiteral("[AnthropicProvider] testConnection failed: ") + sanitizeAiError(errorText(e)));
    }
    co_return false;
}

}  // namespace skerrow
