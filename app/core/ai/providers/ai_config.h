#pragma once

// The value types every AI feature speaks: the configuration that chooses and addresses an AI
// service, requests and results of completions and embeddings, model descriptions and the one
// error of the AI layer.

#include "utils/errors.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace skerrow {

// An AI failure: a message already masked, the HTTP status of a failed call and whether the call
// ran out of time.
class AiProviderException : public AppError {
public:
    explicit AiProviderException(const QString& message, std::optional<int> statusCode = std::nullopt,
                                 bool isTimeout = false)
        : AppError(message), statusCode_(statusCode), isTimeout_(isTimeout) {}
    std::optional<int> statusCode() const { return statusCode_; }
    bool isTimeout() const { return isTimeout_; }
    QString toString() const { return QStringLiteral("AiProviderException: ") + message(); }

private:
    std::optional<int> statusCode_;
    bool isTimeout_ = false;
};

enum class AiProviderType { ollama, openaiCompatible, anthropic };

// "openaiCompatible"; the configuration's JSON and text form use it.
QString aiProviderTypeName(AiProviderType type);
// "AiProviderType.openaiCompatible".
QString aiProviderTypeText(AiProviderType type);
// "ollama" and "anthropic" name their kinds; every other preset is OpenAI-compatible.
AiProviderType aiProviderTypeForPreset(const QString& preset);

struct AiConfig {
    AiProviderType providerType = AiProviderType::ollama;
    QString apiKey;
    QString baseUrl = defaultUrlForPreset(QStringLiteral("ollama"));
    QString model;
    bool enabled = false;
    double temperature = 0.7;
    int maxTokens = 2048;
    QString embeddingModel;
    // Preset of a separate embedding service; empty or "same": the chat service embeds.
    QString embeddingProviderType;
    QString embeddingBaseUrl;
    QString embeddingApiKey;
    bool forceVision = false;

    // Exact, case-sensitive preset names; empty for "custom" and unknown names.
    static QString defaultUrlForPreset(const QString& preset);
    bool isConfigured() const;
    bool hasIndependentEmbeddingProvider() const;
    // For logs: never holds a key.
    QString toString() const;
    // Holds both keys: never logged or written by the AI layer.
    json::Object toJson() const;
    bool operator==(const AiConfig&) const = default;
};

struct AiMessage {
    QString role;
    QString content;
    json::Object toJson() const;
    // TypeError when "role" or "content" is missing or not a string.
    static AiMessage fromJson(const json::Object& o);
    bool operator==(const AiMessage&) const = default;
};

struct AiRequest {
    QString systemPrompt;
    QString userPrompt;
    std::vector<AiMessage> history;
    // Absent: the provider's model.
    std::optional<QString> model;
    std::optional<double> temperature;
    std::optional<int> maxOutputTokens;
    bool jsonResponse = false;
    // What the answer is for ("ghost_text", "rewrite", ...): a label for logs, never sent.
    QString kind;
    // Base64 data URLs, for vision models.
    QStringList images;
};

struct AiResult {
    QString content;
    QString model;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    std::chrono::microseconds duration{0};
    QString toString() const;
};

struct AiEmbedRequest {
    QStringList input;  // texts, in order
    QString model;      // required by the providers
};

struct AiEmbedResult {
    std::vector<std::vector<double>> vectors;  // one per input text
    int dims = 0;                              // length of the first vector
    QString model;
    QString toString() const;
};

struct AiModelInfo {
    QString id;
    QString displayName;
    std::optional<qint64> size;
    std::optional<QDateTime> modifiedAt;
    QString toString() const { return QStringLiteral("AiModelInfo(") + id + QLatin1Char(')'); }
    bool operator==(const AiModelInfo&) const = default;
};

}  // namespace skerrow
