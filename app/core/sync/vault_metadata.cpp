#include "core/sync/vault_metadata.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QSysInfo>

namespace skerrow {

namespace {

QDateTime now() { return Clock::current().now(); }

// A time member: none when absent, null or not a date; a value that is not a text is a
// TypeError unless lenient.
std::optional<QDateTime> optTime(const json::Object& o, std::string_view key, bool lenient = false) {
    const json::Value* v = o.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) {
        if (lenient) return std::nullopt;
        throw TypeError(QStringLiteral("%1 is not a text").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    return parseRegistryTime(json::toQString(v->as_string()));
}

void putOptional(json::Object& o, std::string_view key, const std::optional<QString>& text) {
    if (text) o[key] = json::str(*text);
}

void putOptional(json::Object& o, std::string_view key, const std::optional<QDateTime>& at) {
    if (at) o[key] = json::str(registryTimeText(*at));
}

QString timeOrNull(const std::optional<QDateTime>& at) { return at ? registryTimeText(*at) : QStringLiteral("null"); }

}  // namespace

QString registryTimeText(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseRegistryTime(const QString& text) {
    const QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at;
}

json::Object VaultMetadata::toJson() const {
    json::Object o;
    o["vaultId"] = json::str(vaultId);
    o["displayName"] = json::str(displayName);
    o["createdAt"] = json::str(registryTimeText(createdAt));
    putOptional(o, "lastSyncAt", lastSyncAt);
    putOptional(o, "lastSyncDeviceId", lastSyncDeviceId);
    putOptional(o, "lastSyncDeviceName", lastSyncDeviceName);
    putOptional(o, "description", description);
    o["isEncrypted"] = isEncrypted;
    putOptional(o, "displayNameUpdatedAt", displayNameUpdatedAt);
    return o;
}

VaultMetadata VaultMetadata::fromJson(const json::Value& value) {
    const json::Object& o = json::asObject(value, "vault record");
    VaultMetadata v;
    v.vaultId = json::stringOr(o, "vaultId", QString());
    if (v.vaultId.isEmpty())
        log::info(QStringLiteral("VaultMetadata"), QStringLiteral("WARNING: fromJson got empty vaultId"));
    v.displayName = json::stringOr(o, "displayName", v.vaultId);
    v.createdAt = optTime(o, "createdAt").value_or(now());
    v.lastSyncAt = optTime(o, "lastSyncAt");
    v.lastSyncDeviceId = json::optString(o, "lastSyncDeviceId");
    v.lastSyncDeviceName = json::optString(o, "lastSyncDeviceName");
    v.description = json::optString(o, "description");
    v.isEncrypted = json::boolOr(o, "isEncrypted", true);
    v.displayNameUpdatedAt = optTime(o, "displayNameUpdatedAt", true);
    return v;
}

VaultMetadata VaultMetadata::copyWith(const Changes& changes) const {
    VaultMetadata v = *this;
    if (changes.displayName) v.displayName = *changes.displayName;
    if (changes.displayNameUpdatedAt) v.displayNameUpdatedAt = changes.displayNameUpdatedAt;
    if (changes.lastSyncAt) v.lastSyncAt = changes.lastSyncAt;
    if (changes.lastSyncDeviceId) v.lastSyncDeviceId = changes.lastSyncDeviceId;
    if (changes.lastSyncDeviceName) v.lastSyncDeviceName = changes.lastSyncDeviceName;
    return v;
}

QString VaultMetadata::toString() const {
    return QStringLiteral("VaultMetadata(id: %1, name: %2, lastSync: %3)")
        .arg(vaultId, displayName, timeOrNull(lastSyncAt));
}

json::Object DeviceInfo::toJson() const {
    json::Object o;
    o["deviceId"] = json::str(deviceId);
    o["deviceName"] = json::str(deviceName);
    o["platform"] = json::str(platform);
    o["registeredAt"] = json::str(registryTimeText(registeredAt));
    o["lastSeenAt"] = json::str(registryTimeText(lastSeenAt));
    putOptional(o, "appVersion", appVersion);
    return o;
}

DeviceInfo DeviceInfo::fromJson(const json::Value& value) {
    const json::Object& o = json::asObject(value, "device record");
    DeviceInfo d;
    d.deviceId = json::stringOr(o, "deviceId", QString());
    d.deviceName = json::stringOr(o, "deviceName", QStringLiteral("Unknown"));
    d.platform = json::stringOr(o, "platform", QStringLiteral("unknown"));
    d.registeredAt = optTime(o, "registeredAt").value_or(now());
    d.lastSeenAt = optTime(o, "lastSeenAt").value_or(now());
    d.appVersion = json::optString(o, "appVersion");
    return d;
}

DeviceInfo DeviceInfo::copyWith(const QDateTime& lastSeen) const {
    DeviceInfo d = *this;
    d.lastSeenAt = lastSeen;
    return d;
}

QString DeviceInfo::toString() const {
    return QStringLiteral("DeviceInfo(id: %1, name: %2, platform: %3)").arg(deviceId, deviceName, platform);
}

QString DeviceInfo::currentPlatform() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

QString DeviceInfo::deviceNameFor(const QString& platform, const QString& hostName) {
    if (hostName.trimmed().isEmpty()) return QStringLiteral("Unknown Device");
    static const QList<std::pair<QString, QString>> names{
        {QStringLiteral("windows"), QStringLiteral("Windows")}, {QStringLiteral("macos"), QStringLiteral("Mac")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},     {QStringLiteral("android"), QStringLiteral("Android")},
        {QStringLiteral("ios"), QStringLiteral("iOS")},
    };
    QString shown = QStringLiteral("Device");
    for (const auto& [id, name] : names)
        if (id == platform) shown = name;
    return QStringLiteral("%1 (%2)").arg(shown, hostName);
}

QString DeviceInfo::generateDeviceName() { return deviceNameFor(currentPlatform(), QSysInfo::machineHostName()); }

}  // namespace skerrow
