// Drives the settings store in a process of its own, so that a test can kill it
// mid-write or run it where no credential store can be reached.
// Usage: settings_child loop DATA_DIR        saves changing records until killed
//        settings_child load DATA_DIR SERVICE loads, saves once, prints the AI key it held
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <cstdio>

using namespace skerrow;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QByteArray mode = argv[1];
    AppPaths::setAppDataDirOverride(QString::fromLocal8Bit(argv[2]));
    if (mode == "loop") {
        CredentialStore store(QStringLiteral("skerrow-notes-settings-child"));
        SettingsService settings(store);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        AppSettings s;
        // Large enough that a write takes more than one system call.
        for (int i = 0; i < 2000; ++i) s.openedNotePaths << QStringLiteral("/notes/%1/a long note path.json.enc").arg(i);
        for (qint64 i = 0;; ++i) {
            s = s.copyWith({.lastActiveTabIndex = i});
            waitForTask(settings.saveApp(s));
        }
    }
    if (mode == "load" && argc >= 4) {
        CredentialStore store(QString::fromLocal8Bit(argv[3]));
        SettingsService settings(store);
        AppSettings s = waitForTask(settings.loadApp());
        std::printf("loaded=%s\n", s.aiApiKey.toUtf8().constData());
        waitForTask(settings.saveApp(s.copyWith({.themeMode = QStringLiteral("dark")})));
        std::printf("saved\n");
        return 0;
    }
    return 2;
}
