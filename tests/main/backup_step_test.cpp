// The backup at a vault's opening waits for the list: it reads and compresses every file of the
// vault, which would slow the list's first paint and add its buffers to the opening's memory.

#include "home_page_fixture.h"
#include "config/app_settings.h"
#include "core/backup/backup_scheduler.h"
#include "main/backup_step.h"

namespace {

int backupsIn(const QString& dir) {
    int n = 0;
    for (const QString& name : QDir(dir).entryList(QDir::Files))
        if (!name.endsWith(QStringLiteral(".part"))) ++n;
    return n;
}

}  // namespace

// Nothing is armed until the list shows; then the first backup comes 10 s later, and input a
// moment before puts it off until keys and pointer have been still for 2 s.
TEST_F(HomePageTest, TheFirstBackupWaitsForTheListAndAQuietMoment) {
    const QString vault = folder(QStringLiteral("Work"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString backups = folder(QStringLiteral("backups"));
    ScopedManualClock& clock = manualClock();  // no backup delay runs out unless the test says so
    HomePage& home = start();
    AppSettingsPatch patch;
    patch.autoBackupEnabled = true;
    patch.backupDir = backups;
    app->updateFullSettings(app->settings().copyWith(patch));
    launch(home);
    ASSERT_TRUE(waitUntil([&] { return !home.windowVault().bootstrapping(); }));

    // When the list step starts the backups step has run, and its first backup waits unarmed:
    // any time passing now would run no backup.
    bool pendingBeforeList = false;
    int backupsBeforeList = -1;
    home.windowVault().setStepListener([&](const QString& step) {
        if (step != QLatin1String("start:list")) return;
        pendingBeforeList = home.backups().firstRunPending();
        clock->advance(BackupStep::kFirstBackupDelayMs * 3);
        QCoreApplication::processEvents();
        backupsBeforeList = backupsIn(backups);
    });
    dialogs.typedPasswords = {QStringLiteral("pw")};
    ASSERT_TRUE(finish(home.windowVault().openVault(vault)));
    home.windowVault().setStepListener({});
    EXPECT_TRUE(pendingBeforeList);
    EXPECT_EQ(backupsBeforeList, 0);
    ASSERT_EQ(home.noteModel()->rowCount(), 2);
    EXPECT_TRUE(home.backups().firstRunPending());

    clock->advance(BackupStep::kFirstBackupDelayMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.backups().firstRunPending());
    // A key a moment before the time: put off.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Shift);
    clock->advance(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.backups().firstRunPending());
    clock->advance(BackupStep::kQuietInputMs - 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.backups().firstRunPending());
    EXPECT_EQ(backupsIn(backups), 0);
    clock->advance(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(home.backups().firstRunPending());
    ASSERT_TRUE(waitUntil([&] { return backupsIn(backups) == 1 && !home.backups().scheduler()->running(); }, 30000));

    // Timers made under this clock go before it does.
    settle();
    run(home.windowVault().session()->close());
    window.reset();
    app.reset();
}
