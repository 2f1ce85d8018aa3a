#pragma once

#include <QString>
#include <stdexcept>

namespace skerrow {

// Base of every error the application raises on purpose. The message is the
// text shown to the user (already localised where it is user-facing) or a fixed
// diagnostic code.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// An operation called in a state that does not allow it (vault locked, not initialised).
class StateError : public AppError {
public:
    using AppError::AppError;
};

// A caller passed a value the operation cannot take.
class ArgumentError : public AppError {
public:
    using AppError::AppError;
};

// Text or bytes that do not follow the expected encoding (JSON, Base64, UTF-8).
class FormatError : public AppError {
public:
    using AppError::AppError;
};

// A well-formed value of the wrong type (a JSON string where an object is required).
class TypeError : public AppError {
public:
    using AppError::AppError;
};

// The cipher refused the data: wrong key, or nonce, tag or ciphertext changed.
class AuthenticationError : public AppError {
public:
    using AppError::AppError;
};

// A file-system operation failed; the message names the path and the reason.
class IoError : public AppError {
public:
    using AppError::AppError;
};

// Message of any exception, for logs and user messages.
inline QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

}  // namespace skerrow
