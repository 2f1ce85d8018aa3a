// Runs credential-store operations and prints one line per operation, so that a
// test can watch how they fail in an environment it sets up (no keyring reachable).
// Usage: credential_store_child SERVICE
//        credential_store_child SERVICE locked   (in a session bus of its own with an
//        unlocked keyring: locks it, so that the next operation needs a prompt that no one
//        answers, then unlocks it again behind the store's back)
#include "core/vault_keychain.h"
#include "platform/credential_store.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <cstdio>
#include <functional>

using namespace skerrow;

namespace {

void report(const char* op, const std::function<QString()>& body) {
    QString result;
    try {
        result = body();
    } catch (const CredentialStoreUnavailable& e) {
        result = QStringLiteral("unavailable:") + e.message();
    } catch (const std::exception& e) {
        result = QStringLiteral("other:") + errorText(e);
    }
    std::printf("%s=%s\n", op, result.toUtf8().constData());
    std::fflush(stdout);
}

QString optionalText(const std::optional<QString>& v) {
    return v ? QStringLiteral("value:") + *v : QStringLiteral("none");
}

// The keyring's secret as its bus interface carries it.
struct BusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& a, const BusSecret& s) {
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, BusSecret& s) {
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

}  // namespace

Q_DECLARE_METATYPE(BusSecret)

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

QString lockLogin() {
    QDBusInterface service(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
    const QDBusMessage reply = service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)}));
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("ok");
}

// Unlocks the login keyring with its password, without a prompt.
QString unlockLogin(const QByteArray& password) {
    qDBusRegisterMetaType<BusSecret>();
    QDBusInterface service(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
    const QDBusMessage opened =
        service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() == QDBusMessage::ErrorMessage || opened.arguments().size() < 2) return opened.errorMessage();
    BusSecret secret{opened.arguments().at(1).value<QDBusObjectPath>(), {}, password, QStringLiteral("text/plain")};
    QDBusInterface internal(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"), QDBusConnection::sessionBus());
    const QDBusMessage reply = internal.call(QStringLiteral("UnlockWithMasterPassword"), QVariant::fromValue(QDBusObjectPath(kLogin)),
                                             QVariant::fromValue(secret));
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("ok");
}

int runLocked(CredentialStore& store) {
    const QString kept = QStringLiteral("kept-entry");
    report("write", [&] {
        waitForTask(store.write(kept, QStringLiteral("1")));
        return QStringLiteral("ok");
    });
    report("lock", [] { return lockLogin(); });
    // Each needs the keyring unlocked: a prompt no one answers. The lookup itself says "no
    // such entry" then; the entry is there, locked.
    report("lockedRead", [&] { return optionalText(waitForTask(store.read(kept))); });
    CredentialStore::forgetRefusal();
    report("lockedWrite", [&] {
        waitForTask(store.write(QStringLiteral("other-entry"), QStringLiteral("2")));
        return QStringLiteral("ok");
    });
    report("unlock", [] { return unlockLogin("pw"); });
    // The keyring would answer now; the refusal stands until the next unlock attempt.
    report("readAfterRefusal", [&] { return optionalText(waitForTask(store.read(kept))); });
    report("writeAfterRefusal", [&] {
        waitForTask(store.write(kept, QStringLiteral("3")));
        return QStringLiteral("ok");
    });
    CredentialStore::forgetRefusal();
    report("readAfterForget", [&] { return optionalText(waitForTask(store.read(kept))); });
    report("remove", [&] {
        waitForTask(store.remove(kept));
        return QStringLiteral("ok");
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    CredentialStore store(QString::fromLocal8Bit(argv[1]));
    if (argc > 2 && QByteArray(argv[2]) == "locked") return runLocked(store);
    VaultKeychain keychain(store);
    const QString key = QStringLiteral("child-entry");

    report("read", [&] { return optionalText(waitForTask(store.read(key))); });
    report("write", [&] {
        waitForTask(store.write(key, QStringLiteral("v")));
        return QStringLiteral("ok");
    });
    report("remove", [&] {
        waitForTask(store.remove(key));
        return QStringLiteral("ok");
    });
    report("readMkFingerprint",
           [&] { return optionalText(waitForTask(keychain.readMkFingerprint(QStringLiteral("id")))); });
    report("readPassword", [&] { return optionalText(waitForTask(keychain.readPassword(QStringLiteral("/v")))); });
    report("savePassword", [&] {
        waitForTask(keychain.savePassword(QStringLiteral("/v"), QStringLiteral("pw")));
        return QStringLiteral("ok");
    });
    return 0;
}
