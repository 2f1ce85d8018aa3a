#pragma once

#include <QString>

namespace skerrow {

// The standard folders of the application.
class AppPaths {
public:
    // The per-user application data folder (settings, throttle counts, drafts); created on demand.
    static QString appDataDir();
    // The system temporary folder.
    static QString tempDir();
    // Redirects the application data folder (tests); an empty path restores the default.
    static void setAppDataDirOverride(const QString& path);
};

}  // namespace skerrow
