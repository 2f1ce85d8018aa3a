#include "platform/credential_store.h"

#include "platform/credential_store_driver.h"
#include "utils/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

// Where a job's end arrives. It lives in the coroutine's frame: a coroutine dropped mid-way
// takes it along, and the job, which deletes itself once done, then tells no one.
class JobReply : public QObject {
    Q_OBJECT
public:
    std::optional<CredentialJobResult> result;
Q_SIGNALS:
    void arrived();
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

// The keyring answers so when an item it had just listed was replaced or removed by another
// call before this one reached it: a race inside the keyring, not a refusal of the user's. The
// bus words it by what the call met: the item's interface gone, or its object ("Object does
// not exist at path", when another program removed the entry in between).
bool itemVanished(const CredentialJobResult& result) {
    return result.status == kCredentialFailed &&
           (result.errorString.contains(QLatin1String("org.freedesktop.Secret.Item")) ||
            result.errorString.contains(QLatin1String("No such object")) ||
            result.errorString.contains(QLatin1String("Object does not exist at path")));
}

// Remembers the store's refusal for the session and raises it; a vanished item only raises.
[[noreturn]] void raise(const CredentialJobResult& result) {
    QString message = result.errorString;
    if (message.isEmpty()) message = QStringLiteral("Credential store unavailable (error %1)").arg(result.errorNumber);
    if (itemVanished(result)) throw CredentialStoreUnavailable(message);
    if (!refusalMemo())
        log::error(QStringLiteral("CredentialStore"),
                   QStringLiteral("refused (not asked again until the next unlock): ") + message);
    refusalMemo() = message;
    throw CredentialStoreUnavailable(message);
}

// Runs one job of the module and waits for it without blocking the event loop. A module that
// does not load is no refusal of the user's: it raises without the memo, and the next call
// tries again.
QCoro::Task<CredentialJobResult> runJob(CredentialJobKind kind, QString service, QString key, QString value) {
    const CredentialJobStarter start = credentialJobStarter();
    JobReply reply;
    auto done = [to = QPointer<JobReply>(&reply)](const CredentialJobResult& result) {
        if (!to) return;
        to->result = result;
        emit to->arrived();
    };
    CredentialJobRequest request;
    request.kind = kind;
    request.service = std::move(service);
    request.key = std::move(key);
    request.value = std::move(value);
    request.done = std::move(done);
    if (!start(request)) {
        log::error(QStringLiteral("CredentialStore"),
                   QStringLiteral("The credential store module could not start a job"));
        throw CredentialStoreUnavailable(QStringLiteral("The credential store could not start the operation"));
    }
    if (!reply.result) co_await qCoro(&reply, &JobReply::arrived);
    co_return std::move(*reply.result);
}

// A job that met a vanished item is asked again (twice at most): the keyring has settled by then.
QCoro::Task<CredentialJobResult> runSettledJob(CredentialJobKind kind, QString service, QString key, QString value) {
    CredentialJobResult result = co_await runJob(kind, service, key, value);
    for (int again = 0; again < 2 && itemVanished(result); ++again) {
        log::info(QStringLiteral("CredentialStore"), QStringLiteral("an entry changed under the call; asking again: ") +
                                                        result.errorString);
        result = co_await runJob(kind, service, key, value);
    }
    co_return result;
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
    const CredentialJobResult result = co_await runSettledJob(CredentialJobKind::read, service_, key, QString());
    switch (result.status) {
        case kCredentialOk:
            co_return QString(result.text);
        case kCredentialEntryNotFound:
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
            raise(result);
    }
}

QCoro::Task<void> CredentialStore::write(QString key, QString value) {
    reportAccess(Operation::write, service_, key);
    throwIfRefused();
    const CredentialJobResult result = co_await runSettledJob(CredentialJobKind::write, service_, key, value);
    if (result.status != kCredentialOk) raise(result);
}

QCoro::Task<void> CredentialStore::remove(QString key) {
    reportAccess(Operation::remove, service_, key);
    throwIfRefused();
    const CredentialJobResult result = co_await runSettledJob(CredentialJobKind::remove, service_, key, QString());
    if (result.status != kCredentialOk && result.status != kCredentialEntryNotFound) raise(result);
}

}  // namespace skerrow

#include "credential_store.moc"
