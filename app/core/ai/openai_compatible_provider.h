#pragma once

// A chat provider that speaks the OpenAI-compatible chat completions protocol: one POST of
// {model, messages, temperature, max_tokens} to "<base address>/chat/completions" with the key
// as a bearer token; the answer is choices[0].message.content. Answers arrive whole; the
// stream is that answer as one piece. Embeddings: POST {model, input} to "<base>/embeddings",
// the vectors are data[i].embedding.

#include "core/ai/ai_service.h"

#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace skerrow {

struct AiProviderSettings {
    QString baseUrl;
    QString apiKey;
    QString model;
    double temperature = 0.7;
    qint64 maxTokens = 2048;
};

class OpenAiCompatibleProvider : public AiChatProvider {
public:
    static constexpr qint64 kMaxAnswerBytes = 8 << 20;
    static constexpr int kTimeoutMs = 120000;

    // AiProviderException for an address that is not http(s), and for a key that would travel
    // over plain http to another computer.
    static std::shared_ptr<OpenAiCompatibleProvider> create(AiProviderSettings settings);
    ~OpenAiCompatibleProvider() override;

    QString kind() const override { return QStringLiteral("openai"); }
    QUrl endpoint() const;
    QCoro::Task<AiResult> complete(AiRequest request) override;
    bool supportsEmbedding() const override { return true; }
    // POST "<base>/embeddings" {model, input}; "No embedding model specified" for an empty model.
    QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request) override;
    static constexpr int kEmbedTimeoutMs = 60000;
    static AiEmbedResult embedResult(const QByteArray& body, const QString& requestModel);

    QByteArray requestBody(const AiRequest& request) const;
    // The answer's text; AiProviderException for a body that holds none.
    static QString answerText(const QByteArray& body);

private:
    explicit OpenAiCompatibleProvider(AiProviderSettings settings);
    QNetworkAccessManager& network();
    QUrl address(const QString& path) const;
    // The answer's body after a POST of body to path; the provider's error otherwise.
    QCoro::Task<QByteArray> post(QString path, QByteArray body, int timeoutMs, QString timeoutMessage);

    AiProviderSettings settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Keys, tokens and query strings of an error text masked ("sk-…", "Bearer …", "?key=…").
QString sanitizeAiError(const QString& text);

}  // namespace skerrow
