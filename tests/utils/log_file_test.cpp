#include "utils/log_file.h"

#include "qstring_printer.h"
#include "test_support.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct StopLog {
    ~StopLog() { log::stopProcessLog(); }
};

}  // namespace

// The lines reach the file masked as everywhere, in a folder and file of the user's alone; past
// its size the file rotates, keeping two before it and never growing beyond a few of its size.
TEST(LogFile, LinesAreKeptMaskedAndTheFilesRotate) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/state/skerrownotes/skerrownotes.log";
    StopLog stop;
    log::startProcessLog(path, 4096, false);
    const QString key = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    log::info("ReminderStore", "Loaded 1 reminders, 1 corrupted files isolated");
    log::error("Keyguard", "seal failed with key " + key);
    const QString first = readText(path);
    EXPECT_TRUE(first.contains("[ReminderStore] Loaded 1 reminders, 1 corrupted files isolated\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("[Keyguard] seal failed with key <redacted>"));
    EXPECT_FALSE(first.contains(key.left(16)));
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(QFile(QFileInfo(path).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    for (int i = 0; i < 400; ++i) log::info("Load", QString("line %1 ").arg(i) + QString(40, 'x'));
    for (const QString& name : {path, path + ".1", path + ".2"}) {
        ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
        EXPECT_LE(QFileInfo(name).size(), 4096) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path + ".3"));
    EXPECT_TRUE(readText(path).contains("line 399 "));
    EXPECT_TRUE(readText(path + ".1").contains("line "));

    log::stopProcessLog();
    log::info("After", "the stop");
    EXPECT_FALSE(readText(path).contains("[After]"));
}

TEST(LogFile, TheFileLivesInTheUsersStateFolder) {
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/state-here");
    EXPECT_EQ(log::logFilePath(), "/tmp/state-here/skerrownotes/skerrownotes.log");
    qputenv("XDG_STATE_HOME", "relative/state");  // not absolute: ignored, as the folders' rules say
    EXPECT_EQ(log::logFilePath(), QDir::homePath() + "/.local/state/skerrownotes/skerrownotes.log");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(log::logFilePath(), QDir::homePath() + "/.local/state/skerrownotes/skerrownotes.log");
    if (!before.isEmpty()) qputenv("XDG_STATE_HOME", before);
}
