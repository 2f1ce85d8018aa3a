// Runs credential-store operations and prints one line per operation, so that a
// test can watch how they fail in an environment it sets up (no keyring reachable).
// Usage: credential_store_child SERVICE
#include "core/vault_keychain.h"
#include "platform/credential_store.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    CredentialStore store(QString::fromLocal8Bit(argv[1]));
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
