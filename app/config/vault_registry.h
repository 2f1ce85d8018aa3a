#pragma once

// The vaults the user has opened: the recent list (most recent first, at most 24), the
// vault used last, and bookmarks carried along unchanged. Everything lives in the
// "vault_registry" section of the settings file ("recents", "lastUsed", "bookmarks");
// the object holds no state. Each change is decided and written in one save of the settings'
// queue, so changes issued together never undo each other.
//
// Two paths name the same vault when their comparison keys are equal: on Linux the
// normalised path itself (folders differing in letter case are different folders), on
// Windows and macOS the lower-cased path with "/" separators.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SettingsService;

class VaultRegistry {
public:
    static constexpr int kMaxRecents = 24;

    explicit VaultRegistry(SettingsService& settings);
    VaultRegistry();  // over SettingsService::instance()

    // Absolute, links resolved, normalised; none when no folder exists there.
    static std::optional<QString> normalizePath(const QString& path);
    // The comparison key (see above); no existence check.
    static QString comparisonKey(const QString& path);
    static bool sameVault(const QString& a, const QString& b) { return comparisonKey(a) == comparisonKey(b); }

    // A missing folder is ignored (logged); a failed save reaches the caller.
    QCoro::Task<void> addRecent(QString path);
    QCoro::Task<void> setLastUsed(QString path);
    QCoro::Task<void> removeRecent(QString path);
    // Existing folders, normalised, duplicates dropped; the stored list is rewritten when this
    // changed it, unless no stored folder exists any more (a drive not attached).
    QCoro::Task<QStringList> listRecent();
    QCoro::Task<std::optional<QString>> getLastUsed();
    QCoro::Task<std::optional<QString>> lastUsedOrNull();

private:
    struct Record {
        QStringList recents;
        std::optional<QString> lastUsed;
    };
    static Record parse(const json::Object& section);
    Record read() const;
    // The record as stored when the change's save runs, changed by edit (nothing: left as is).
    QCoro::Task<void> change(std::function<std::optional<Record>(const Record& now)> edit);
    static QStringList withFront(const QStringList& stored, const QString& path);
    // The stored entries that still exist, normalised, without duplicates, at most 24.
    static QStringList existing(const QStringList& stored);
    static bool sameList(const QStringList& a, const QStringList& b);

    SettingsService& settings_;
};

}  // namespace skerrow
