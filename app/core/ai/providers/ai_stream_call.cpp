#include "core/ai/providers/ai_stream_call.h"

#include "core/ai/providers/ai_http_client.h"
#include "platform/net/net_client.h"
#include "utils/clock.h"

namespace skerrow {

namespace {

// One streamed answer: the head within its limit, then the body through its decoder.
class StreamCall : public QObject {
public:
    StreamCall(std::shared_ptr<AiProvider> provider, NetReply* reply, std::shared_ptr<AiTextStream> out,
               std::unique_ptr<AiStreamDecoder> decoder, AiStreamOptions options)
        : provider_(std::move(provider)), reply_(reply), out_(std::move(out)), decoder_(std::move(decoder)),
          options_(std::move(options)) {
        setParent(reply);
        connect(reply, &NetReply::metaDataChanged, this, [this] { headArrived(); });
        connect(reply, &NetReply::readyRead, this, [this] { read(); });
        connect(reply, &NetReply::finished, this, [this] { finished(); });
        connect(out_.get(), &AiTextStream::cancelRequested, this, [this] { stop(); });
        head_.start(options_.headLimitMs, [this] {
            timedOut_ = true;
            stop();
        });
    }

private:
    void headArrived() {
        if (status_ != 0) return;
        status_ = reply_->status();
        if (status_ != 0) head_.stop();
    }

    void read() {
        headArrived();
        if (ended_) return;
        if (status_ != 200) {
            errorBody_ += reply_->read(AiHttpClient::kMaxErrorBodyBytes - errorBody_.size());
            if (errorBody_.size() >= AiHttpClient::kMaxErrorBodyBytes) reply_->readAll();
            return;
        }
        try {
            const QString piece = decoder_->feed(reply_->readAll());
            out_->push(piece);
            if (const std::optional<AiProviderException> f = decoder_->failure()) return fail(*f);
            if (decoder_->isDone()) end();
        } catch (const AiProviderException& e) {
            fail(e);
        }
    }

    void finished() {
        headArrived();
        if (ended_) return;
        if (timedOut_) return fail(AiProviderException(options_.headTimeoutMessage, std::nullopt, true));
        if (status_ != 0 && status_ != 200) {
            errorBody_ += reply_->read(AiHttpClient::kMaxErrorBodyBytes - errorBody_.size());
            return fail(options_.statusError(status_, errorBody_));
        }
        if (reply_->error() != NetReply::NoError) {
            const bool closed = reply_->error() == NetReply::OperationCanceledError;
            return fail(AiProviderException(closed ? AiHttpClient::closedText() : AiHttpClient::errorText(int(reply_->error()))));
        }
        read();
        end();
    }

    void end() {
        if (ended_) return;
        ended_ = true;
        head_.stop();
        std::optional<AiProviderException> failure = decoder_->failure();
        if (!failure) {
            try {
                out_->push(decoder_->finish());
                failure = decoder_->failure();
            } catch (const AiProviderException& e) {
                failure = e;
            }
        }
        if (failure) {
            ended_ = false;
            return fail(*failure);
        }
        out_->finish();
        release();
    }

    void fail(const AiProviderException& e) {
        if (ended_) return;
        ended_ = true;
        head_.stop();
        out_->fail(e);
        release();
    }

    // The listener cancelled, or the head did not come in time.
    void stop() {
        if (ended_) return;
        if (!timedOut_) {
            ended_ = true;
            head_.stop();
            release();
        }
        reply_->abort();
    }

    void release() {
        if (released_) return;
        released_ = true;
        if (reply_->isRunning()) reply_->abort();
        reply_->deleteLater();
        provider_.reset();
    }

    std::shared_ptr<AiProvider> provider_;
    NetReply* reply_;
    std::shared_ptr<AiTextStream> out_;
    std::unique_ptr<AiStreamDecoder> decoder_;
    AiStreamOptions options_;
    Timer head_;
    QByteArray errorBody_;
    int status_ = 0;
    bool timedOut_ = false;
    bool ended_ = false;
    bool released_ = false;
};

}  // namespace

QString AiLineStreamDecoder::feed(QByteArrayView bytes) {
    QString out;
    if (done_) return out;
    for (const QString& l : lines_.feed(bytes)) {
        line(l, out);
        if (done_) break;
    }
    return out;
}

QString AiLineStreamDecoder::finish() {
    QString out;
    if (!done_)
        for (const QString& l : lines_.finish()) {
            line(l, out);
            if (done_) break;
        }
    done_ = true;
    return out + filter_.finish();
}

void openAiStream(std::shared_ptr<AiProvider> provider, AiHttpClient& client, const QUrl& url, AiHeaders headers,
                  const QByteArray& body, std::shared_ptr<AiTextStream> out, std::unique_ptr<AiStreamDecoder> decoder,
                  AiStreamOptions options) {
    headers << std::pair<QByteArray, QByteArray>{"Accept-Encoding", "identity"};
    NetReply* reply = nullptr;
    try {
        reply = client.open("POST", url, headers, body);
    } catch (const AiProviderException& e) {
        out->fail(e);
        return;
    }
    if (!reply) {
        out->fail(AiProviderException(AiHttpClient::closedText()));
        return;
    }
    startAiStream(std::move(provider), reply, std::move(out), std::move(decoder), std::move(options));
}

void startAiStream(std::shared_ptr<AiProvider> provider, NetReply* reply, std::shared_ptr<AiTextStream> out,
                   std::unique_ptr<AiStreamDecoder> decoder, AiStreamOptions options) {
    new StreamCall(std::move(provider), reply, std::move(out), std::move(decoder), std::move(options));
}

}  // namespace skerrow
