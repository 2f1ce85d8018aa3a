#include "services/agent_api/routes/ai_chat_route.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "services/agent_api/routes/event_stream.h"
#include "services/agent_api/routes/route_common.h"
#include "core/ai/ai_service.h"

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

const HttpHeaders kJson{{"Content-Type", "application/json; charset=utf-8"}};

void respondJson(HttpResponder& r, int status, const json::Object& body) {
    r.respond(status, kJson, json::writeUtf8(body));
}

AiRequest requestFrom(const json::Object& body) {
    AiRequest request;
    request.systemPrompt = json::optString(body, "systemPrompt").value_or(QString());
    request.userPrompt = json::optString(body, "userPrompt").value_or(QString());
    if (const json::Array* history = json::optArray(body, "history"))
        for (const json::Value& turn : *history) request.history.push_back(AiMessage::fromJson(json::asObject(turn, "history")));
    request.model = json::optString(body, "model");
    request.temperature = json::optDouble(body, "temperature");
    if (const std::optional<double> max = json::optDouble(body, "maxTokens")) request.maxOutputTokens = int(*max);
    request.kind = QStringLiteral("agent_api_chat");
    return request;
}

}  // namespace

void AgentApiAiChatRoute::registerOn(AgentApiServer& server) {
    server_ = &server;
    const std::shared_ptr<AgentApiAiChatRoute> self = shared_from_this();
    server.setStreamHandler(AgentApiSlot::aiChat, [self](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
        return self->handleAiChat(std::move(r), std::move(p));
    });
}

QCoro::Task<void> AgentApiAiChatRoute::handleAiChat(std::shared_ptr<HttpResponder> responder, AgentApiParams) {
    std::optional<json::Object> refused = controller_.checkSecurityGates();
    if (!refused) refused = controller_.checkReadPermission();
    if (refused) {
        respondJson(*responder, int(refused->at("status").as_int64()), *refused);
        co_return;
    }
    const std::shared_ptr<AgentApiAiChatRoute> self = shared_from_this();
    AiService& ai = AiService::instance();
    if (!ai.isConfigured()) {
        respondJson(*responder, 503,
                    json::Object{{"error", "AI provider is not configured"},
                                 {"hint", json::str(QStringLiteral("Configure an AI provider in Settings \u2192 AI"))}});
        co_return;
    }
    // A body that is too large, no JSON or has a malformed history goes to the server's 500.
    const json::Object body = co_await AgentApiGates::readBody(responder);
    const AiRequest request = requestFrom(body);
    if (request.userPrompt.isEmpty()) {
        respondJson(*responder, 400, json::Object{{"error", "userPrompt is required"}});
        co_return;
    }
    const bool streamed = json::optBool(body, "stream").value_or(true);
    if (!streamed) {
        AiResult result;
        try {
            result = co_await ai.complete(request);
        } catch (const AiProviderException& e) {
            respondJson(*responder, e.statusCode().value_or(500),
                        json::Object{{"error", json::str(AiService::sanitizeError(e.message()))}});
            co_return;
        }
        agentapi::audit(self->server_, QStringLiteral("POST"), QStringLiteral("/ai/chat"), 200, {},
                        QStringLiteral("ai_chat"));
        respondJson(*responder, 200,
                    json::Object{{"content", json::str(result.content)},
                                 {"model", json::str(result.model)},
                                 {"usage", json::Object{{"inputTokens", std::int64_t(result.inputTokens)},
                                                        {"outputTokens", std::int64_t(result.outputTokens)}}}});
        co_return;
    }

    std::shared_ptr<AiTextStream> stream;
    try {
        stream = ai.completeStream(request);
    } catch (const AiProviderException& e) {
        respondJson(*responder, e.statusCode().value_or(500),
                    json::Object{{"error", json::str(AiService::sanitizeError(e.message()))}});
        co_return;
    }
    responder->begin(200, {{"Content-Type", "text/event-stream"},
                           {"Cache-Control", "no-cache"}});
    QObject context;
    QObject::connect(stream.get(), &AiTextStream::piece, &context, [responder](const QString& piece) {
        responder->write(AgentApiEventStream::eventText(QStringLiteral("token"), json::Object{{"content", json::str(piece)}}));
    });
    // Pieces pushed before the connection are in the stream's text already.
    if (!stream->text().isEmpty())
        responder->write(
            AgentApiEventStream::eventText(QStringLiteral("token"), json::Object{{"content", json::str(stream->text())}}));
    if (!stream->isDone()) co_await qCoro(stream.get(), &AiTextStream::ended);
    if (stream->error().isEmpty()) {
        responder->write(AgentApiEventStream::eventText(QStringLiteral("done"), json::Object{{"finished", true}}));
        agentapi::audit(self->server_, QStringLiteral("POST"), QStringLiteral("/ai/chat"), 200, {},
                        QStringLiteral("ai_chat_stream"));
    } else {
        responder->write(AgentApiEventStream::eventText(
            QStringLiteral("error"), json::Object{{"error", json::str(AiService::sanitizeError(stream->error()))}}));
    }
    responder->end();
}

}  // namespace skerrow
