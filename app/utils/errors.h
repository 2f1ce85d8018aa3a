#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace skerrow {

// What went wrong, for callers to test and for the edge (widgets, the API
// server) to turn into words in the user's language. The message of an error is
// a developer's detail; no caller tells errors apart by their text.
enum class ErrorCode {
    internal,              // a fault of ours or of the platform, not the user's doing
    locked,                // the vault is not unlocked
    wrongPassword,         // the vault password or key does not open the vault
    notePasswordRequired,  // the note is locked by its own password and none was given
    wrongNotePassword,     // the given note password does not open the note
    notFound,              // the note, file or record does not exist
    alreadyExists,         // the target name or id is taken
    damaged,               // stored data is unreadable: truncated, changed or malformed
    conflict,              // the data changed underneath the operation; nothing was changed
    refusedLink,           // a path leaves the vault or goes through a link
    io,                    // the file system refused a read or write
    invalidArgument,       // the caller passed a value the operation cannot take
    timeout,               // a call to another window or service did not answer in time
    unavailable,           // a platform service (credential store, network) cannot be reached
};

// Stable lowerCamelCase name of a code, for logs and wire formats.
inline const char* errorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::internal: return "internal";
        case ErrorCode::locked: return "locked";
        case ErrorCode::wrongPassword: return "wrongPassword";
        case ErrorCode::notePasswordRequired: return "notePasswordRequired";
        case ErrorCode::wrongNotePassword: return "wrongNotePassword";
        case ErrorCode::notFound: return "notFound";
        case ErrorCode::alreadyExists: return "alreadyExists";
        case ErrorCode::damaged: return "damaged";
        case ErrorCode::conflict: return "conflict";
        case ErrorCode::refusedLink: return "refusedLink";
        case ErrorCode::io: return "io";
        case ErrorCode::invalidArgument: return "invalidArgument";
        case ErrorCode::timeout: return "timeout";
        case ErrorCode::unavailable: return "unavailable";
    }
    return "internal";
}

// Base of every error the application raises on purpose: a code and the
// message (a developer's detail, or for now still a localised text at some
// sites).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : AppError(ErrorCode::internal, message) {}
    AppError(ErrorCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    ErrorCode code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }

private:
    ErrorCode code_;
    QString message_;
};

// An operation called in a state that does not allow it (vault locked, not initialised).
class StateError : public AppError {
public:
    explicit StateError(const QString& message) : AppError(ErrorCode::internal, message) {}
    StateError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// A caller passed a value the operation cannot take.
class ArgumentError : public AppError {
public:
    explicit ArgumentError(const QString& message) : AppError(ErrorCode::invalidArgument, message) {}
    ArgumentError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// Text or bytes that do not follow the expected encoding (JSON, Base64, UTF-8).
class FormatError : public AppError {
public:
    explicit FormatError(const QString& message) : AppError(ErrorCode::damaged, message) {}
    FormatError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// A well-formed value of the wrong type (a JSON string where an object is required).
class TypeError : public AppError {
public:
    explicit TypeError(const QString& message) : AppError(ErrorCode::damaged, message) {}
    TypeError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// The cipher refused the data: wrong key, or nonce, tag or ciphertext changed.
class AuthenticationError : public AppError {
public:
    explicit AuthenticationError(const QString& message) : AppError(ErrorCode::damaged, message) {}
    AuthenticationError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// A file-system operation failed; the message names the path and the reason.
class IoError : public AppError {
public:
    explicit IoError(const QString& message) : AppError(ErrorCode::io, message) {}
    IoError(ErrorCode code, const QString& message) : AppError(code, message) {}
};

// Code of any exception: internal for what is not ours.
inline ErrorCode errorCode(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->code();
    return ErrorCode::internal;
}

// Message of any exception, for logs and user messages.
inline QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

// The same of an exception caught where only its pointer is kept (a coroutine's catch cannot
// co_await, so the failure is held and answered after).
inline QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return errorText(x);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace skerrow
