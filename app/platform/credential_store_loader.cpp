#include "platform/credential_store_driver.h"

#include "platform/credential_store.h"
#include "platform/module_places.h"
#include "utils/log.h"

#include <mutex>

namespace skerrow {

namespace {

constexpr auto kModuleName = "app_credential_store";  // the platform's prefix and suffix added by QLibrary

std::mutex mutex;
QStringList places;  // empty: the default ones
CredentialJobStarter starter = nullptr;

}  // namespace

QStringList defaultCredentialStorePlaces() {
#ifdef SKERROW_CREDENTIAL_STORE_BUILT_AT
    const QString builtAt = QStringLiteral(SKERROW_CREDENTIAL_STORE_BUILT_AT);
#else
    const QString builtAt;
#endif
    return modulePlaces(reinterpret_cast<const void*>(&credentialJobStarter), QLatin1String(kModuleName), builtAt);
}

CredentialJobStarter credentialJobStarter() {
    const std::lock_guard lock(mutex);
    if (starter) return starter;
    QString reason;
    starter = reinterpret_cast<CredentialJobStarter>(
        loadModuleEntry(places.isEmpty() ? defaultCredentialStorePlaces() : places, kCredentialJobEntry, &reason));
    if (starter) return starter;
    log::error(QStringLiteral("CredentialStore"),
               QStringLiteral("The credential store module did not load: ") + reason);
    throw CredentialStoreUnavailable(QStringLiteral("The credential store could not be loaded"));
}

bool credentialStoreModuleLoaded() {
    const std::lock_guard lock(mutex);
    return starter != nullptr;
}

void setCredentialStorePlaces(QStringList newPlaces) {
    const std::lock_guard lock(mutex);
    places = std::move(newPlaces);
    starter = nullptr;
}

}  // namespace skerrow
