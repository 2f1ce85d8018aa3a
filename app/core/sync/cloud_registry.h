#pragma once

// The list of vaults synced on a WebDAV server and of the devices that sync them, kept beside
// the vault folders in ".skerrow/registry.json" and ".skerrow/devices.json", so that another
// machine can offer the vaults by name before it holds any of their data. The client's base is
// the collection that holds the vault folders.
//
// Listings are forgiving: refused credentials raise AuthRequired, any other failure lists empty.
// Changes are not: a file that is there but cannot be read (it does not parse, holds a value of
// the wrong kind, or the read fails other than not-found) is never written over, since the
// list written back would lack every record in it; the change fails with RegistryUnreadable.
//
// Two devices changing a file at once both keep their records: a change is written with
// If-Match on the tag the file was read under, read back a moment later (the server tests the
// tag and then writes, so writes that arrive together can both pass), and made again on a fresh
// read when the file moved on or lost the record. The server takes no "create only if
// missing", so a missing file is first put as an empty list (two at once lose nothing). Within
// one record the later write wins.

#include "core/sync/vault_metadata.h"
#include "utils/app_api.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class WebDavClient;

// A registry or device file exists but cannot be read; nothing was written. Its message is the
// user's text.
class SKERROW_APP_API RegistryUnreadable : public IoError {
public:
    RegistryUnreadable(QString path, QString reason);
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

class SKERROW_APP_API CloudRegistry {
public:
    static QString folderPath();    // ".skerrow"
    static QString registryPath();  // ".skerrow/registry.json"
    static QString devicesPath();   // ".skerrow/devices.json"
    // Tries of one change against other devices' writes before it gives up.
    static constexpr int kMaxAttempts = 12;
    // How long a change waits for a just-written file's weak tag to turn strong.
    static constexpr qint64 kStrongTagWaitMs = 3000;
    static constexpr qint64 kStrongTagPollMs = 100;
    // How long after its write a change reads the file back, and the pause before a new try.
    static constexpr qint64 kSettleMs = 500;
    static constexpr int kBackOffMinMs = 50;
    static constexpr int kBackOffMaxMs = 400;
    // A file that does not parse is read again this often, this far apart, while its text changes:
    // a reader can meet another device's write part-way, and damage reads the same each time.
    static constexpr int kRereads = 5;
    static constexpr qint64 kRereadMs = 100;

    // The client stays the caller's: the registry neither owns nor closes it.
    explicit CloudRegistry(WebDavClient& client);

    QCoro::Task<QList<VaultMetadata>> listVaults();
    QCoro::Task<std::optional<VaultMetadata>> getVault(QString vaultId);
    // Replaces the record with the same id in place, else appends; the display name is cleaned.
    QCoro::Task<void> registerVault(VaultMetadata vault);
    // The last-sync fields of a listed vault; its name only when the given time is newer than
    // the stored one (or none is stored). An unlisted vault: nothing is written.
    QCoro::Task<void> updateVaultSyncInfo(QString vaultId, QString deviceId, QString deviceName, QString displayName,
                                          std::optional<QDateTime> displayNameUpdatedAt);

    QCoro::Task<QList<DeviceInfo>> listDevices();
    // A listed device gets a new lastSeenAt; an unlisted one is added. Returns the stored record.
    QCoro::Task<DeviceInfo> registerDevice(QString deviceId);

    // The registered vaults; when none are, the vault folders found on the server (a folder
    // with "index.json"; encrypted when it holds "mk.json"), each registered.
    QCoro::Task<QList<VaultMetadata>> discoverAllVaults();

private:
    template <typename Record>
    struct Loaded;
    template <typename Record>
    struct Change;
    struct Tag;

    template <typename Record>
    QCoro::Task<Loaded<Record>> load(QString path, QString listKey);
    template <typename Record>
    QCoro::Task<Loaded<Record>> loadOnce(QString path, QString listKey);
    template <typename Record>
    QCoro::Task<Record> change(QString path, QString listKey, Change<Record> step);
    QCoro::Task<Tag> strongTag(QString path, QString read);
    QCoro::Task<void> saveVaultRecord(VaultMetadata vault);
    QCoro::Task<QList<VaultMetadata>> scanVaultDirectories();

    WebDavClient& client_;
};

}  // namespace skerrow
