#pragma once

// Shows one answer stream at a time in its placeholder message: pieces are appended as they
// come, listeners hear of new text at most once per 50 ms (a timer of the clock facility), the
// end and a failure notify at once. Attaching a stream, finishing and stopping end the one
// shown before: it keeps the text it had and its provider request is dropped.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/chat/chat_session.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QMetaObject>
#include <functional>
#include <memory>

namespace skerrow {

class SKERROW_APP_API ChatSender {
public:
    static constexpr qint64 kNotifyBatchMs = 50;

    ChatSender(ChatSession& session, std::function<void()> notify) : session_(session), notify_(std::move(notify)) {}
    ~ChatSender() { detach(); }
    ChatSender(const ChatSender&) = delete;
    ChatSender& operator=(const ChatSender&) = delete;

    // Shows stream in the message placeholderId; jobId is the writing or extraction job that
    // feeds it (cancelled by stop). Sets the busy flag and notifies.
    void attach(std::shared_ptr<AiTextStream> stream, const QString& placeholderId, const QString& jobId = {});
    // Ends the running answer without a notification: the stream and its job cancelled, every
    // streaming message marked done, the busy flag cleared.
    void finishCurrent();
    // The user's Stop: as finishCurrent, but only the newest streaming message is marked done,
    // and listeners are told.
    void stop();
    bool attached() const { return stream_ != nullptr; }
    QString activeJobId() const { return jobId_; }
    void setActiveJobId(QString id) { jobId_ = std::move(id); }

private:
    void detach();
    ChatMessage* placeholder();
    void onPiece(const QString& piece);
    void onEnd(bool failed, const QString& error);

    ChatSession& session_;
    std::function<void()> notify_;
    std::shared_ptr<AiTextStream> stream_;
    QString placeholderId_;
    qsizetype placeholderIndex_ = -1;
    QString jobId_;
    Timer notifyTimer_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace skerrow
