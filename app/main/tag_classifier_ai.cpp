#include "main/tag_classifier_ai.h"

#include "core/ai/ai_service.h"

namespace skerrow {

namespace {

QCoro::Task<std::optional<QString>> askChatProvider(ClassifierPrompt prompt) {
    AiService& ai = AiService::instance();
    if (!ai.isConfigured()) co_return std::nullopt;
    AiRequest request;
    request.systemPrompt = std::move(prompt.systemPrompt);
    request.userPrompt = std::move(prompt.userPrompt);
    request.temperature = prompt.temperature;
    request.maxOutputTokens = prompt.maxTokens;
    request.jsonResponse = false;
    request.kind = QStringLiteral("tag_classify");
    const AiResult result = co_await ai.complete(std::move(request));
    QString content = result.content;
    co_return content;
}

}  // namespace

ClassifierAi tagClassifierAi() { return askChatProvider; }

}  // namespace skerrow
