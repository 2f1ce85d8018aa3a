#include "config/settings_service.h"

#include "platform/app_paths.h"
#include "utils/errors.h"

#include <QFile>

namespace skerrow {

SettingsService& SettingsService::instance() {
    static SettingsService service;
    return service;
}

QString SettingsService::filePath() { return AppPaths::appDataDir() + QStringLiteral("/app_settings.json"); }

json::Object SettingsService::readAll() const {
    try {
        QFile f(filePath());
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) return {};
        json::Value v = json::parseUtf8(f.readAll());
        if (v.is_object()) return std::move(v.get_object());
    } catch (const AppError&) {
        // an unreadable or damaged file reads as empty
    }
    return {};
}

AppSettings SettingsService::loadApp() const {
    const json::Object all = readAll();
    const json::Object* app = json::optObject(all, "app");
    return AppSettings::fromJson(app ? *app : json::Object{});
}

}  // namespace skerrow
