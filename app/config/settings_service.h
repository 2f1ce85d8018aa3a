#pragma once

#include "config/app_settings.h"

#include <QString>

namespace skerrow {

// Owner of "app_settings.json" in the application data folder.
class SettingsService {
public:
    static SettingsService& instance();

    // Reads the file anew and builds the record from its "app" section. A missing
    // or unreadable file reads as empty; an "app" that is not an object, or a
    // member of the wrong type, fails.
    AppSettings loadApp() const;

    static QString filePath();

private:
    SettingsService() = default;
    json::Object readAll() const;
};

}  // namespace skerrow
