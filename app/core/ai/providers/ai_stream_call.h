#pragma once

// A streamed answer read from its reply: the head within its limit (on the clock facility),
// then the body through the protocol's decoder into the stream. The listener's cancel aborts
// the reply; a status other than 200 fails the stream with the protocol's text.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/providers/ai_http_client.h"
#include "core/ai/providers/stream_line_reader.h"
#include "core/ai/providers/think_filter.h"

#include <QByteArrayView>
#include <functional>
#include <memory>

namespace skerrow {

class NetReply;

class AiStreamDecoder {
public:
    virtual ~AiStreamDecoder() = default;
    // Visible text these bytes complete; AiProviderException fails the stream.
    virtual QString feed(QByteArrayView bytes) = 0;
    // The body ended: what is left to show.
    virtual QString finish() = 0;
    // The protocol's end arrived; the rest of the body is not read.
    virtual bool isDone() const = 0;
    // The body told of a failure after the text before it: the stream fails once that is shown.
    virtual std::optional<AiProviderException> failure() const { return std::nullopt; }
};

// A decoder of an answer of lines (SSE or NDJSON): each whole line goes to line(), which shows
// its text through the think filter and may end the answer (done_); no line is read after it.
class AiLineStreamDecoder : public AiStreamDecoder {
public:
    // AiProviderException for a line over 1 MiB.
    QString feed(QByteArrayView bytes) override;
    // The body ended: the last line and a tail held outside a think block.
    QString finish() override;
    bool isDone() const override { return done_; }

protected:
    virtual void line(const QString& line, QString& out) = 0;

    StreamLineReader lines_;
    ThinkFilter filter_;
    bool done_ = false;
};

struct AiStreamOptions {
    qint64 headLimitMs = 5000;
    QString headTimeoutMessage = QStringLiteral("Connection timed out");
    // The failure for a status other than 200, from at most 64 KiB of its body.
    std::function<AiProviderException(int status, const QByteArray& body)> statusError = aiStreamStatusError;
};

// Opens a streamed call on client (its answer not compressed) and reads it into out; an address
// the client refuses, or a client already closed, fails out at once.
void openAiStream(std::shared_ptr<AiProvider> provider, AiHttpClient& client, const QUrl& url, AiHeaders headers,
                  const QByteArray& body, std::shared_ptr<AiTextStream> out, std::unique_ptr<AiStreamDecoder> decoder,
                  AiStreamOptions options);

// Reads reply into out and deletes it when done; provider is kept alive meanwhile.
void startAiStream(std::shared_ptr<AiProvider> provider, NetReply* reply, std::shared_ptr<AiTextStream> out,
                   std::unique_ptr<AiStreamDecoder> decoder, AiStreamOptions options);

}  // namespace skerrow
