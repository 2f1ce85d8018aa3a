#include "services/process/main_window_ipc.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("IPC");

QString quoted(const QString& method) { return QStringLiteral("IPC call \"%1\"").arg(method); }

}  // namespace

namespace {

// A call fails without a cause only when the main window did not answer in time;
// otherwise the cause's code says what went wrong.
ErrorCode codeOfCause(const std::exception_ptr& cause) {
    if (!cause) return ErrorCode::timeout;
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& e) {
        return errorCode(e);
    } catch (...) {
        return ErrorCode::internal;
    }
}

}  // namespace

IPCException::IPCException(const QString& message, std::exception_ptr cause)
    : AppError(codeOfCause(cause), message), cause_(std::move(cause)) {}

std::optional<QString> IPCException::causeText() const {
    if (!cause_) return std::nullopt;
    try {
        std::rethrow_exception(cause_);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString IPCException::toString() const {
    const std::optional<QString> cause = causeText();
    return cause ? message() + QStringLiteral(": ") + *cause : message();
}

MainWindowIPC::MainWindowIPC(WindowHost::WindowId ownWindowId, WindowHost& host) : host_(host), ownId_(ownWindowId) {}

QCoro::Task<void> MainWindowIPC::ensureReady() {
    if (ready_) co_return;
    log::info(kTag, QStringLiteral("Waiting for main window to be ready..."));
    qint64 pause = 50;
    for (int attempt = 1; attempt <= kReadyAttempts; ++attempt) {
        bool failed = false;
        try {
            const json::Value answer = co_await host_.invokeMethod(WindowHost::kMainWindow, QStringLiteral("ping"),
                                                                   json::Object(), ownId_, kPingTimeoutMs);
            if (answer.is_string() && answer.get_string() == "pong") {
                ready_ = true;
                log::info(kTag, QStringLiteral("Main window ready (attempt %1)").arg(attempt));
                co_return;
            }
        } catch (const std::exception&) {
            failed = true;
        }
        if (ready_) co_return;  // an overlapping wait succeeded meanwhile
        if (failed) log::info(kTag, QStringLiteral("Main window not ready, retry %1/%2").arg(attempt).arg(kReadyAttempts));
        co_await sleepFor(pause);
        pause = std::clamp<qint64>(qint64(double(pause) * 1.5), 50, 200);
    }
    throw IPCException(QStringLiteral("Main window not responding after %1 attempts").arg(kReadyAttempts));
}

QCoro::Task<json::Value> MainWindowIPC::invoke(QString method, json::Object args, Answer expected) {
    co_await ensureReady();
    log::info(kTag, QStringLiteral("Calling %1...").arg(method));
    json::Value answer;
    try {
        answer = co_await host_.invokeMethod(WindowHost::kMainWindow, method, json::Value(std::move(args)), ownId_,
                                             kCallTimeoutMs);
        const bool fits = expected == Answer::any || answer.is_string() ||
                          (expected == Answer::textOrNull && answer.is_null());
        if (!fits) throw TypeError(QStringLiteral("unexpected answer: ") + json::write(answer));
    } catch (const WindowCallTimeout&) {
        throw IPCException(quoted(method) + QStringLiteral(" timed out after %1s").arg(kCallTimeoutMs / 1000));
    } catch (...) {
        throw IPCException(quoted(method) + QStringLiteral(" failed"), std::current_exception());
    }
    log::info(kTag, QStringLiteral("%1 completed").arg(method));
    co_return answer;
}

QCoro::Task<QString> MainWindowIPC::decryptNote(QString noteId) {
    json::Object args;
    args["note_id"] = json::str(noteId);
    args["np_password"] = nullptr;
    const json::Value answer = co_await invoke(QStringLiteral("decrypt_note"), std::move(args), Answer::text);
    co_return json::toQString(answer.get_string());
}

QCoro::Task<void> MainWindowIPC::encryptNote(QString noteId, QString content) {
    json::Object args;
    args["note_id"] = json::str(noteId);
    args["content"] = json::str(content);
    co_await invoke(QStringLiteral("encrypt_note"), std::move(args));
}

QCoro::Task<std::optional<QString>> MainWindowIPC::resolveNoteId(QString title) {
    json::Object args;
    args["title"] = json::str(title);
    try {
        const json::Value answer = co_await invoke(QStringLiteral("resolve_note_id"), std::move(args), Answer::textOrNull);
        if (answer.is_string()) co_return json::toQString(answer.get_string());
    } catch (const IPCException& e) {
        log::info(kTag, QStringLiteral("resolveNoteId failed: ") + e.toString());
    }
    co_return std::nullopt;
}

QCoro::Task<void> MainWindowIPC::navigateToNote(QString noteId) {
    json::Object args;
    args["note_id"] = json::str(noteId);
    try {
        co_await invoke(QStringLiteral("navigate_to_note"), std::move(args));
    } catch (const IPCException& e) {
        log::info(kTag, QStringLiteral("navigateToNote failed: ") + e.toString());
    }
}

QCoro::Task<void> MainWindowIPC::openLink(QString url) {
    json::Object args;
    args["url"] = json::str(url);
    try {
        co_await invoke(QStringLiteral("open_link"), std::move(args));
    } catch (const IPCException& e) {
        log::info(kTag, QStringLiteral("openLink failed: ") + e.toString());
    }
}

}  // namespace skerrow
