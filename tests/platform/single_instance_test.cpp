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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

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

// A later start's ask, which blocks on its socket, made on a worker while this thread's event
// loop lets the first instance answer; nothing when it did not end within the limit.
std::optional<bool> askWhileTurning(const SingleInstance& later) {
    QFuture<bool> answered = QtConcurrent::run([&later] { return later.activateRunning(5000); });
    QDeadlineTimer deadline(10000);
    while (!answered.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!answered.isFinished()) return std::nullopt;
    return answered.result();
}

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
    const std::optional<bool> answered = askWhileTurning(second);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(*answered);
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

// The socket takes anyone of this user: a peer that sends no request, or one that never ends its
// line, is dropped, and the next later start still gets its answer, however many silent peers
// hold the socket open. The socket is this user's only.
TEST(SingleInstanceLock, PeersThatSendNoRequestAreDroppedAndTheNextStartIsAnswered) {
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("t6"));
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    int requests = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++requests; });
    const auto sendRaw = [&first](const QByteArray& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(first.socketPath());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        // Taken from the backlog before the next, which a full backlog would hold in connect.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return fd;
    };
    const int wrong = sendRaw("show me everything\n");
    const int endless = sendRaw(QByteArray(200, 'a'));
    // More silent peers than are kept at once.
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(sendRaw({}));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(requests, 0);

    SingleInstance second(QStringLiteral("t6"));
    const std::optional<bool> answered = askWhileTurning(second);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(*answered);
    EXPECT_EQ(requests, 1);
    // The wrong request and the endless line were closed on the instance's side (a reset where
    // bytes were left unread); a socket still open would answer EAGAIN.
    for (int fd : {wrong, endless}) {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << std::strerror(errno);
    }
    for (int fd : silent) ::close(fd);
    for (int fd : {wrong, endless}) ::close(fd);
}
