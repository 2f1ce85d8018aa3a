#pragma once

// The AI front end. Chat providers plug in here; until one is configured every
// completion fails with AiProviderException, and callers that can do without
// (tag recommendations) ask isConfigured() first.

#include "utils/errors.h"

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
};

struct AiResult {
    QString content;
};

// One configured chat provider.
class AiChatProvider {
public:
    virtual ~AiChatProvider() = default;
    // "openai", "anthropic", "ollama", ...
    virtual QString kind() const = 0;
    virtual QCoro::Task<AiResult> complete(AiRequest request) = 0;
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

private:
    AiService() = default;
    std::shared_ptr<AiChatProvider> provider_;
};

}  // namespace skerrow
