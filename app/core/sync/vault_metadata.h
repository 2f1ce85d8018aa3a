#pragma once

// The cloud registry's records: one synced vault and one device that syncs. Their JSON forms
// keep a fixed key order; a value of the wrong kind makes the record (and so the whole registry
// file) unreadable, which the registry then refuses to write over.

#include "core/sync/vault_identity.h"  // sanitizeVaultDisplayName
#include "utils/app_api.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace skerrow {

// "2027-01-01T10:00:00.000Z": the time in UTC to the millisecond.
SKERROW_APP_API QString registryTimeText(const QDateTime& at);
// Lenient ISO-8601: fractions of any length, a space for "T", a zone or none (local time), a
// date alone; none for anything else.
SKERROW_APP_API std::optional<QDateTime> parseRegistryTime(const QString& text);

struct SKERROW_APP_API VaultMetadata {
    QString vaultId;
    QString displayName;
    QDateTime createdAt;
    std::optional<QDateTime> lastSyncAt;
    std::optional<QString> lastSyncDeviceId;
    std::optional<QString> lastSyncDeviceName;
    std::optional<QString> description;
    bool isEncrypted = true;
    std::optional<QDateTime> displayNameUpdatedAt;

    json::Object toJson() const;
    // TypeError for a value of the wrong kind; absent fields take their defaults.
    static VaultMetadata fromJson(const json::Value& value);

    // Each given field replaces the stored one; every other field is kept.
    struct Changes {
        std::optional<QString> displayName;
        std::optional<QDateTime> displayNameUpdatedAt;
        std::optional<QDateTime> lastSyncAt;
        std::optional<QString> lastSyncDeviceId;
        std::optional<QString> lastSyncDeviceName;
    };
    VaultMetadata copyWith(const Changes& changes) const;

    QString toString() const;
};

struct SKERROW_APP_API DeviceInfo {
    QString deviceId;
    QString deviceName = QStringLiteral("Unknown");
    QString platform = QStringLiteral("unknown");
    QDateTime registeredAt;
    QDateTime lastSeenAt;
    std::optional<QString> appVersion;

    json::Object toJson() const;
    static DeviceInfo fromJson(const json::Value& value);
    DeviceInfo copyWith(const QDateTime& lastSeen) const;
    QString toString() const;

    // "Linux (host)", "Windows (host)", ...; "Unknown Device" when the host name is unknown.
    static QString generateDeviceName();
    // The same from given parts (the system's lower-case identifier and its host name).
    static QString deviceNameFor(const QString& platform, const QString& hostName);
    // The lower-case identifier of this system: "linux", "windows", "macos", ...
    static QString currentPlatform();
};

}  // namespace skerrow
