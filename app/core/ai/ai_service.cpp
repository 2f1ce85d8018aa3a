#include "core/ai/ai_service.h"

#include "core/ai/providers/anthropic_provider.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "utils/log.h"

#include <QRegularExpression>

#include <vector>

namespace skerrow {

namespace {

const QString kLog = QStringLiteral("ai");

void logError(const QString& what, const std::exception& e) {
    log::error(kLog, QStringLiteral("[AiService] ") + what + AiService::sanitizeError(errorText(e)));
}

void disposeOf(std::shared_ptr<AiProvider>& provider) {
    if (provider) provider->dispose();
    provider.reset();
}

std::shared_ptr<AiProvider> createProvider(AiProviderType type, const QString& url, const QString& key,
                                           const QString& model, bool forceVision) {
    switch (type) {
    case AiProviderType::openaiCompatible:
        return OpenAiCompatibleProvider::create({url, key, model, 0.7, 2048, forceVision});
    case AiProviderType::ollama: return OllamaProvider::create(url, model);
    case AiProviderType::anthropic: return AnthropicProvider::create(url, key, model);
    }
    return nullptr;
}

}  // namespace

AiService& AiService::instance() {
    static AiService service;
    return service;
}

int AiService::subscribeProviderChanged(std::function<void()> listener) {
    listeners_.emplace(++nextListener_, std::move(listener));
    return nextListener_;
}

void AiService::announce() {
    // A listener may subscribe or unsubscribe while it is told: the ones present now, if still there.
    std::vector<int> ids;
    for (const auto& [id, l] : listeners_) ids.push_back(id);
    for (int id : ids)
        if (auto it = listeners_.find(id); it != listeners_.end() && it->second) {
            const std::function<void()> told = it->second;
            told();
        }
}

void AiService::setChatProvider(std::shared_ptr<AiProvider> provider) {
    if (provider_ && provider_ != provider) provider_->dispose();
    provider_ = std::move(provider);
    announce();
}

void AiService::setEmbeddingProvider(std::shared_ptr<AiProvider> provider) {
    if (embeddingProvider_ && embeddingProvider_ != provider) embeddingProvider_->dispose();
    embeddingProvider_ = std::move(provider);
}

QCoro::Task<void> AiService::init(AiConfig config) {
    config_ = std::move(config);
    if (!config_.isConfigured()) {
        disposeOf(provider_);
        disposeOf(embeddingProvider_);
        announce();
        co_return;
    }
    try {
        std::shared_ptr<AiProvider> next =
            createProvider(config_.providerType, config_.baseUrl, config_.apiKey, config_.model, config_.forceVision);
        disposeOf(provider_);
        provider_ = std::move(next);
        updateEmbeddingProvider(config_);
    } catch (const std::exception& e) {
        logError(QStringLiteral("init failed: "), e);
        disposeOf(provider_);
    }
    announce();
    co_return;
}

QCoro::Task<void> AiService::switchProvider(AiConfig config) {
    disposeOf(provider_);
    co_await init(std::move(config));
}

void AiService::updateEmbeddingProvider(const AiConfig& config) {
    disposeOf(embeddingProvider_);
    if (!config.hasIndependentEmbeddingProvider()) return;
    const QString preset = config.embeddingProviderType;
    const AiProviderType type = aiProviderTypeForPreset(preset);
    const QString url = config.embeddingBaseUrl.isEmpty() ? AiConfig::defaultUrlForPreset(preset) : config.embeddingBaseUrl;
    if (url.isEmpty() || type == AiProviderType::anthropic) return;
    try {
        embeddingProvider_ = createProvider(type, url, config.embeddingApiKey, QString(), false);
    } catch (const std::exception& e) {
        logError(QStringLiteral("embedding provider init failed: "), e);
        embeddingProvider_.reset();
    }
}

QCoro::Task<AiResult> AiService::complete(AiRequest request) {
    // Held for the whole call, even if it is replaced meanwhile.
    const std::shared_ptr<AiProvider> provider = provider_;
    if (!provider) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    AiResult result = co_await provider->complete(std::move(request));
    co_return result;
}

std::shared_ptr<AiTextStream> AiService::completeStream(AiRequest request) {
    const std::shared_ptr<AiProvider> provider = provider_;
    if (!provider) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    auto out = std::make_shared<AiTextStream>();
    provider->completeStream(std::move(request), out);
    return out;
}

QCoro::Task<json::Object> AiService::completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                       AiCallAbortPtr abort) {
    const std::shared_ptr<AiProvider> provider = provider_;
    if (!provider) {
        json::Object stub;
        stub["text"] = "AI provider not available.";
        stub["content"] = json::Array();
        co_return stub;
    }
    json::Object answer = co_await provider->completeWithTools(std::move(messages), std::move(systemPrompt), std::move(tools),
                                                              std::move(abort));
    co_return answer;
}

bool AiService::supportsEmbedding() const {
    const std::shared_ptr<AiProvider> target = embeddingTarget();
    return target && target->supportsEmbedding();
}

QCoro::Task<std::optional<AiEmbedResult>> AiService::embed(AiEmbedRequest request) {
    const std::shared_ptr<AiProvider> target = embeddingTarget();
    if (!target || !target->supportsEmbedding()) co_return std::nullopt;
    std::optional<AiEmbedResult> result = co_await target->embed(std::move(request));
    co_return result;
}

namespace {

QCoro::Task<QList<AiModelInfo>> modelsOf(std::shared_ptr<AiProvider> provider, QString what) {
    if (!provider) co_return {};
    try {
        QList<AiModelInfo> models = co_await provider->listModels();
        co_return models;
    } catch (const std::exception& e) {
        logError(what + QStringLiteral(" failed: "), e);
    }
    co_return {};
}

QCoro::Task<bool> connectionOf(std::shared_ptr<AiProvider> provider, QString what) {
    if (!provider) co_return false;
    try {
        const bool ok = co_await provider->testConnection();
        co_return ok;
    } catch (const std::exception& e) {
        logError(what + QStringLiteral(" failed: "), e);
    }
    co_return false;
}

}  // namespace

QCoro::Task<QList<AiModelInfo>> AiService::listModels() { return modelsOf(provider_, QStringLiteral("listModels")); }
QCoro::Task<QList<AiModelInfo>> AiService::listEmbeddingModels() {
    return modelsOf(embeddingTarget(), QStringLiteral("listEmbeddingModels"));
}
QCoro::Task<bool> AiService::testConnection() { return connectionOf(provider_, QStringLiteral("testConnection")); }
QCoro::Task<bool> AiService::testEmbeddingConnection() {
    return connectionOf(embeddingTarget(), QStringLiteral("testEmbeddingConnection"));
}
QCoro::Task<std::optional<QList<AiModelInfo>>> AiService::checkedEmbeddingModels() {
    const std::shared_ptr<AiProvider> target = embeddingTarget();
    if (!target) co_return std::nullopt;
    try {
        std::optional<QList<AiModelInfo>> models = co_await target->checkedModels();
        co_return models;
    } catch (const std::exception& e) {
        logError(QStringLiteral("checkedEmbeddingModels failed: "), e);
    }
    co_return std::nullopt;
}

QString AiService::sanitizeError(const QString& text) { return sanitizeAiError(text); }

}  // namespace skerrow
