#pragma once

// The interface of one AI service client, and the stream its streamed answers arrive on.

#include "core/ai/providers/ai_config.h"

#include <QList>
#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

// A streamed answer, heard by any number of listeners: pieces in order, then exactly one
// of finished or failed. A cancelled stream says nothing more, and its provider stops.
class AiTextStream : public QObject {
    Q_OBJECT

public:
    // Ignored once the stream ended or was cancelled.
    void push(const QString& piece);
    void finish();
    void fail(const QString& message);
    // The failure with its status and time-out flag kept for listeners that branch on them.
    void fail(const AiProviderException& error);
    void cancel();

    bool isDone() const { return done_; }
    bool isCancelled() const { return cancelled_; }
    // Everything pushed so far.
    const QString& text() const { return text_; }
    // The failure's message; empty unless failed.
    const QString& error() const { return error_; }
    std::optional<int> errorStatus() const { return errorStatus_; }
    bool errorIsTimeout() const { return errorIsTimeout_; }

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
    std::optional<int> errorStatus_;
    bool errorIsTimeout_ = false;
    bool done_ = false;
    bool cancelled_ = false;
};

// Ends one call in flight, no other: the caller holds it and calls abort(); the call closes its
// connection and fails with "Request cancelled". A call given one already aborted sends nothing.
class AiCallAbort : public QObject {
    Q_OBJECT

public:
    void abort() {
        if (aborted_) return;
        aborted_ = true;
        emit aborted();
    }
    bool isAborted() const { return aborted_; }

signals:
    void aborted();

private:
    bool aborted_ = false;
};
using AiCallAbortPtr = std::shared_ptr<AiCallAbort>;

// One AI service client (held by a shared pointer, owned by AiService). Each owns its HTTP
// client; dispose() closes it and ends the calls still running.
class AiProvider : public std::enable_shared_from_this<AiProvider> {
public:
    virtual ~AiProvider() = default;
    // "openai-compatible", "anthropic" or "ollama".
    virtual QString id() const = 0;
    virtual QCoro::Task<AiResult> complete(AiRequest request) = 0;
    // Streams the answer into out. The default hands over the whole answer of complete().
    virtual void completeStream(AiRequest request, std::shared_ptr<AiTextStream> out);
    // One tool-calling turn: messages in the chat-completions shape, tools in the service's format;
    // abort, when given, ends this call alone.
    virtual QCoro::Task<json::Object> completeWithTools(json::Array messages, QString systemPrompt, json::Array tools,
                                                        AiCallAbortPtr abort = {});
    virtual bool supportsEmbedding() const { return false; }
    // Vectors for the texts; nothing when this provider has no embeddings.
    virtual QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest request);
    virtual QCoro::Task<QList<AiModelInfo>> listModels();
    virtual QCoro::Task<bool> testConnection();
    // The connection test and the model list in one: the models when the server answered,
    // nothing when it could not be reached or refused. The default asks twice.
    virtual QCoro::Task<std::optional<QList<AiModelInfo>>> checkedModels();
    virtual void dispose() {}
};

// Keys, bearer tokens, authorization headers, URL user info and query strings masked: every
// provider's error text passes through it before it is logged or shown.
QString sanitizeAiError(const QString& text);

}  // namespace skerrow
