#include "core/sync/vault_sync_config.h"

#include "config/s.h"
#include "core/sync/sync_activity_log.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/damaged_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncConfig");

std::optional<bool> optBoolStrict(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (!it->value().is_bool())
        throw TypeError(
            QStringLiteral("\"%1\" must be a boolean").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return it->value().get_bool();
}

std::optional<QString> optStringStrict(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (!it->value().is_string())
        throw TypeError(
            QStringLiteral("\"%1\" must be a string").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return json::toQString(it->value().get_string());
}

// The record of the file's bytes; FormatError or TypeError when they do not decode.
VaultSyncConfig decode(const QByteArray& bytes) {
    const json::Value v = json::parseUtf8(bytes);
    if (!v.is_object()) throw TypeError(QStringLiteral("not a JSON object"));
    return VaultSyncConfig::fromJson(v.get_object());
}

// Moves a damaged file out of the way and says so in the vault's activity log.
void setAside(const QString& vaultDir, const QString& path, const QString& problem, SyncActivityLog* log) {
    const QString kept = QFileInfo(fileio::setAsideDamaged(path)).fileName();
    log::error(kTag, QStringLiteral("sync_config.json is damaged (%1); kept as %2").arg(problem, kept));
    const QString line = S::currentOrEnglish().sync_config_damaged_kept(kept);
    if (log) {
        log->addLine(line, true);
    } else {
        SyncActivityLog fileLog(vaultDir);
        fileLog.addLine(line, true);  // its write goes on after the log object
    }
}

}  // namespace

const VaultSyncConfig& VaultSyncConfig::defaults() {
    static const VaultSyncConfig d;
    return d;
}

VaultSyncConfig::VaultSyncConfig(bool enabled, int intervalSeconds, std::optional<QString> remotePath,
                                 QString conflictPolicy, bool syncReminders)
    : enabled_(enabled),
      intervalSeconds_(intervalSeconds),
      remotePath_(std::move(remotePath)),
      conflictPolicy_(std::move(conflictPolicy)),
      syncReminders_(syncReminders) {}

QString VaultSyncConfig::filePath(const QString& vaultDir) {
    return QDir(vaultDir).filePath(QStringLiteral(".sync/sync_config.json"));
}

VaultSyncConfig VaultSyncConfig::fromJson(const json::Object& o) {
    VaultSyncConfig c;
    c.enabled_ = optBoolStrict(o, "enabled").value_or(false);
    if (const auto it = o.find("intervalSeconds"); it != o.end()) {
        const std::optional<double> n = json::numberValue(it->value());
        if (!n) throw TypeError(QStringLiteral("\"intervalSeconds\" must be a number"));
        if (const std::optional<std::int64_t> i = json::integerValue(it->value()))
            c.intervalSeconds_ =
                int(std::clamp<std::int64_t>(*i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        else
            c.intervalSeconds_ = int(std::clamp(std::trunc(*n), double(std::numeric_limits<int>::min()),
                                                double(std::numeric_limits<int>::max())));
    }
    c.remotePath_ = optStringStrict(o, "remotePath");
    c.conflictPolicy_ = optStringStrict(o, "conflictPolicy").value_or(QStringLiteral("keep_both"));
    c.syncReminders_ = optBoolStrict(o, "syncReminders").value_or(false);
    return c;
}

json::Object VaultSyncConfig::toJson() const {
    json::Object o;
    o["enabled"] = enabled_;
    o["intervalSeconds"] = intervalSeconds_;
    if (remotePath_) o["remotePath"] = json::str(*remotePath_);
    o["conflictPolicy"] = json::str(conflictPolicy_);
    o["syncReminders"] = syncReminders_;
    return o;
}

QByteArray VaultSyncConfig::toFileText() const { return json::writeIndentedUtf8(toJson(), 2); }

VaultSyncConfig VaultSyncConfig::loadSync(const QString& vaultDir, SyncActivityLog* log) {
    const QString path = filePath(vaultDir);
    std::optional<QByteArray> bytes;
    try {
        bytes = fileio::readIfExistsNoFollow(path);
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("sync_config.json cannot be read: ") + e.message());
        return defaults();
    }
    if (!bytes) return defaults();
    try {
        return decode(*bytes);
    } catch (const AppError& e) {
        try {
            setAside(vaultDir, path, e.message(), log);
        } catch (const AppError& failed) {
            log::error(kTag, QStringLiteral("damaged sync_config.json could not be set aside: ") + failed.message());
        }
    }
    return defaults();
}

QCoro::Task<void> VaultSyncConfig::save(QString vaultDir, SyncActivityLog* log) const {
    fileio::ensureDir(vaultDir);
    fileio::ensureDirBelow(vaultDir, QDir(vaultDir).filePath(QStringLiteral(".sync")));
    const QString path = filePath(vaultDir);
    QByteArray text = toFileText();
    // In the file's turn among its writes, so the check and the write see the same file.
    auto edit = [vaultDir, path, log,
                 text = std::move(text)](std::optional<QByteArray> current) -> std::optional<QByteArray> {
        if (current) {
            try {
                (void)decode(*current);
            } catch (const AppError& e) {
                setAside(vaultDir, path, e.message(), log);
            }
        }
        return text;
    };
    try {
        co_await fileio::editAtomic(path, std::move(edit));
    } catch (const IoError& e) {
        throw IoError(S::currentOrEnglish().sync_config_not_written(e.message()));
    }
}

VaultSyncConfig::Changes VaultSyncConfig::switchedOn(const QString& vaultDir) {
    Changes c;
    c.enabled = true;
    if (!QFileInfo::exists(filePath(vaultDir))) c.intervalSeconds = kFirstIntervalSeconds;
    return c;
}

VaultSyncConfig VaultSyncConfig::copyWith(const Changes& changes) const {
    VaultSyncConfig c = *this;
    if (changes.enabled) c.enabled_ = *changes.enabled;
    if (changes.intervalSeconds) c.intervalSeconds_ = *changes.intervalSeconds;
    if (changes.syncReminders) c.syncReminders_ = *changes.syncReminders;
    return c;
}

QString VaultSyncConfig::toString() const {
    return QStringLiteral("VaultSyncConfig(enabled: %1, interval: %2s)")
        .arg(enabled_ ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(intervalSeconds_);
}

}  // namespace skerrow
