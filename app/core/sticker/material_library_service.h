#pragma once

// The user sticker library: its folder in the application data folder, enabled
// once per process when the credential store (which keeps the library's key)
// answers. The library's items, blobs and cipher grow here. Nothing happens at
// start-up: the first user of the library calls init(), and only then is the
// credential store probed (a write there makes desktops without a default
// keyring ask the user to create one).

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class CredentialStore;

class MaterialLibraryService {
public:
    static MaterialLibraryService& instance();
    explicit MaterialLibraryService(CredentialStore& credentials);

    // Once per process, by the library's first user: probes the credential store, then creates
    // "material_library" and its "blobs" folder. A later call gives the first call's result.
    // Never raises.
    QCoro::Task<bool> init();
    bool isEnabled() const { return enabled_; }
    // "<application data>/material_library" once enabled.
    QString libraryFolder() const { return folder_; }
    QString indexFile() const;
    QString blobFolder() const;

private:
    // Writes, reads back and removes a probe entry; available when "ok" comes back.
    QCoro::Task<bool> cipherAvailable();

    CredentialStore& credentials_;
    std::optional<bool> result_;
    bool started_ = false;
    bool enabled_ = false;
    QString folder_;
};

}  // namespace skerrow
