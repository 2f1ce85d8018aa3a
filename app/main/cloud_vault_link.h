#pragma once

// What the home page does with the cloud sync wizard's answer: the account into the settings
// and its password into the credential store, the local folder made or checked, the cloud
// vault's "mk.json" fetched, the vault password checked against the cloud, the folder's
// identity and sync configuration written, and the vault opened so its first round brings the
// notes down.
//
// Until the password check passes nothing but the fetched "mk.json" goes into the folder, and
// every way out before the vault opens leaves the folder as it was found: what the link wrote
// goes again, and a folder it made is removed once empty. A folder that held files of its own
// keeps them whatever fails.

#include "core/sync/cloud_sync_wizard_model.h"
#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AppSettings;
class SyncClient;
class SyncCrypto;
class SyncKeychain;

class SKERROW_APP_API CloudVaultLink {
public:
    struct Host {
        std::function<AppSettings()> settings;
        std::function<void(const AppSettings&)> saveSettings;
        SyncKeychain* keychain = nullptr;  // none: the process-wide one
        std::shared_ptr<const SyncCrypto> crypto;
        // The store the cloud vault lives in; none: built from the result.
        std::function<std::shared_ptr<SyncClient>(const CloudSyncWizardResult&)> store;
        std::function<QCoro::Task<DialogService::UnlockAnswer>(DialogService::Unlock)> askPassword;
        std::function<QCoro::Task<void>(DialogService::Notice)> inform;
        // The typed password kept for the opening and the first round, and forgotten again.
        std::function<void(QString path, QString password)> handOver;
        std::function<void()> forgetHandOver;
        std::function<QCoro::Task<bool>(QString path)> open;
        std::function<void(QString text, int ms)> snack;
    };

    enum class Outcome { linked, passwordNotSaved, folderFailed, keyFileMissing, cancelled, openFailed };

    // The whole link; messages go through the host.
    static QCoro::Task<Outcome> run(Host host, CloudSyncWizardResult result);

    // The local folder before the link: made with its parents when missing (the folders it made
    // listed, deepest last), fresh when missing or holding nothing but system marker files.
    struct Folder {
        QString path;
        bool fresh = false;
        QStringList made;
    };
    // IoError when it cannot be made or listed.
    static Folder prepareFolder(const QString& path);
    // What a failed link wrote is removed: the vault files and folders when the folder was fresh,
    // the fetched key file either way; then the folders it made, when empty.
    static void cleanUp(const Folder& folder, bool fetchedKeyFile);

    // None when the password opens the cloud vault: its "vault_meta.enc", else its remote
    // index; a vault with neither is empty and takes any password. Else the text to show: a
    // wrong password, or why the check could not be made.
    static QCoro::Task<std::optional<QString>> checkPassword(std::shared_ptr<SyncClient> store,
                                                             std::shared_ptr<const SyncCrypto> crypto, QString vaultId,
                                                             QString mkJsonText, QString password);

    // The store of a result: WebDAV under "<url>/FernVaults/", or the shared folder.
    static std::shared_ptr<SyncClient> storeFor(const CloudSyncWizardResult& result);
    // The credential store's account of a result, empty for the shared folder.
    static QString accountFor(const CloudSyncWizardResult& result);
};

}  // namespace skerrow
