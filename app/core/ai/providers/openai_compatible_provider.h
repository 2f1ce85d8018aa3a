#pragma once

// The client of every service that speaks the OpenAI chat-completions protocol: completions,
// streamed completions (SSE), tool-calling turns, embeddings, the model list and a connection
// test. Endpoint paths are appended to the base URL unchanged; the key goes as a bearer token.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/ai_http_client.h"
#include "core/ai/providers/ai_stream_call.h"
#include "core/ai/providers/stream_line_reader.h"
#include "core/ai/providers/think_filter.h"

#include <memory>

namespace skerrow {

struct AiProviderSettings {
    QString baseUrl;
    QString apiKey;
    QString model;
    // The user's values, carried; every request sets its own.
    double temperature = 0.7;
    qint64 maxTokens = 2048;
    // Images go to models whose name does not mark them as vision models too.
    bool forceVision = false;
};

// The visible text of a streamed chat answer as its bytes arrive: SSE lines, the delta contents
// through the think filter, nothing after "[DONE]". Lines that do not decode are skipped.
class OpenAiStreamDecoder final : public AiLineStreamDecoder {
public:
    // A body that ends with neither "[DONE]" nor a choice's finish reason was cut: it fails, so
    // that a cut answer never reads as whole.
    QString finish() override;
    std::optional<AiProviderException> failure() const override { return failure_; }

private:
    void line(const QString& line, QString& out) override;

    bool sawEnd_ = false;
    std::optional<AiProviderException> failure_;
};

class OpenAiCompatibleProvider : public AiProvider {
public:
    static constexpr qint64 kCallLimitMs = 60000;
    static constexpr qint64 kHeadLimitMs = 5000;
    static constexpr qint64 kListLimitMs = 5000;

    // AiProviderException for an address that is not http(s), and for a key that would travel
    // over plain http to another computer.
    static std::shared_ptr<OpenAiCompatibleProvider> create(AiProviderSettings settings);
    ~OpenAiCompatibleProvider() override;

    QString id() const override { return QStringLiteral("openai-compatible"); }
    QCoro::Task<AiResult> complete(AiRequest request) override;
    void completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) override;
    QCoro::Task<json::Object> completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                AiCallAbortPtr abort = {}) override;
    bool supportsEmbedding() const override { return true; }
    QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request) override;
    QCoro::Task<QList<AiModelInfo>> listModels() override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<std::optional<QList<AiModelInfo>>> checkedModels() override;
    void dispose() override { client_.dispose(); }
    bool isDisposed() const { return client_.isDisposed(); }

    const AiProviderSettings& settings() const { return settings_; }
    QUrl endpoint() const { return aiEndpoint(settings_.baseUrl, QStringLiteral("/chat/completions")); }
    // The chat body, keys in the protocol's order.
    QByteArray chatBody(const AiRequest& request, bool stream) const;
    static bool modelSupportsVision(const QString& model);

private:
    explicit OpenAiCompatibleProvider(AiProviderSettings settings) : settings_(std::move(settings)) {}
    AiHeaders headers() const;
    QCoro::Task<AiHttpResponse> post(QString path, QByteArray body, qint64 limitMs, QString timeoutMessage,
                                     AiCallAbortPtr abort = {});

    AiProviderSettings settings_;
    AiHttpClient client_;
};

}  // namespace skerrow
