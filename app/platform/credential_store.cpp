#include "platform/credential_store.h"

#include "utils/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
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

#ifdef Q_OS_LINUX
// After a lookup that found nothing: whether the keyring holds the entry but stayed locked
// (its unlock prompt was cancelled or could not show), which the lookup reports as no entry.
// The Secret Service answers a search without prompting.
QCoro::Task<bool> heldLocked(QString service, QString key) {
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    // Only a keyring already running is asked: a desktop with another store gets none started.
    call.setAutoStartService(false);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) co_return false;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return unlocked.isEmpty() && !locked.isEmpty();
}
#endif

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
#ifdef Q_OS_LINUX
            if (co_await heldLocked(service_, key)) {
                const QString message = QStringLiteral("The keyring stayed locked");
                log::error(QStringLiteral("CredentialStore"),
                           QStringLiteral("refused (not asked again until the next unlock): ") + message);
                refusalMemo() = message;
                throw CredentialStoreUnavailable(message);
            }
#endif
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
