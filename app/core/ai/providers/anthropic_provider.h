#pragma once

// The client of the Messages protocol: completions, streamed completions (SSE events),
// tool-calling turns, a fixed model list and a connection test; no embeddings. The key goes in
// "x-api-key" with the protocol's version header.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/ai_http_client.h"
#include "core/ai/providers/ai_stream_call.h"
#include "core/ai/providers/stream_line_reader.h"
#include "core/ai/providers/think_filter.h"

#include <memory>

namespace skerrow {

// The visible text of a streamed answer: "content_block_delta" texts through the think filter,
// nothing after "message_stop"; an "error" event fails the stream with its message.
class AnthropicStreamDecoder final : public AiLineStreamDecoder {
public:
    // A body that ends with neither "message_stop" nor a stop reason was cut: it fails, so that
    // a cut answer never reads as whole.
    QString finish() override;
    std::optional<AiProviderException> failure() const override { return failure_; }

private:
    void line(const QString& line, QString& out) override;

    bool sawEnd_ = false;
    std::optional<AiProviderException> failure_;
};

class AnthropicProvider : public AiProvider {
public:
    static constexpr qint64 kCallLimitMs = 60000;
    static constexpr qint64 kHeadLimitMs = 5000;
    static constexpr qint64 kTestLimitMs = 5000;

    // AiProviderException for an address that is not http(s), and for a key that would travel
    // over plain http to another computer.
    static std::shared_ptr<AnthropicProvider> create(QString baseUrl, QString apiKey, QString model);

    QString id() const override { return QStringLiteral("anthropic"); }
    QCoro::Task<AiResult> complete(AiRequest request) override;
    void completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) override;
    QCoro::Task<json::Object> completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                AiCallAbortPtr abort = {}) override;
    QCoro::Task<QList<AiModelInfo>> listModels() override;
    QCoro::Task<bool> testConnection() override;
    void dispose() override { client_.dispose(); }
    bool isDisposed() const { return client_.isDisposed(); }

    // The request body, keys in the protocol's order.
    QByteArray body(const AiRequest& request, bool stream) const;
    // Chat-completions messages in this protocol's shape (system dropped, tool results as user turns).
    static json::Array convertMessages(const json::Array& messages);
    static QList<AiModelInfo> fixedModels();

private:
    AnthropicProvider(QString baseUrl, QString apiKey, QString model)
        : baseUrl_(std::move(baseUrl)), apiKey_(std::move(apiKey)), model_(std::move(model)) {}
    AiHeaders headers() const;
    QCoro::Task<AiHttpResponse> post(QByteArray body, qint64 limitMs, QString timeoutMessage, AiCallAbortPtr abort = {});

    QString baseUrl_;
    QString apiKey_;
    QString model_;
    AiHttpClient client_;
};

}  // namespace skerrow
