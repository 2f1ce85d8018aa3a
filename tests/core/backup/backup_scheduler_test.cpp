// The daily backup on the clock facility: the first run at the next set time and one a day
// after, retries after 8 s, 16 s and 32 s with every failed attempt told, runOnce without
// retries, and nothing once disposed.

#include "core/backup/backup_scheduler.h"

#include "config/s.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// Lets the worker of a backup finish: the event loop turns until the condition holds.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

qint64 localMs(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

class BackupSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vault = tmp.file(QStringLiteral("Work"));
        QDir().mkpath(vault + QStringLiteral("/notes"));
        test::writeFile(vault + QStringLiteral("/mk.json"), "{}");
        test::writeFile(vault + QStringLiteral("/notes/a.json.enc"), "cipher");
        backups = tmp.file(QStringLiteral("backups"));
    }
    QStringList archives() const { return QDir(backups).entryList({QStringLiteral("*.nbk")}, QDir::Files); }
    std::unique_ptr<BackupScheduler> make(BackupScheduler::Options o = {}) {
        return std::make_unique<BackupScheduler>(
            BackupService(vault, backups, std::chrono::seconds(0)), [this](QString m) { successes << m; }, [this](QString e) { failures << e; }, o);
    }
    ScopedLocalization loc{QStringLiteral("en")};
    test::TempDir tmp;
    QString vault, backups;
    QStringList successes, failures;
};

TEST_F(BackupSchedulerTest, NextOccurrenceIsTheNextSetTimeOfDayTable) {
    struct Case {
        qint64 now;
        int hour, minute;
        qint64 want;
    };
    const Case cases[] = {
        {localMs(2026, 3, 1, 2, 59), 3, 0, localMs(2026, 3, 1, 3, 0)},
        {localMs(2026, 3, 1, 3, 0), 3, 0, localMs(2026, 3, 2, 3, 0)},   // the very minute: tomorrow
        {localMs(2026, 3, 1, 23, 30), 0, 15, localMs(2026, 3, 2, 0, 15)},
        {localMs(2026, 12, 31, 22, 0), 21, 0, localMs(2027, 1, 1, 21, 0)},
        {localMs(2026, 3, 1, 1, 0), 99, -5, localMs(2026, 3, 1, 23, 0)},  // clamped to 23:00
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupScheduler::nextOccurrenceMs(c.now, c.hour, c.minute), c.want) << QDateTime::fromMSecsSinceEpoch(c.now).toString().toStdString();
}

TEST_F(BackupSchedulerTest, RunsAtTheSetTimeEachDayAndNotBefore) {
    ScopedManualClock clock(localMs(2026, 3, 1, 2, 58));
    auto scheduler = make();
    scheduler->startDailyAt(3, 0);
    EXPECT_EQ(scheduler->nextDailyMs(), localMs(2026, 3, 1, 3, 0));
    clock->advance(119 * 1000);
    EXPECT_TRUE(archives().isEmpty());
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return successes.size() == 1; }));
    EXPECT_EQ(archives().size(), 1);
    EXPECT_EQ(successes[0], QStringLiteral("Backup complete: ") + QDir::toNativeSeparators(backups + QLatin1Char('/') + archives()[0]));
    EXPECT_EQ(scheduler->nextDailyMs(), localMs(2026, 3, 2, 3, 0));
    // The next day's run.
    clock->advance(24 * 3600 * 1000LL);
    ASSERT_TRUE(waitUntil([&] { return successes.size() == 2; }));
    EXPECT_TRUE(failures.isEmpty());
    scheduler->dispose();
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(48 * 3600 * 1000LL);
    EXPECT_EQ(successes.size(), 2);
}

TEST_F(BackupSchedulerTest, AFailingDailyRunIsTriedFourTimesAndEachFailureIsTold) {
    ScopedManualClock clock(localMs(2026, 3, 1, 11, 59));
    // A file where the backups folder should be: every backup fails.
    test::writeFile(backups, "in the way");
    auto scheduler = make();
    scheduler->startDailyAt(12, 0);
    clock->advance(60 * 1000);
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 1; }));
    const qint64 waits[] = {8000, 16000, 32000};
    for (int i = 0; i < 3; ++i) {
        clock->advance(waits[i] - 1);
        EXPECT_EQ(failures.size(), i + 1);
        clock->advance(1);
        ASSERT_TRUE(waitUntil([&] { return failures.size() == i + 2; }));
    }
    ASSERT_TRUE(waitUntil([&] { return !scheduler->running(); }));
    EXPECT_EQ(failures.size(), 4);
    EXPECT_TRUE(successes.isEmpty());
    EXPECT_EQ(clock->pendingTimers(), 1);  // only the next day's run
    EXPECT_EQ(scheduler->nextDailyMs(), localMs(2026, 3, 2, 12, 0));

    // The folder mended before the first retry: the retry succeeds after the one failure.
    failures.clear();
    clock->advance(localMs(2026, 3, 2, 12, 0) - clock->nowMs());
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 1; }));
    ASSERT_TRUE(QFile::remove(backups));
    clock->advance(8000);
    ASSERT_TRUE(waitUntil([&] { return successes.size() == 1; }));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(archives().size(), 1);
}

TEST_F(BackupSchedulerTest, RunOnceTriesOnceAndADisposedRetryEndsUnheard) {
    ScopedManualClock clock(localMs(2026, 3, 1, 11, 59));
    test::writeFile(backups, "in the way");
    auto scheduler = make();  // retries on, but not for runOnce
    test::run(scheduler->runOnce());
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(clock->pendingTimers(), 0);

    failures.clear();
    scheduler->startDailyAt(12, 0);
    clock->advance(60 * 1000);
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 1 && clock->pendingTimers() == 2; }));
    scheduler.reset();  // disposed while its retry waits
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock->advance(3600 * 1000);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(successes.isEmpty());
}

TEST_F(BackupSchedulerTest, ARunPrunesOldBackupsOfThisVault) {
    ScopedManualClock clock(localMs(2026, 3, 1, 12, 0));
    QDir().mkpath(backups);
    auto scheduler = std::make_unique<BackupScheduler>(
        BackupService(vault, backups, std::chrono::seconds(0), 1), [this](QString m) { successes << m; },
        [this](QString e) { failures << e; });
    test::run(scheduler->runOnce());
    clock->advance(1000);
    test::run(scheduler->runOnce());
    EXPECT_EQ(successes.size(), 2);
    EXPECT_EQ(archives().size(), 1);
}

}  // namespace
