#include "core/unlock_throttle.h"

#include "platform/app_paths.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kVault = QStringLiteral("C:\\Users\\Ann\\Vaults\\Work");

class UnlockThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(dir.file(QStringLiteral("appdata")));
        UnlockThrottle::instance().resetForTests();
    }
    void TearDown() override {
        UnlockThrottle::instance().resetForTests();
        AppPaths::setAppDataDirOverride({});
    }

    QString throttleFile() const { return dir.file(QStringLiteral("appdata/unlock_throttle.json")); }
    // Writes the file as another process would have left it, then loads it afresh.
    void seedFile(const QByteArray& content) {
        QDir().mkpath(dir.file(QStringLiteral("appdata")));
        test::writeFile(throttleFile(), content);
        UnlockThrottle::instance().resetForTests();
    }
    static QString keyOf(const QString& path) {
        QString p = path;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
#if defined(Q_OS_WIN)
        p = p.toLower();
#endif
        return sha256HexOfText(p);
    }

    test::TempDir dir;
    ScopedManualClock clock;
    UnlockThrottle& throttle = UnlockThrottle::instance();
};

TEST_F(UnlockThrottleTest, WaitGrowsWithTheNumberOfFailures) {
    struct Step {
        int fails;
        qint64 waitMs;
    };
    const Step steps[] = {{1, 0}, {4, 0}, {5, 5'000}, {6, 5'000}, {9, 5'000}, {10, 30'000}, {11, 30'000}, {25, 30'000}};
    int done = 0;
    for (const Step& step : steps) {
        ThrottleState state;
        while (done < step.fails) {
            clock->advance(60'000);  // every failure starts a fresh wait, whatever came before
            state = throttle.recordFail(kVault);
            ++done;
        }
        EXPECT_EQ(state.failCount, step.fails);
        EXPECT_EQ(state.remainingMs, step.waitMs) << "after " << step.fails << " failures";
        EXPECT_EQ(throttle.getState(kVault).remainingMs, step.waitMs);
    }
}

TEST_F(UnlockThrottleTest, RemainingWaitCountsDownFromTheLastFailure) {
    for (int i = 0; i < 5; ++i) throttle.recordFail(kVault);
    clock->advance(3'000);
    ThrottleState state = throttle.getState(kVault);
    EXPECT_EQ(state.failCount, 5);
    EXPECT_EQ(state.remainingMs, 2'000);

    clock->advance(2'000);
    state = throttle.getState(kVault);
    EXPECT_EQ(state.failCount, 5);  // the count never decays with time
    EXPECT_EQ(state.remainingMs, 0);
    EXPECT_FALSE(state.mustWait());

    clock->advance(3'600'000);
    EXPECT_EQ(throttle.getState(kVault).remainingMs, 0);
}

TEST_F(UnlockThrottleTest, SuccessClearsTheRecord) {
    for (int i = 0; i < 7; ++i) throttle.recordFail(kVault);
    throttle.recordSuccess(kVault);
    const ThrottleState cleared = throttle.getState(kVault);
    EXPECT_EQ(cleared.failCount, 0);
    EXPECT_EQ(cleared.remainingMs, 0);
    EXPECT_EQ(throttle.recordFail(kVault).failCount, 1);

    const json::Object file = json::parseObject(QString::fromUtf8(test::readFile(throttleFile())));
    EXPECT_EQ(file.size(), 1u);
}

TEST_F(UnlockThrottleTest, SlashVariantsShareOneRecordAndCaseOnlyOnWindows) {
    throttle.recordFail(QStringLiteral("C:\\Users\\Ann\\Vaults\\Work"));
    throttle.recordFail(QStringLiteral("C:/Users/Ann/Vaults/Work"));
    throttle.recordFail(QStringLiteral("C:/Users\\Ann/Vaults\\Work"));
    throttle.recordFail(QStringLiteral("c:/users/ann/vaults/work"));
#if defined(Q_OS_WIN)
    EXPECT_EQ(throttle.getState(QStringLiteral("C:\\USERS\\ann\\vaults\\work")).failCount, 4);
#else
    // Folders whose names differ in case are two vaults here, each with its own count.
    EXPECT_EQ(throttle.getState(QStringLiteral("C:\\Users\\Ann\\Vaults\\Work")).failCount, 3);
    EXPECT_EQ(throttle.getState(QStringLiteral("c:\\users\\ann\\vaults\\work")).failCount, 1);
#endif
    // A different vault, and the recovery-key text of the same vault, count apart.
    EXPECT_EQ(throttle.getState(QStringLiteral("C:/Users/Ann/Vaults/Home")).failCount, 0);
    EXPECT_EQ(throttle.getState(sha256HexOfText(QStringLiteral("recovery:") + kVault)).failCount, 0);
}

TEST_F(UnlockThrottleTest, WritesCompactOrderedRecordsAtomically) {
    clock->setNowMs(1'700'000'000'123);
    throttle.recordFail(QStringLiteral("/vaults/b"));
    clock->setNowMs(1'700'000'000'500);
    throttle.recordFail(QStringLiteral("/vaults/a"));
    throttle.recordFail(QStringLiteral("/vaults/b"));

    const QString expected = QStringLiteral(R"({"%1":{"failCount":2,"lastFailMs":1700000000500},)"
                                            R"("%2":{"failCount":1,"lastFailMs":1700000000500}})")
                                 .arg(keyOf(QStringLiteral("/vaults/b")), keyOf(QStringLiteral("/vaults/a")));
    EXPECT_EQ(QString::fromUtf8(test::readFile(throttleFile())), expected);
    EXPECT_FALSE(QFileInfo::exists(throttleFile() + QStringLiteral(".tmp")));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("appdata"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("unlock_throttle.json")});
}

TEST_F(UnlockThrottleTest, CountsSurviveARestart) {
    for (int i = 0; i < 10; ++i) throttle.recordFail(kVault);
    throttle.recordFail(QStringLiteral("/other"));
    clock->advance(12'000);

    throttle.resetForTests();  // as a new process would start
    const ThrottleState state = throttle.getState(kVault);
    EXPECT_EQ(state.failCount, 10);
    EXPECT_EQ(state.remainingMs, 18'000);
    EXPECT_EQ(throttle.getState(QStringLiteral("/other")).failCount, 1);
}

TEST_F(UnlockThrottleTest, LoadsTheFileOnlyOncePerProcess) {
    throttle.recordFail(kVault);
    // Another writer changes the file behind our back: the loaded counts stand.
    test::writeFile(throttleFile(), QByteArrayLiteral("{}"));
    EXPECT_EQ(throttle.getState(kVault).failCount, 1);
}

TEST_F(UnlockThrottleTest, DamagedFileForgetsEveryCount) {
    const QString k = keyOf(kVault);
    const QByteArray good = QStringLiteral(R"({"%1":{"failCount":3,"lastFailMs":1}})").arg(k).toUtf8();
    const QByteArray cases[] = {
        QByteArrayLiteral("[1,2,3]"),
        QStringLiteral(R"({"other":{"failCount":1},"%1":{"failCount":"7","lastFailMs":1}})").arg(k).toUtf8(),
        QStringLiteral(R"({"%1":{"failCount":7,"lastFailMs":"yesterday"}})").arg(k).toUtf8(),
        QStringLiteral(R"({"%1":{"failCount":7},"x":5})").arg(k).toUtf8(),
        QByteArrayLiteral("not json {"),
        good.left(good.size() - 3),
        QByteArray(),
    };
    for (const QByteArray& content : cases) {
        seedFile(content);
        EXPECT_EQ(throttle.getState(kVault).failCount, 0) << content.constData();
        // The next failure rewrites a sound file from memory.
        EXPECT_EQ(throttle.recordFail(kVault).failCount, 1);
        EXPECT_NO_THROW(json::parseObject(QString::fromUtf8(test::readFile(throttleFile()))));
    }
    seedFile(good);
    EXPECT_EQ(throttle.getState(kVault).failCount, 3);  // the fixture itself is readable
}

TEST_F(UnlockThrottleTest, ReadsMissingNullAndFractionalFieldsLeniently) {
    const QString k = keyOf(kVault);
    const QString o = keyOf(QStringLiteral("/other"));
    seedFile(QStringLiteral(R"({"%1":{"failCount":12},"%2":{"failCount":6.9,"lastFailMs":null}})").arg(k, o).toUtf8());
    ThrottleState state = throttle.getState(kVault);
    EXPECT_EQ(state.failCount, 12);
    EXPECT_EQ(state.remainingMs, 0);  // no time of failure, no wait
    state = throttle.getState(QStringLiteral("/other"));
    EXPECT_EQ(state.failCount, 6);
    EXPECT_EQ(state.remainingMs, 0);

    EXPECT_EQ(throttle.recordFail(kVault).remainingMs, 30'000);
}

TEST_F(UnlockThrottleTest, ClockSetBackNeverStretchesTheWait) {
    for (int i = 0; i < 10; ++i) throttle.recordFail(kVault);
    clock->setNowMs(clock->nowMs() - 3'600'000);
    EXPECT_EQ(throttle.getState(kVault).remainingMs, 30'000);

    seedFile(QStringLiteral(R"({"%1":{"failCount":5,"lastFailMs":%2}})")
                 .arg(keyOf(kVault))
                 .arg(clock->nowMs() + 86'400'000)
                 .toUtf8());
    EXPECT_EQ(throttle.getState(kVault).remainingMs, 5'000);
}

TEST_F(UnlockThrottleTest, UnwritableFolderKeepsCountingInMemory) {
    // The application data folder is taken by a plain file: nothing can be saved.
    test::writeFile(dir.file(QStringLiteral("blocked")), QByteArrayLiteral("x"));
    AppPaths::setAppDataDirOverride(dir.file(QStringLiteral("blocked")));
    throttle.resetForTests();
    for (int i = 0; i < 4; ++i) throttle.recordFail(kVault);
    const ThrottleState state = throttle.recordFail(kVault);
    EXPECT_EQ(state.failCount, 5);
    EXPECT_EQ(state.remainingMs, 5'000);
    EXPECT_NO_THROW(throttle.recordSuccess(kVault));
    EXPECT_EQ(throttle.getState(kVault).failCount, 0);
}

}  // namespace
