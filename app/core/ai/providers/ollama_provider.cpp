#include "core/ai/providers/ollama_provider.h"

#include "core/ai/providers/ai_provider.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("ai");

QString contentText(const json::Object& m) {
    const json::Value* v = m.if_contains("content");
    if (!v || v->is_null()) return {};
    return v->is_string() ? json::toQString(v->get_string()) : json::write(*v);
}

json::Object argumentsObject(const json::Value* arguments) {
    if (!arguments) return {};
    if (arguments->is_object()) return arguments->get_object();
    if (arguments->is_string()) {
        try {
            json::Value v = json::parse(json::toQString(arguments->get_string()));
            if (v.is_object()) return std::move(v.get_object());
        } catch (const std::exception&) {
        }
    }
    return {};
}

}  // namespace

void OllamaStreamDecoder::line(const QString& line, QString& out) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) return;
    try {
        const json::Value v = json::parse(trimmed);
        if (!v.is_object()) return;
        const json::Object* message = json::optObject(v.get_object(), "message");
        const QString content = message ? aiString(*message, "content") : QString();
        if (!content.isEmpty()) out += filter_.feed(content);
    } catch (const std::exception&) {
        // A line that does not decode is skipped.
    }
}

std::shared_ptr<OllamaProvider> OllamaProvider::create(QString baseUrl, QString model) {
    checkAiAddress(baseUrl, false);
    return std::shared_ptr<OllamaProvider>(new OllamaProvider(std::move(baseUrl), std::move(model)));
}

QByteArray OllamaProvider::chatBody(const AiRequest& request, bool stream) const {
    json::Array messages;
    const auto message = [](const QString& role, const QString& content) {
        json::Object m;
        m["role"] = json::str(role);
        m["content"] = json::str(content);
        return m;
    };
    if (!request.systemPrompt.isEmpty()) messages.push_back(message(QStringLiteral("system"), request.systemPrompt));
    for (const AiMessage& m : request.history) messages.push_back(message(m.role, m.content));
    json::Object user = message(QStringLiteral("user"), request.userPrompt);
    if (!request.images.isEmpty()) {
        json::Array images;
        for (const QString& image : request.images) {
            const qsizetype comma = image.indexOf(QLatin1Char(','));
            images.push_back(json::str(comma < 0 ? image : image.mid(comma + 1)));
        }
        user["images"] = std::move(images);
    }
    messages.push_back(std::move(user));
    json::Object body;
    body["model"] = json::str(request.model.value_or(model_));
    body["messages"] = std::move(messages);
    body["stream"] = stream;
    if (request.jsonResponse) body["format"] = "json";
    json::Object options;
    if (request.temperature) options["temperature"] = *request.temperature;
    if (request.maxOutputTokens) options["num_predict"] = std::int64_t(*request.maxOutputTokens);
    if (!options.empty()) body["options"] = std::move(options);
    return json::writeUtf8(body);
}

QCoro::Task<AiHttpResponse> OllamaProvider::send(QByteArray verb, QString path, QByteArray body, qint64 limitMs,
                                                 QString timeoutMessage, AiCallAbortPtr abort) {
    const std::shared_ptr<AiProvider> keep = shared_from_this();
    const AiHeaders headers = verb == "POST" ? aiJsonHeaders() : AiHeaders();
    AiHttpResponse response = co_await client_.send(verb, aiEndpoint(baseUrl_, path), headers, std::move(body), limitMs,
                                                    std::move(timeoutMessage), std::move(abort));
    co_return response;
}

QCoro::Task<AiResult> OllamaProvider::complete(AiRequest request) {
    const AiHttpResponse response = co_await send("POST", QStringLiteral("/api/chat"), chatBody(request, false),
                                                  kCallLimitMs, QStringLiteral("Ollama request timed out"));
    if (response.status != 200)
        throw AiProviderException(QStringLiteral("Ollama returned %1").arg(response.status), response.status);
    const json::Object answer = aiParseAnswer(response.body);
    const json::Object* message = json::optObject(answer, "message");
    AiResult result = aiResult(message ? aiString(*message, "content") : QString(), answer, request);
    result.inputTokens = aiInt(&answer, "prompt_eval_count");
    result.outputTokens = aiInt(&answer, "eval_count");
    result.duration = std::chrono::microseconds(aiInt(&answer, "total_duration") / 1000);
    co_return result;
}

void OllamaProvider::completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    AiStreamOptions options;
    options.headLimitMs = kHeadLimitMs;
    options.headTimeoutMessage = QStringLiteral("Ollama connection timed out");
    options.statusError = [](int status, const QByteArray&) {
        return AiProviderException(QStringLiteral("Ollama returned %1").arg(status), status);
    };
    openAiStream(shared_from_this(), client_, aiEndpoint(baseUrl_, QStringLiteral("/api/chat")), aiJsonHeaders(),
                 chatBody(request, true), std::move(out), std::make_unique<OllamaStreamDecoder>(), std::move(options));
}

json::Array OllamaProvider::convertMessages(const json::Array& messages) {
    json::Array out;
    for (const json::Value& v : messages) {
        const json::Object empty;
        const json::Object& m = v.is_object() ? v.get_object() : empty;
        const QString role = m.contains("role") ? aiString(m, "role") : QStringLiteral("user");
        json::Object sent;
        sent["role"] = json::str(role);
        sent["content"] = json::str(contentText(m));
        if (role == QLatin1String("assistant") && m.contains("tool_calls")) {
            json::Array calls;
            if (const json::Array* given = json::optArray(m, "tool_calls"))
                for (const json::Value& c : *given) {
                    const json::Object* function = c.is_object() ? json::optObject(c.get_object(), "function") : nullptr;
                    json::Object f;
                    f["name"] = json::str(function ? aiString(*function, "name") : QString());
                    f["arguments"] = argumentsObject(function ? function->if_contains("arguments") : nullptr);
                    json::Object call;
                    call["function"] = std::move(f);
                    calls.push_back(std::move(call));
                }
            sent["tool_calls"] = std::move(calls);
        }
        out.push_back(std::move(sent));
    }
    return out;
}

json::Object OllamaProvider::toChatCompletions(const json::Object& answer, qint64 nowMs) {
    const json::Object empty;
    const json::Object* m = json::optObject(answer, "message");
    const json::Object& message = m ? *m : empty;
    json::Object out;
    out["content"] = json::str(stripThinkingTags(aiString(message, "content")));
    if (const json::Array* calls = json::optArray(message, "tool_calls"); calls && !calls->empty()) {
        json::Array converted;
        for (std::size_t i = 0; i < calls->size(); ++i) {
            const json::Value& c = (*calls)[i];
            const json::Object* function = c.is_object() ? json::optObject(c.get_object(), "function") : nullptr;
            const QString name = function ? aiString(*function, "name") : QString();
            const json::Value* arguments = function ? function->if_contains("arguments") : nullptr;
            json::Object f;
            f["name"] = json::str(name);
            f["arguments"] = !arguments || arguments->is_null() ? json::String("{}")
                             : arguments->is_string()           ? arguments->get_string()
                                                                : json::String(json::writeUtf8(*arguments).constData());
            json::Object call;
            call["id"] = json::str(QStringLiteral("call_%1_%2_%3").arg(nowMs).arg(i).arg(name));
            call["type"] = "function";
            call["function"] = std::move(f);
            converted.push_back(std::move(call));
        }
        out["tool_calls"] = std::move(converted);
    }
    json::Object choice;
    choice["message"] = std::move(out);
    json::Array choices;
    choices.push_back(std::move(choice));
    json::Object result;
    result["choices"] = std::move(choices);
    return result;
}

QCoro::Task<json::Object> OllamaProvider::completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                            AiCallAbortPtr abort) {
    const std::size_t toolCount = tools.size();
    const json::Object body = aiToolTurnBody(model_, systemPrompt, convertMessages(messages), std::move(tools));
    const std::size_t messageCount = body.at("messages").get_array().size();
    log::info(kLog, QStringLiteral("[OllamaProvider] completeWithTools: %1 tools, %2 messages, model=%3")
                        .arg(toolCount)
                        .arg(messageCount)
                        .arg(model_));
    const AiHttpResponse response = co_await send("POST", QStringLiteral("/api/chat"), json::writeUtf8(body), kCallLimitMs,
                                                  QStringLiteral("Ollama tool call timed out"), std::move(abort));
    if (response.status != 200)
        throw AiProviderException(sanitizeAiError(QStringLiteral("Ollama returned %1: %2")
                                                               .arg(response.status)
                                                               .arg(QString::fromUtf8(response.body).left(200))),
                                  response.status);
    const json::Object answer = aiParseAnswer(response.body);
    co_return toChatCompletions(answer, Clock::current().nowMs());
}

QCoro::Task<std::optional<AiEmbedResult>> OllamaProvider::embed(AiEmbedRequest request) {
    if (request.model.isEmpty()) throw AiProviderException(QStringLiteral("No embedding model specified"));
    json::Object body;
    body["model"] = json::str(request.model);
    body["input"] = json::strArray(request.input);
    const AiHttpResponse response = co_await send("POST", QStringLiteral("/api/embed"), json::writeUtf8(body), kCallLimitMs,
                                                  QStringLiteral("Ollama embed request timed out"));
    if (response.status != 200)
        throw AiProviderException(QStringLiteral("Ollama embed returned %1").arg(response.status), response.status);
    const json::Object answer = aiParseAnswer(response.body);
    AiEmbedResult result;
    if (const json::Array* rows = json::optArray(answer, "embeddings"))
        for (const json::Value& row : *rows) {
            std::vector<double> v;
            if (row.is_array())
                for (const json::Value& x : row.get_array()) {
                    const std::optional<double> n = json::numberValue(x);
                    if (!n) throw AiProviderException(QStringLiteral("The AI service's vectors hold a value that is not a number"));
                    v.push_back(*n);
                }
            result.vectors.push_back(std::move(v));
        }
    result.dims = result.vectors.empty() ? 0 : int(result.vectors.front().size());
    result.model = aiString(answer, "model");
    if (result.model.isEmpty()) result.model = request.model;
    co_return result;
}

QCoro::Task<QList<AiModelInfo>> OllamaProvider::listModels() {
    const std::optional<QList<AiModelInfo>> models = co_await checkedModels();
    co_return models.value_or(QList<AiModelInfo>());
}

QCoro::Task<std::optional<QList<AiModelInfo>>> OllamaProvider::checkedModels() {
    QList<AiModelInfo> models;
    try {
        const AiHttpResponse response =
            co_await send("GET", QStringLiteral("/api/tags"), {}, kListLimitMs, QStringLiteral("Ollama request timed out"));
        if (response.status != 200) co_return std::nullopt;
        const json::Object answer = aiParseAnswer(response.body);
        if (const json::Array* list = json::optArray(answer, "models"))
            for (const json::Value& item : *list) {
                if (!item.is_object()) continue;
                const json::Object& o = item.get_object();
                AiModelInfo info;
                info.id = aiString(o, "name");
                if (info.id.isEmpty()) continue;
                info.displayName = info.id;
                if (const json::Value* size = o.if_contains("size")) info.size = json::integerValue(*size);
                const QDateTime modified = QDateTime::fromString(aiString(o, "modified_at"), Qt::ISODateWithMs);
                if (modified.isValid()) info.modifiedAt = modified;
                models << info;
            }
    } catch (const std::exception& e) {
        log::error(kLog, QStringLiteral("[OllamaProvider] listModels failed: ") + sanitizeAiError(errorText(e)));
        co_return std::nullopt;
    }
    co_return models;
}

QCoro::Task<bool> OllamaProvider::testConnection() {
    try {
        const AiHttpResponse response =
            co_await send("GET", QStringLiteral("/api/tags"), {}, kListLimitMs, QStringLiteral("Ollama request timed out"));
        co_return response.status == 200;
    } catch (const std::exception& e) {
        log::error(kLog, QStringLiteral("[OllamaProvider] testConnection failed: ") + sanitizeAiError(errorText(e)));
    }
    co_return false;
}

}  // namespace skerrow
