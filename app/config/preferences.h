#pragma once

// A small key-value file of text values in the app-data folder ("preferences.json"), for
// what belongs to this installation rather than to a vault or the settings: the sync
// device id. Each profile (its own app-data folder) has its own file.
//
// Every call reads the file afresh and every change is a read-modify-write under a lock
// file, written atomically, so two processes of one profile never lose each other's keys.
// A file that is not a JSON object is set aside as "preferences.json.damaged-<time>" (logged)
// before a new one is written; a file that exists but cannot be read is an IoError and is
// never written over.

#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

class SKERROW_APP_API Preferences {
public:
    static constexpr const char* kSyncDeviceIdKey = "sync_device_id_v1";

    explicit Preferences(QString filePath);
    Preferences();  // the file in AppPaths::appDataDir()

    static QString defaultFilePath();
    const QString& filePath() const { return path_; }

    // The text under key; none when absent or not text. IoError when the file cannot be read.
    std::optional<QString> getString(const QString& key) const;
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);

    // The text under key, or make() stored under it when there is no non-empty text there:
    // decided under the lock, so two processes asking at once get the same answer.
    QString getOrCreate(const QString& key, const std::function<QString()>& make);

    // This profile's sync device id, a UUID made once and kept under kSyncDeviceIdKey.
    QString syncDeviceId();

private:
    QString path_;
};

}  // namespace skerrow
