#pragma once

// The one AI front end of the process. It holds the configuration, the chat provider built from
// it and, when the configuration names a separate embedding service, a provider used only for
// embeddings. Without a chat provider AI is unavailable: completions fail with
// "AI provider is not configured" and callers that can do without ask isConfigured() first.

#include "core/ai/providers/ai_config.h"
#include "core/ai/providers/ai_provider.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace skerrow {

class AiService {
public:
    static AiService& instance();

    // Applies a configuration: builds the providers it names, disposing the ones they replace.
    // All work is done before it returns; never fails (problems are logged).
    QCoro::Task<void> init(AiConfig config);
    // Disposes the chat provider first, then init.
    QCoro::Task<void> switchProvider(AiConfig config);
    const AiConfig& config() const { return config_; }

    bool isConfigured() const { return provider_ != nullptr; }
    // id() of the chat provider; empty when none.
    QString providerId() const { return provider_ ? provider_->id() : QString(); }
    std::shared_ptr<AiProvider> provider() const { return provider_; }
    std::shared_ptr<AiProvider> embeddingProvider() const { return embeddingProvider_; }
    // Tests and tools put a provider of their own in place (the replaced one is disposed).
    void setChatProvider(std::shared_ptr<AiProvider> provider);
    void setEmbeddingProvider(std::shared_ptr<AiProvider> provider);
    bool hasEmbeddingProvider() const { return embeddingProvider_ != nullptr; }
    // The models of the configuration, without building providers (tests and tools).
    void setModels(QString chatModel, QString embeddingModel) {
        config_.model = std::move(chatModel);
        config_.embeddingModel = std::move(embeddingModel);
    }
    QString chatModel() const { return config_.model; }
    // The model embedding requests name: the embedding model, else the chat model.
    QString embeddingModel() const { return config_.embeddingModel.isEmpty() ? config_.model : config_.embeddingModel; }

    // The embedding target (the separate provider, else the chat provider) can embed.
    bool supportsEmbedding() const;

    // AiProviderException "AI provider is not configured" without a provider;
    // the provider's own error when the call fails.
    QCoro::Task<AiResult> complete(AiRequest request);
    // The answer as a stream; raises AiProviderException without a provider.
    std::shared_ptr<AiTextStream> completeStream(AiRequest request);
    std::shared_ptr<AiTextStream> stream(AiRequest request) { return completeStream(std::move(request)); }
    // Without a chat provider {"text": "AI provider not available.", "content": []}, nothing sent.
    QCoro::Task<json::Object> completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                AiCallAbortPtr abort = {});
    // Nothing when the embedding target is missing or cannot embed; its failures pass through.
    QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request);
    // Never fail: an empty list or false, with a log line.
    QCoro::Task<QList<AiModelInfo>> listModels();
    QCoro::Task<QList<AiModelInfo>> listEmbeddingModels();
    QCoro::Task<bool> testConnection();
    QCoro::Task<bool> testEmbeddingConnection();
    // The embedding server's models when it answered, nothing when not: one request.
    QCoro::Task<std::optional<QList<AiModelInfo>>> checkedEmbeddingModels();

    // Keys, bearer tokens, authorization headers, URL user info and query strings masked.
    static QString sanitizeError(const QString& text);

    // Told after every init, switch or provider put in place, so what was set up from the
    // earlier provider (an editor's AI menu, a chat's tools) follows at once. The id unsubscribes.
    int subscribeProviderChanged(std::function<void()> listener);
    void unsubscribeProviderChanged(int id) { listeners_.erase(id); }

private:
    void announce();

    AiService() = default;
    std::shared_ptr<AiProvider> embeddingTarget() const { return embeddingProvider_ ? embeddingProvider_ : provider_; }
    void updateEmbeddingProvider(const AiConfig& config);

    AiConfig config_;
    std::shared_ptr<AiProvider> provider_;
    std::shared_ptr<AiProvider> embeddingProvider_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 0;
};

}  // namespace skerrow
