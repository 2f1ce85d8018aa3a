#pragma once

// The benches' and demos' daily backups go into the run's own data folder: without a folder in
// the settings the backup of an opened vault goes to the user's documents.

#include "config/app_settings.h"
#include "platform/app_paths.h"

#include <QDir>

namespace skerrow {

inline AppSettings withBenchBackups(const AppSettings& settings) {
    return settings.copyWith({.backupDir = QDir(AppPaths::appDataDir()).filePath(QStringLiteral("backups"))});
}

}  // namespace skerrow
