#include "platform/credential_store.h"

#include "utils/log.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <QMetaObject>

namespace skerrow {

namespace {

// Owns a job while it runs. A coroutine dropped mid-way must not delete a job
// whose backend callback is still pending: such a job deletes itself once done.
class JobHolder {
public:
    explicit JobHolder(QKeychain::Job* job) : job_(job) {
        job_->setAutoDelete(false);
        // Never let the store fall back to a plain settings file.
        job_->setInsecureFallback(false);
    }
    JobHolder(const JobHolder&) = delete;
    JobHolder& operator=(const JobHolder&) = delete;
    ~JobHolder() {
        if (finished_)
            delete job_;
        else
            job_->setAutoDelete(true);
    }

    // Starts the job and waits for it without blocking the event loop.
    QCoro::Task<void> run() {
        // Started from the event loop, so that the awaiter below is connected
        // before the job can report anything.
        QMetaObject::invokeMethod(
            job_, [job = job_] { job->start(); }, Qt::QueuedConnection);
        co_await qCoro(job_, &QKeychain::Job::finished);
        finished_ = true;
    }

    QKeychain::Error error() const { return job_->error(); }

    // Remembers the refusal for the session and raises it.
    [[noreturn]] void raise() const;

private:
    QKeychain::Job* job_;
    bool finished_ = false;
};

CredentialStore::AccessHook& accessHook() {
    static CredentialStore::AccessHook hook;
    return hook;
}

void reportAccess(CredentialStore::Operation operation, const QString& service, const QString& key) {
    if (const CredentialStore::AccessHook& hook = accessHook()) hook(operation, service, key);
}

std::optional<QString>& refusalMemo() {
    static std::optional<QString> memo;
    return memo;
}

// A refusal already given: the operating system is not asked (nor its prompt shown) again.
void throwIfRefused() {
    if (const std::optional<QString>& memo = refusalMemo()) throw CredentialStoreUnavailable(*memo);
}

void JobHolder::raise() const {
    QString message = job_->errorString();
    if (message.isEmpty()) message = QStringLiteral("Credential store unavailable (error %1)").arg(int(job_->error()));
    if (!refusalMemo())
        log::error(QStringLiteral("CredentialStore"),
                   QStringLiteral("refused (not asked again until the next unlock): ") + message);
    refusalMemo() = message;
    throw CredentialStoreUnavailable(message);
}

}  // namespace

std::optional<QString> CredentialStore::refusal() { return refusalMemo(); }

void CredentialStore::forgetRefusal() { refusalMemo().reset(); }

void CredentialStore::setAccessHook(AccessHook hook) { accessHook() = std::move(hook); }

QString CredentialStore::defaultServiceName() { return QStringLiteral("skerrow-notes"); }

CredentialStore::CredentialStore(QString serviceName) : service_(std::move(serviceName)) {}

CredentialStore& CredentialStore::instance() {
    static CredentialStore store;
    return store;
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key) {
    reportAccess(Operation::read, service_, key);
    throwIfRefused();
    auto* job = new QKeychain::ReadPasswordJob(service_);
    JobHolder holder(job);
    job->setKey(key);
    co_await holder.run();
    switch (holder.error()) {
        case QKeychain::NoError:
            co_return job->textData();
        case QKeychain::EntryNotFound:
            co_return std::nullopt;
        default:
            holder.raise();
    }
}

QCoro::Task<void> CredentialStore::write(QString key, QString value) {
    reportAccess(Operation::write, service_, key);
    throwIfRefused();
    auto* job = new QKeychain::WritePasswordJob(service_);
    JobHolder holder(job);
    job->setKey(key);
    job->setTextData(value);
    co_await holder.run();
    if (holder.error() != QKeychain::NoError) holder.raise();
}

QCoro::Task<void> CredentialStore::remove(QString key) {
    reportAccess(Operation::remove, service_, key);
    throwIfRefused();
    auto* job = new QKeychain::DeletePasswordJob(service_);
    JobHolder holder(job);
    job->setKey(key);
    co_await holder.run();
    const auto error = holder.error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) holder.raise();
}

}  // namespace skerrow
