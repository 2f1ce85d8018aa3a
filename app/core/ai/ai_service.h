#pragma once

// The AI front end. Chat providers plug in here; until one is configured every
// completion fails with AiProviderException, and callers that can do without
// (tag recommendations) ask isConfigured() first.

#include "utils/errors.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AiProviderException : public AppError {
public:
    using AppError::AppError;
};

struct AiRequest {
    QString systemPrompt;
    QString userPrompt;
    std::optional<double> temperature;
    std::optional<int> maxOutputTokens;
    bool jsonResponse = false;
    // What the answer is for ("ghost_text", "rewrite", ...): a label for the provider's logs.
    QString kind;
};

struct AiResult {
    QString content;
};

struct AiEmbedRequest {
    QStringList input;  // texts, in order
    QString model;      // required by the providers
};

struct AiEmbedResult {
    std::vector<std::vector<double>> vectors;  // in the order of the answer
    int dims = 0;                              // length of the first vector
    QString model;
};

// A streamed answer, heard by any number of listeners: pieces in order, then exactly one
// of finished or failed. A cancelled stream says nothing more, and its provider stops.
class AiTextStream : public QObject {
    Q_OBJECT

public:
    // Ignored once the stream ended or was cancelled.
    void push(const QString& piece);
    void finish();
    void fail(const QString& message);
    void cancel();

    bool isDone() const { return done_; }
    bool isCancelled() const { return cancelled_; }
    // Everything pushed so far.
    const QString& text() const { return text_; }
    // The failure's message; empty unless failed.
    const QString& error() const { return error_; }

signals:
    void piece(const QString& text);
    void finished();
    void failed(const QString& message);
    // After finished or failed.
    void ended();
    // Once, when cancelled before it ended: the provider drops its request.
    void cancelRequested();

private:
    QString text_;
    QString error_;
    bool done_ = false;
    bool cancelled_ = false;
};

// One configured chat provider (held by a shared pointer).
class AiChatProvider : public std::enable_shared_from_this<AiChatProvider> {
public:
    virtual ~AiChatProvider() = default;
    // "openai", "anthropic", "ollama", ...
    virtual QString kind() const = 0;
    virtual QCoro::Task<AiResult> complete(AiRequest request) = 0;
    // Streams the answer into out. Providers that cannot stream hand over the whole
    // answer of complete() as one piece.
    virtual void stream(AiRequest request, std::shared_ptr<AiTextStream> out);
    virtual bool supportsEmbedding() const { return false; }
    // Vectors for the texts; nothing when this provider has no embeddings.
    virtual QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request);
};

class AiService {
public:
    static AiService& instance();

    bool isConfigured() const { return provider_ != nullptr; }
    // Kind of the configured provider; empty when none.
    QString providerKind() const { return provider_ ? provider_->kind() : QString(); }
    void setChatProvider(std::shared_ptr<AiChatProvider> provider) { provider_ = std::move(provider); }
    // A separate provider used only for embeddings; none means the chat provider embeds.
    void setEmbeddingProvider(std::shared_ptr<AiChatProvider> provider) { embeddingProvider_ = std::move(provider); }
    bool hasEmbeddingProvider() const { return embeddingProvider_ != nullptr; }
    // The models of the configuration: the chat model, and the embedding model (empty: the
    // chat model is asked to embed).
    void setModels(QString chatModel, QString embeddingModel) {
        chatModel_ = std::move(chatModel);
        embeddingModel_ = std::move(embeddingModel);
    }
    QString chatModel() const { return chatModel_; }
    // The model embedding requests name: the embedding model, else the chat model.
    QString embeddingModel() const { return embeddingModel_.isEmpty() ? chatModel_ : embeddingModel_; }

    // The embedding target (the separate provider, else the chat provider) can embed.
    bool supportsEmbedding() const;

    // AiProviderException "AI provider is not configured" without a provider;
    // the provider's own error when the call fails.
    QCoro::Task<AiResult> complete(AiRequest request);
    // The answer as a stream; raises AiProviderException without a provider.
    std::shared_ptr<AiTextStream> stream(AiRequest request);
    // Nothing when the embedding target is missing or cannot embed; its failures pass through.
    QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request);

private:
    AiService() = default;
    std::shared_ptr<AiChatProvider> embeddingTarget() const { return embeddingProvider_ ? embeddingProvider_ : provider_; }
    std::shared_ptr<AiChatProvider> provider_;
    std::shared_ptr<AiChatProvider> embeddingProvider_;
    QString chatModel_;
    QString embeddingModel_;
};

}  // namespace skerrow
