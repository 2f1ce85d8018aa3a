#pragma once

// The client of a local or remote Ollama server: completions, streamed completions (NDJSON),
// tool-calling turns answered in the chat-completions shape, embeddings, the installed models and
// a connection test. It sends no key.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/ai_http_client.h"
#include "core/ai/providers/ai_stream_call.h"
#include "core/ai/providers/stream_line_reader.h"
#include "core/ai/providers/think_filter.h"

#include <memory>

namespace skerrow {

// One JSON object a line; each "message"."content" through the think filter. The stream ends
// with the body ("done" is not read).
class OllamaStreamDecoder final : public AiLineStreamDecoder {
public:
    bool isDone() const override { return false; }

private:
    void line(const QString& line, QString& out) override;
};

class OllamaProvider : public AiProvider {
public:
    static constexpr qint64 kCallLimitMs = 90000;
    static constexpr qint64 kHeadLimitMs = 5000;
    static constexpr qint64 kListLimitMs = 5000;

    // AiProviderException for an address that is not http(s).
    static std::shared_ptr<OllamaProvider> create(QString baseUrl, QString model);

    QString id() const override { return QStringLiteral("ollama"); }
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

    const QString& baseUrl() const { return baseUrl_; }
    // The chat body, keys in the protocol's order.
    QByteArray chatBody(const AiRequest& request, bool stream) const;
    // Chat-completions messages in this server's shape (tool call arguments as objects).
    static json::Array convertMessages(const json::Array& messages);
    // The server's answer in the chat-completions shape; call ids carry the time, the call's
    // place and the name, so two calls of one function in one turn stay apart.
    static json::Object toChatCompletions(const json::Object& answer, qint64 nowMs);

private:
    OllamaProvider(QString baseUrl, QString model) : baseUrl_(std::move(baseUrl)), model_(std::move(model)) {}
    QCoro::Task<AiHttpResponse> send(QByteArray verb, QString path, QByteArray body, qint64 limitMs, QString timeoutMessage,
                                     AiCallAbortPtr abort = {});

    QString baseUrl_;
    QString model_;
    AiHttpClient client_;
};

}  // namespace skerrow
