#pragma once
// A material library of a test's own: its folder under a fresh data folder, its key in a
// credential store collection of its own, the key removed again at the end. The library is not
// initialised: a test that needs it ready calls init().

#include "core/sticker/material_library_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"

#include "test_support.h"

#include <memory>

namespace skerrow::test {

class MaterialLibraryRig {
public:
    MaterialLibraryRig() {
        AppPaths::setAppDataDirOverride(data.path());
        store = std::make_unique<CredentialStore>(QStringLiteral("skerrow-notes-test-") + uuidV4());
        library = std::make_unique<MaterialLibraryService>(*store);
    }
    ~MaterialLibraryRig() {
        run(store->remove(QStringLiteral("material_library_kek_v1")));
        AppPaths::setAppDataDirOverride({});
    }
    MaterialLibraryRig(const MaterialLibraryRig&) = delete;
    MaterialLibraryRig& operator=(const MaterialLibraryRig&) = delete;

protected:
    TempDir data;
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<MaterialLibraryService> library;
};

}  // namespace skerrow::test
