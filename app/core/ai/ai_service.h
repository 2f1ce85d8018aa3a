#pragma once

// The AI front end. Chat providers plug in here; until one is configured every
// completion fails with AiProviderException, and callers that can do without
// (tag recommendations) ask isConfigured() first.

#include "utils/errors.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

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
};

class AiService {
public:
    static AiService& instance();

    bool isConfigured() const { return provider_ != nullptr; }
    // Kind of the configured provider; empty when none.
    QString providerKind() const { return provider_ ? provider_->kind() : QString(); }
    void setChatProvider(std::shared_ptr<AiChatProvider> provider) { provider_ = std::move(provider); }

    // AiProviderException "AI provider is not configured" without a provider;
    // the provider's own error when the call fails.
    QCoro::Task<AiResult> complete(AiRequest request);
    // The answer as a stream; raises AiProviderException without a provider.
    std::shared_ptr<AiTextStream> stream(AiRequest request);

private:
    AiService() = default;
    std::shared_ptr<AiChatProvider> provider_;
};

}  // namespace skerrow
