// A credential store module for tests: it keeps entries in memory and answers a key's first
// operations as the keyring does when an item it listed was replaced before the call reached
// it. A key "vanishN:..." fails its first N operations that way, a key "goneN:..." as it does
// when another program removed the item in between.

#include "platform/credential_store_driver.h"

#include <QHash>
#include <QTimer>

using namespace skerrow;

namespace {

QHash<QString, QString>& entries() {
    static QHash<QString, QString> held;
    return held;
}
QHash<QString, int>& failed() {
    static QHash<QString, int> count;
    return count;
}

CredentialJobResult answer(const CredentialJobRequest& request) {
    CredentialJobResult result;
    const QString id = request.service + QLatin1Char('/') + request.key;
    const bool vanish = request.key.startsWith(QLatin1String("vanish"));
    if (vanish || request.key.startsWith(QLatin1String("gone"))) {
        const int failures = request.key.mid(vanish ? 6 : 4, 1).toInt();
        if (failed()[id] < failures) {
            ++failed()[id];
            result.status = kCredentialFailed;
            result.errorNumber = 5;
            result.errorString =
                vanish ? QStringLiteral("No such interface \u201corg.freedesktop.Secret.Item\u201d on object at path "
                                        "/org/freedesktop/secrets/collection/login/2644")
                       : QStringLiteral("Object does not exist at path \u201c/org/freedesktop/secrets/collection/login/2805\u201d");
            return result;
        }
    }
    switch (request.kind) {
        case CredentialJobKind::read:
            if (!entries().contains(id)) {
                result.status = kCredentialEntryNotFound;
                return result;
            }
            result.text = entries().value(id);
            break;
        case CredentialJobKind::write:
            entries().insert(id, request.value);
            break;
        case CredentialJobKind::remove:
            if (!entries().remove(id)) {
                result.status = kCredentialEntryNotFound;
                return result;
            }
            break;
    }
    result.status = kCredentialOk;
    return result;
}

}  // namespace

extern "C" Q_DECL_EXPORT bool skerrowStartCredentialJobV1(const CredentialJobRequest& request) {
    if (!request.done) return false;
    const CredentialJobResult result = answer(request);
    QTimer::singleShot(0, [done = request.done, result] { done(result); });
    return true;
}
