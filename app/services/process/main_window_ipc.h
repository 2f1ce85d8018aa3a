#pragma once

// An editor window's client for calls to the main window: it first waits until
// the main window answers "ping" at all (30 attempts of at most 200 ms, with
// short growing pauses), then gives every call 15 s, and turns every failure
// into an IPCException whose message says which call failed and how.

#include "platform/window_host.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QString>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class IPCException : public AppError {
public:
    explicit IPCException(const QString& message, std::exception_ptr cause = nullptr);
    // The error that made the call fail, when there was one.
    std::exception_ptr cause() const { return cause_; }
    std::optional<QString> causeText() const;
    // The message, or the message, ": " and the cause's text.
    QString toString() const;

private:
    std::exception_ptr cause_;
};

class MainWindowIPC {
public:
    static constexpr int kReadyAttempts = 30;
    static constexpr qint64 kPingTimeoutMs = 200;
    static constexpr qint64 kCallTimeoutMs = 15'000;

    // What a call's answer must be; anything else fails the call.
    enum class Answer { any, text, textOrNull };

    explicit MainWindowIPC(WindowHost::WindowId ownWindowId, WindowHost& host = WindowHost::instance());

    bool isReady() const { return ready_; }
    // Completes once the main window answered "pong"; IPCException "Main window not
    // responding after 30 attempts" otherwise.
    QCoro::Task<void> ensureReady();
    QCoro::Task<json::Value> invoke(QString method, json::Object args, Answer expected = Answer::any);

    // The note's front matter as Markdown (the main window uses its cached note password).
    QCoro::Task<QString> decryptNote(QString noteId);
    QCoro::Task<void> encryptNote(QString noteId, QString content);
    // These three never fail: a failure is logged and gives nothing.
    QCoro::Task<std::optional<QString>> resolveNoteId(QString title);
    QCoro::Task<void> navigateToNote(QString noteId);
    QCoro::Task<void> openLink(QString url);

private:
    WindowHost& host_;
    WindowHost::WindowId ownId_;
    bool ready_ = false;
};

}  // namespace skerrow
