#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A virtual X display of the test's own, on a number the server picks.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.setChildProcessModifier([fd = fds[1]] { ::fcntl(fd, F_SETFD, 0); });
        server_.start();
        ::close(fds[1]);
        char buf[32] = {};
        const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        if (n > 0) name_ = QLatin1Char(':') + QString::fromLatin1(buf, n).trimmed();
    }
    ~VirtualDisplay() {
        server_.kill();
        server_.waitForFinished(5000);
    }
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

QProcessEnvironment sessionEnv(const QString& display, const QString& runtime, const QString& data) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // libxkbcommon-x11 (a system library) reads past a string under strict string
    // checks when Qt's X11 plug-in starts; the program's own code keeps every check.
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty()) env.insert(QStringLiteral("ASAN_OPTIONS"), asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
    return env;
}

}  // namespace

TEST(SingleInstance, ASecondStartExitsWithZeroWhileTheFirstKeepsRunning) {
    VirtualDisplay display;
    if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not available";
    QTemporaryDir runtime, data;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QProcessEnvironment env = sessionEnv(display.name(), runtime.path(), data.path());

    QProcess first;
    first.setProcessEnvironment(env);
    // Its messages go to a file: an unread pipe that fills up would stop it.
    const QString log = runtime.filePath(QStringLiteral("first.log"));
    first.setStandardOutputFile(log);
    first.setStandardErrorFile(log);
    first.start(QStringLiteral(SKERROW_HOST_PROGRAM));
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first instance listens once its window is up.
    const QString socket = runtime.path() + QStringLiteral("/skerrow-notes/skerrow-notes.sock");
    for (int i = 0; i < 200 && !QFile::exists(socket); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket)) << skerrow::test::readFile(log).toStdString();

    for (int round = 0; round < 2; ++round) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(SKERROW_HOST_PROGRAM), {QStringLiteral("/some/file.md")});
        ASSERT_TRUE(second.waitForFinished(-1));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
    }
    EXPECT_FALSE(first.waitForFinished(500));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(-1));

    // Once the first is gone, a new start becomes the running instance itself.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(QStringLiteral(SKERROW_HOST_PROGRAM));
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_FALSE(third.waitForFinished(1500));
    third.terminate();
    third.waitForFinished(10000);
}

TEST(SingleInstance, WithoutADisplayTheProgramSaysSoInOneLine) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SKERROW_HOST_PROGRAM));
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("skerrownotes: no display")) << err.toStdString();
}
