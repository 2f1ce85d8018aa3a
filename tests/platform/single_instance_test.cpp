#include "platform/single_instance.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A runtime folder of the test's own.
class RuntimeFolder {
public:
    RuntimeFolder() : old_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit()); }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", old_); }
    QString folder() const { return dir_.path() + QStringLiteral("/skerrow-notes"); }

private:
    test::TempDir dir_;
    QByteArray old_;
};

}  // namespace

TEST(SingleInstanceLock, ALaterInstanceAsksTheFirstToShowItsWindow) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("t1"));
    ASSERT_TRUE(first.isPrimary());
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(SingleInstance::current(), &first);
    EXPECT_EQ(QFileInfo(runtime.folder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    int requests = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++requests; });

    SingleInstance second(QStringLiteral("t1"));
    EXPECT_FALSE(second.isPrimary());
    EXPECT_FALSE(second.listen());
    // The later start blocks on its socket; the first answers from its event loop.
    QFuture<bool> answered = QtConcurrent::run([&second] { return second.activateRunning(5000); });
    QDeadlineTimer deadline(10000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
    EXPECT_EQ(requests, 1);

    // Another name is another instance.
    SingleInstance other(QStringLiteral("t2"));
    EXPECT_TRUE(other.isPrimary());
}

TEST(SingleInstanceLock, NothingListeningMeansNoAnswer) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("t3"));
    ASSERT_TRUE(first.isPrimary());  // holds the lock but has not started listening yet
    SingleInstance second(QStringLiteral("t3"));
    EXPECT_FALSE(second.isPrimary());
    EXPECT_FALSE(second.activateRunning(300));
}

TEST(SingleInstanceLock, ALockAndASocketLeftByADeadProcessAreTakenOver) {
    RuntimeFolder runtime;
    QDir().mkpath(runtime.folder());
    // What a killed instance leaves: its lock file (the id of a process that has ended) and its socket file.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    test::writeFile(runtime.folder() + QStringLiteral("/t4.lock"),
                    QByteArray::number(pid) + "\nskerrownotes\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    test::writeFile(runtime.folder() + QStringLiteral("/t4.sock"), "");
    SingleInstance next(QStringLiteral("t4"));
    EXPECT_TRUE(next.isPrimary());
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstanceLock, AStartThatCannotOpenTheLockRunsRatherThanEndingUnseen) {
    RuntimeFolder runtime;
    // A folder where the lock file should be: the lock cannot be opened, so this start cannot
    // tell whether another runs.
    ASSERT_TRUE(QDir().mkpath(runtime.folder() + QStringLiteral("/t5.lock")));
    SingleInstance start(QStringLiteral("t5"));
    EXPECT_TRUE(start.isPrimary());
    EXPECT_TRUE(start.listen());
}

// A later start that comes while the first instance holds the lock but listens only a moment
// later (it begins once its window has painted) still gets its answer.
TEST(SingleInstanceLock, ALaterStartWaitsForTheFirstToBeginListening) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("t5"));
    ASSERT_TRUE(first.isPrimary());
    int requests = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++requests; });
    SingleInstance second(QStringLiteral("t5"));
    ASSERT_FALSE(second.isPrimary());
    QFuture<bool> answered = QtConcurrent::run([&second] { return second.activateRunning(5000); });
    QThread::msleep(150);  // the later start finds no socket yet
    ASSERT_FALSE(answered.isFinished());
    ASSERT_TRUE(first.listen());
    QDeadlineTimer deadline(10000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(answered.isFinished());
    EXPECT_TRUE(answered.result());
    EXPECT_EQ(requests, 1);
}
