// The program writes only where the freedesktop folders say (settings, registry and throttle
// under XDG_DATA_HOME, runtime files under XDG_RUNTIME_DIR, vaults in the documents folder),
// and a settings file holding only the vault registry and the locale starts it on the last
// used vault's unlock screen.
#include "config/s.h"
#include "platform/app_paths.h"
#include "test_support.h"
#include "vault_session_support.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(FileLocations, NothingIsWrittenOutsideTheFreedesktopFolders) {
    test::TempDir root;
    test::TempDir ownData;
    AppPaths::setAppDataDirOverride(ownData.path());
    S::load(QLocale(QStringLiteral("en")));
    const QDir r(root.path());
    const QString home = r.filePath(QStringLiteral("home"));
    const QString data = r.filePath(QStringLiteral("xdg-data"));
    const QString config = r.filePath(QStringLiteral("xdg-config"));
    const QString cache = r.filePath(QStringLiteral("xdg-cache"));
    const QString state = r.filePath(QStringLiteral("xdg-state"));
    const QString runtime = r.filePath(QStringLiteral("xdg-runtime"));
    const QString tmp = r.filePath(QStringLiteral("tmp"));
    const QString documents = home + QStringLiteral("/Documents");
    for (const QString& d : {home, data, config, cache, state, runtime, tmp, documents}) ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString vault = documents + QStringLiteral("/Work");
    { test::TestVaultSession made(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off); }
    QDir().mkpath(data + QStringLiteral("/skerrow-notes"));
    test::writeFile(data + QStringLiteral("/skerrow-notes/app_settings.json"),
                    QStringLiteral("{\"app\":{\"locale\":\"en\"},\"vault_registry\":{\"recents\":[\"%1\"],\"lastUsed\":\"%1\"}}")
                        .arg(vault)
                        .toUtf8());

    // Everything present now is the test's own.
    QSet<QString> before;
    for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        before.insert(it.next());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SKERROW_STARTUP_PROBE"), QStringLiteral("screen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The probe ends the program while the launch waits at the unlock screen: the waiting
    // prompt is never answered, which a leak check at exit would report.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) +
                                                   QStringLiteral("detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(env);
    const QString log = tmp + QStringLiteral("/program.log");
    program.setStandardOutputFile(log);
    program.setStandardErrorFile(log);
    program.start(QStringLiteral(SKERROW_HOST_PROGRAM));
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(-1));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(test::readFile(log).contains("screen unlock\n")) << test::readFile(log).toStdString();

    const QStringList allowed = {data, config, cache, state, runtime, tmp, vault};
    QStringList elsewhere;
    for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (before.contains(file)) continue;
        bool inside = false;
        for (const QString& a : allowed) inside = inside || file.startsWith(a + QLatin1Char('/'));
        if (!inside) elsewhere << file;
    }
    EXPECT_EQ(elsewhere, QStringList());
    // The settings file was read as given: the registry stays, nothing was reset.
    EXPECT_TRUE(test::readFile(data + QStringLiteral("/skerrow-notes/app_settings.json")).contains("lastUsed"));
    AppPaths::setAppDataDirOverride({});
}
