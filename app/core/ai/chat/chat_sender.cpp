#include "core/ai/chat/chat_sender.h"

#include "core/ai/ai_service.h"
#include "core/ai/pipeline/ai_job_scheduler.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("AiChat");
}

void ChatSender::detach() {
    notifyTimer_.stop();
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    if (stream_) {
        const std::shared_ptr<AiTextStream> stream = std::move(stream_);
        stream_.reset();
        if (!stream->isDone()) stream->cancel();
    }
    placeholderId_.clear();
    placeholderIndex_ = -1;
}

ChatMessage* ChatSender::placeholder() {
    // The index is checked against the id: clearing the list or removing a message moves it.
    if (placeholderIndex_ >= 0 && placeholderIndex_ < session_.messages.size() &&
        session_.messages[placeholderIndex_].id == placeholderId_)
        return &session_.messages[placeholderIndex_];
    for (qsizetype i = session_.messages.size() - 1; i >= 0; --i)
        if (session_.messages[i].id == placeholderId_) {
            placeholderIndex_ = i;
            return &session_.messages[i];
        }
    return nullptr;
}

void ChatSender::attach(std::shared_ptr<AiTextStream> stream, const QString& placeholderId, const QString& jobId) {
    log::info(kTag, QStringLiteral("_handleStream started"));
    detach();
    session_.isStreaming = true;
    jobId_ = jobId;
    notify_();
    if (!stream) return;
    stream_ = stream;
    placeholderId_ = placeholderId;
    // Pieces already pushed before the stream reached us are shown too.
    if (!stream->text().isEmpty())
        if (ChatMessage* m = placeholder()) m->content += stream->text();
    if (stream->isDone()) {
        onEnd(!stream->error().isEmpty(), stream->error());
        return;
    }
    AiTextStream* s = stream.get();
    connections_ << QObject::connect(s, &AiTextStream::piece, s, [this](const QString& piece) { onPiece(piece); });
    connections_ << QObject::connect(s, &AiTextStream::finished, s, [this] { onEnd(false, {}); });
    connections_ << QObject::connect(s, &AiTextStream::failed, s, [this](const QString& error) { onEnd(true, error); });
}

void ChatSender::onPiece(const QString& piece) {
    if (ChatMessage* m = placeholder()) m->content += piece;
    if (!notifyTimer_.isActive()) notifyTimer_.start(kNotifyBatchMs, [this] { notify_(); });
}

void ChatSender::onEnd(bool failed, const QString& error) {
    notifyTimer_.stop();
    const QString sanitized = failed ? AiService::sanitizeError(error) : QString();
    if (ChatMessage* m = placeholder()) {
        m->isStreaming = false;
        if (failed) {
            m->hasError = true;
            m->errorMessage = sanitized;
        }
        if (failed) log::info(kTag, QStringLiteral("stream onError: ") + sanitized);
        else log::info(kTag, QStringLiteral("stream onDone, content length=%1").arg(m->content.size()));
    }
    // The stream ended by itself: nothing to cancel, only to forget.
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    stream_.reset();
    placeholderId_.clear();
    placeholderIndex_ = -1;
    session_.isStreaming = false;
    jobId_.clear();
    notify_();
}

void ChatSender::finishCurrent() {
    detach();
    if (!jobId_.isEmpty()) {
        AiJobScheduler::instance().cancel(jobId_);
        jobId_.clear();
    }
    for (ChatMessage& m : session_.messages) m.isStreaming = false;
    session_.isStreaming = false;
}

void ChatSender::stop() {
    detach();
    if (!jobId_.isEmpty()) {
        AiJobScheduler::instance().cancel(jobId_);
        jobId_.clear();
    }
    for (qsizetype i = session_.messages.size() - 1; i >= 0; --i)
        if (session_.messages[i].isStreaming) {
            session_.messages[i].isStreaming = false;
            break;
        }
    session_.isStreaming = false;
    notify_();
}

}  // namespace skerrow
