#include "platform/credential_store_driver.h"

#include "platform/credential_store.h"
#include "platform/module_places.h"
#include "utils/log.h"

namespace skerrow {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_credential_store"), kCredentialJobEntry,
                             reinterpret_cast<const void*>(&credentialJobStarter),
#ifdef SKERROW_CREDENTIAL_STORE_BUILT_AT
                             QStringLiteral(SKERROW_CREDENTIAL_STORE_BUILT_AT)
#else
                             QString()
#endif
    );
    return entry;
}

}  // namespace

CredentialJobStarter credentialJobStarter() {
    QString reason;
    if (auto starter = reinterpret_cast<CredentialJobStarter>(module().get(&reason))) return starter;
    log::error(QStringLiteral("CredentialStore"), QStringLiteral("The credential store module did not load: ") + reason);
    throw CredentialStoreUnavailable(QStringLiteral("The credential store could not be loaded"));
}

bool credentialStoreModuleLoaded() { return module().loaded(); }

void setCredentialStorePlaces(QStringList newPlaces) { module().setPlaces(std::move(newPlaces)); }

}  // namespace skerrow
