#pragma once

// Secrets in the operating system's credential store (Secret Service on Linux,
// Credential Manager on Windows), one text value per entry name, all under one
// service name of the application.

#include "utils/errors.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The credential store could not be reached or refused the operation (no keyring
// running, keyring locked, access denied). The message is the store's own.
class CredentialStoreUnavailable : public AppError {
public:
    explicit CredentialStoreUnavailable(const QString& message) : AppError(ErrorCode::unavailable, message) {}
};

class CredentialStore {
public:
    static QString defaultServiceName();  // "skerrow-notes"

    explicit CredentialStore(QString serviceName = defaultServiceName());
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // The process-wide store under the default service name.
    static CredentialStore& instance();

    const QString& serviceName() const { return service_; }
    // Moves the store to another service name, so that tests keep their entries apart.
    void setServiceName(const QString& serviceName) { service_ = serviceName; }

    // The value stored under the key, or nothing when there is no such entry.
    QCoro::Task<std::optional<QString>> read(QString key);
    // Stores the value under the key, replacing an earlier one.
    QCoro::Task<void> write(QString key, QString value);
    // Removes the entry; removing a missing entry is not an error.
    QCoro::Task<void> remove(QString key);

    // Once the operating system refused an operation (the user cancelled its unlock prompt, a
    // locked or unreachable keyring), every later operation of any store in this process fails
    // at once with that refusal instead of asking again, until forgetRefusal(): one refusal
    // costs the user one prompt. The next unlock of a vault forgets it.
    static std::optional<QString> refusal();
    static void forgetRefusal();

    // Every operation asked of any store in this process, before it reaches the operating
    // system (tests: which parts of the program touch the store, and when).
    enum class Operation { read, write, remove };
    using AccessHook = std::function<void(Operation operation, const QString& serviceName, const QString& key)>;
    // An empty hook removes it.
    static void setAccessHook(AccessHook hook);

private:
    QString service_;
};

}  // namespace skerrow
