#include "core/sync/cloud_registry.h"

#include "config/s.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"  // isWeakEtag, opaqueEtag
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QRandomGenerator>
#include <functional>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("CloudRegistry");

QDateTime now() { return Clock::current().now(); }

QString keyOf(const VaultMetadata& v) { return v.vaultId; }
QString keyOf(const DeviceInfo& d) { return d.deviceId; }

template <typename Record>
qsizetype indexOf(const QList<Record>& records, const QString& id) {
    for (qsizetype i = 0; i < records.size(); ++i)
        if (keyOf(records[i]) == id) return i;
    return -1;
}

// A pause of varying length, so that devices that collided do not collide again.
QCoro::Task<void> backOff() {
    co_await sleepFor(QRandomGenerator::global()->bounded(CloudRegistry::kBackOffMinMs, CloudRegistry::kBackOffMaxMs));
}

template <typename Record>
QString fileText(const QString& listKey, const QList<Record>& records) {
    json::Array list;
    for (const Record& r : records) list.push_back(r.toJson());
    json::Object file;
    file["version"] = 1;
    file[listKey.toStdString()] = std::move(list);
    file["updatedAt"] = json::str(registryTimeText(now()));
    return QString::fromUtf8(json::writeIndentedUtf8(file));
}

}  // namespace

RegistryUnreadable::RegistryUnreadable(QString path, QString reason)
    : IoError(ErrorCode::damaged, S::currentOrEnglish().sync_registry_unreadable()),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

// What one read of a registry file gave.
template <typename Record>
struct CloudRegistry::Loaded {
    QList<Record> records;
    bool exists = false;
    std::optional<QString> etag;
    std::optional<QString> unreadable;  // why the file that is there cannot be read
    std::optional<QString> unparsed;    // the text that did not parse
};

// One change of a list: edits the records read and names the record it touched, or gives none
// when nothing is to be written.
template <typename Record>
struct CloudRegistry::Change {
    std::function<std::optional<Record>(QList<Record>&)> apply;
};

struct CloudRegistry::Tag {
    enum Kind { use, movedOn, none } kind = none;
    QString value;
};

QString CloudRegistry::folderPath() { return QStringLiteral(".skerrow"); }
QString CloudRegistry::registryPath() { return QStringLiteral(".skerrow/registry.json"); }
QString CloudRegistry::devicesPath() { return QStringLiteral(".skerrow/devices.json"); }

CloudRegistry::CloudRegistry(WebDavClient& client) : client_(client) {}

template <typename Record>
QCoro::Task<CloudRegistry::Loaded<Record>> CloudRegistry::load(QString path, QString listKey) {
    Loaded<Record> loaded = co_await loadOnce<Record>(path, listKey);
    for (int i = 0; i < kRereads && loaded.unparsed; ++i) {
        co_await sleepFor(kRereadMs);
        Loaded<Record> again = co_await loadOnce<Record>(path, listKey);
        const bool same = again.unparsed == loaded.unparsed;
        loaded = std::move(again);
        if (same) break;  // damage, not a write under way
    }
    co_return loaded;
}

template <typename Record>
QCoro::Task<CloudRegistry::Loaded<Record>> CloudRegistry::loadOnce(QString path, QString listKey) {
    Loaded<Record> out;
    TextWithEtag read;
    try {
        read = co_await client_.readTextWithEtag(path);
    } catch (const AuthRequired&) {
        throw;
    } catch (const std::exception& e) {
        // Not known to be missing: counts as there and unreadable.
        out.exists = true;
        out.unreadable = errorText(e);
        co_return out;
    }
    if (!read.text) co_return out;
    out.exists = true;
    out.etag = read.etag;
    if (read.text->trimmed().isEmpty()) co_return out;
    try {
        const json::Object file = json::parseObject(*read.text);
        const std::string key = listKey.toStdString();
        if (const json::Value* list = file.if_contains(key); list && !list->is_null())
            for (const json::Value& item : json::asArray(*list, key)) out.records.append(Record::fromJson(item));
    } catch (const std::exception& e) {
        out.records.clear();
        out.unreadable = errorText(e);
        out.unparsed = read.text;
    }
    co_return out;
}

QCoro::Task<CloudRegistry::Tag> CloudRegistry::strongTag(QString path, QString read) {
    // A weak tag (Apache's for a file changed within the last second) never matches If-Match.
    if (!isWeakEtag(read)) co_return Tag{Tag::use, read};
    const qint64 deadline = Clock::current().nowMs() + kStrongTagWaitMs;
    for (;;) {
        const std::optional<QString> current = co_await client_.headEtag(path);
        if (!current || opaqueEtag(*current) != opaqueEtag(read)) co_return Tag{Tag::movedOn, {}};
        if (!isWeakEtag(*current)) co_return Tag{Tag::use, *current};
        if (Clock::current().nowMs() >= deadline) co_return Tag{};
        co_await sleepFor(kStrongTagPollMs);
    }
}

template <typename Record>
QCoro::Task<Record> CloudRegistry::change(QString path, QString listKey, Change<Record> step) {
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        Loaded<Record> loaded = co_await load<Record>(path, listKey);
        if (loaded.unreadable) {
            log::error(kTag, QStringLiteral("%1 cannot be read (%2); not overwritten").arg(path, *loaded.unreadable));
            throw RegistryUnreadable(path, *loaded.unreadable);
        }
        const std::optional<Record> touched = step.apply(loaded.records);
        if (!touched) co_return Record{};

        try {
            co_await client_.ensureDir(folderPath());
        } catch (const AuthRequired&) {
            throw;
        } catch (const std::exception&) {
            // The write itself reports a folder that could not be made.
        }
        if (!loaded.exists) {
            // The server cannot create only-if-missing: put an empty list first, which loses
            // nothing when another device's first write races it, then change under its tag.
            co_await client_.writeText(path, fileText(listKey, QList<Record>{}));
            continue;
        }
        const QString text = fileText(listKey, loaded.records);

        Tag tag;
        if (loaded.etag) tag = co_await strongTag(path, *loaded.etag);
        if (tag.kind == Tag::movedOn) {
            co_await backOff();
            continue;
        }
        bool preconditionFailed = false;
        try {
            if (tag.kind == Tag::use)
                co_await client_.writeText(path, text, tag.value);
            else
                co_await client_.writeText(path, text);  // a server without tags
        } catch (const HttpError& e) {
            if (e.status() != 412) throw;
            preconditionFailed = true;
        }
        if (preconditionFailed) {
            co_await backOff();  // another device wrote first: make the change on its version
            continue;
        }
        // The server tests If-Match and then writes, so two writes that arrive together can both
        // pass: read back once every such write has landed and make the change again when
        // another device's write dropped the record. A record that is there counts, even when
        // another device changed its fields since (the later write wins a record; two devices
        // that each insisted on their own fields would take turns for ever).
        co_await sleepFor(kSettleMs);
        const Loaded<Record> back = co_await load<Record>(path, listKey);
        if (!back.unreadable && indexOf(back.records, keyOf(*touched)) >= 0) co_return *touched;
        log::info(kTag, QStringLiteral("%1 was replaced by another device's write; trying again").arg(path));
        co_await backOff();
    }
    throw IoError(ErrorCode::conflict,
                  QStringLiteral("%1 kept changing under other devices' writes; not updated").arg(path));
}

QCoro::Task<QList<VaultMetadata>> CloudRegistry::listVaults() {
    const Loaded<VaultMetadata> loaded = co_await load<VaultMetadata>(registryPath(), QStringLiteral("vaults"));
    if (loaded.unreadable)
        log::info(kTag,
                  QStringLiteral("%1 cannot be read (%2); no vaults listed").arg(registryPath(), *loaded.unreadable));
    co_return QList<VaultMetadata>(loaded.records);
}

QCoro::Task<std::optional<VaultMetadata>> CloudRegistry::getVault(QString vaultId) {
    const QList<VaultMetadata> vaults = co_await listVaults();
    const qsizetype at = indexOf(vaults, vaultId);
    if (at < 0) co_return std::nullopt;
    co_return std::optional<VaultMetadata>(vaults[at]);
}

QCoro::Task<void> CloudRegistry::saveVaultRecord(VaultMetadata vault) {
    // Named, not a temporary in the await: the compiler mishandles a braced temporary there.
    Change<VaultMetadata> step{[vault](QList<VaultMetadata>& vaults) -> std::optional<VaultMetadata> {
        const qsizetype at = indexOf(vaults, vault.vaultId);
        if (at >= 0)
            vaults[at] = vault;
        else
            vaults.append(vault);
        return vault;
    }};
    co_await change<VaultMetadata>(registryPath(), QStringLiteral("vaults"), std::move(step));
}

QCoro::Task<void> CloudRegistry::registerVault(VaultMetadata vault) {
    vault.displayName = sanitizeVaultDisplayName(vault.displayName);
    co_await saveVaultRecord(std::move(vault));
}

QCoro::Task<void> CloudRegistry::updateVaultSyncInfo(QString vaultId, QString deviceId, QString deviceName,
                                                     QString displayName,
                                                     std::optional<QDateTime> displayNameUpdatedAt) {
    const QString name = sanitizeVaultDisplayName(displayName);
    Change<VaultMetadata> step{[=](QList<VaultMetadata>& vaults) -> std::optional<VaultMetadata> {
        const qsizetype at = indexOf(vaults, vaultId);
        if (at < 0) return std::nullopt;
        const VaultMetadata& stored = vaults[at];
        VaultMetadata::Changes changes{
            .lastSyncAt = now(), .lastSyncDeviceId = deviceId, .lastSyncDeviceName = deviceName};
        // The newer rename wins.
        if (displayNameUpdatedAt &&
            (!stored.displayNameUpdatedAt || *stored.displayNameUpdatedAt < *displayNameUpdatedAt)) {
            changes.displayName = name;
            changes.displayNameUpdatedAt = displayNameUpdatedAt;
        }
        vaults[at] = stored.copyWith(changes);
        return vaults[at];
    }};
    co_await change<VaultMetadata>(registryPath(), QStringLiteral("vaults"), std::move(step));
}

QCoro::Task<QList<DeviceInfo>> CloudRegistry::listDevices() {
    const Loaded<DeviceInfo> loaded = co_await load<DeviceInfo>(devicesPath(), QStringLiteral("devices"));
    if (loaded.unreadable)
        log::info(kTag,
                  QStringLiteral("%1 cannot be read (%2); no devices listed").arg(devicesPath(), *loaded.unreadable));
    co_return QList<DeviceInfo>(loaded.records);
}

QCoro::Task<DeviceInfo> CloudRegistry::registerDevice(QString deviceId) {
    Change<DeviceInfo> step{[deviceId](QList<DeviceInfo>& devices) -> std::optional<DeviceInfo> {
        const QDateTime at = now();
        const qsizetype i = indexOf(devices, deviceId);
        if (i >= 0) {
            devices[i] = devices[i].copyWith(at);
            return devices[i];
        }
        DeviceInfo d;
        d.deviceId = deviceId;
        d.deviceName = DeviceInfo::generateDeviceName();
        d.platform = DeviceInfo::currentPlatform();
        d.registeredAt = at;
        d.lastSeenAt = at;
        devices.append(d);
        return d;
    }};
    co_return co_await change<DeviceInfo>(devicesPath(), QStringLiteral("devices"), std::move(step));
}

QCoro::Task<QList<VaultMetadata>> CloudRegistry::scanVaultDirectories() {
    QStringList names;
    try {
        names = co_await client_.listDirectory(QString(), false);
    } catch (const AuthRequired&) {
        throw;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Listing the vault folders"), e);
        co_return QList<VaultMetadata>{};
    }
    QList<VaultMetadata> found;
    for (const QString& name : names) {
        if (name.startsWith(u'.') || name.trimmed().isEmpty()) continue;
        try {
            if (!co_await client_.fileExists(name + QStringLiteral("/index.json"))) continue;
            VaultMetadata v;
            v.vaultId = name;
            v.displayName = name;
            v.createdAt = now();
            v.isEncrypted = co_await client_.fileExists(name + QStringLiteral("/mk.json"));
            found.append(v);
        } catch (const AuthRequired&) {
            throw;
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Looking at %1").arg(name), e);
        }
    }
    co_return found;
}

QCoro::Task<QList<VaultMetadata>> CloudRegistry::discoverAllVaults() {
    const QList<VaultMetadata> listed = co_await listVaults();
    if (!listed.isEmpty()) co_return QList<VaultMetadata>(listed);
    const QList<VaultMetadata> found = co_await scanVaultDirectories();
    for (const VaultMetadata& v : found) {
        try {
            // Folder names are registered as they are, not cleaned.
            co_await saveVaultRecord(v);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Registering %1").arg(v.vaultId), e);
        }
    }
    co_return QList<VaultMetadata>(found);
}

}  // namespace skerrow
