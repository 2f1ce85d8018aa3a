#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace skerrow;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    test::TempDir dir;
    const QString path = dir.file("a.json");
    fileio::writeAtomicSync(path, "old");
    fileio::writeAtomicSync(path, "new");
    EXPECT_EQ(test::readFile(path), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST(AtomicFile, UsesTheGivenTemporaryName) {
    test::TempDir dir;
    const QString path = dir.file("b.txt");
    const QString tmp = path + ".__tmp__123";
    fileio::writeAtomicSync(path, "x", tmp);
    EXPECT_EQ(test::readFile(path), QByteArray("x"));
    EXPECT_FALSE(QFile::exists(tmp));
}

TEST(AtomicFile, FailureKeepsTheTargetAndReachesTheCaller) {
    test::TempDir dir;
    const QString path = dir.file("keep.txt");
    fileio::writeAtomicSync(path, "original");
    // The temporary sibling cannot be created when its name is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(path + ".tmp"));
    EXPECT_THROW(fileio::writeAtomicSync(path, "replacement"), IoError);
    EXPECT_EQ(test::readFile(path), QByteArray("original"));

    // A target that is a folder cannot be replaced; the temporary does not stay behind.
    const QString folder = dir.file("folder");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    EXPECT_THROW(fileio::writeAtomicSync(folder, "x"), IoError);
    EXPECT_FALSE(QFile::exists(folder + ".tmp"));
}

TEST(AtomicFile, FailureInReadOnlyFolderKeepsTarget) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    test::TempDir dir;
    const QString path = dir.file("ro.txt");
    fileio::writeAtomicSync(path, "original");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0500);
    EXPECT_THROW(fileio::writeAtomicSync(path, "new"), IoError);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_EQ(test::readFile(path), QByteArray("original"));
}

TEST(AtomicFile, KilledWriterLeavesOldOrNewContentNeverTorn) {
    test::TempDir dir;
    const QString path = dir.file("target.bin");
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/atomic_write_child");
    ASSERT_TRUE(QFile::exists(child));
    const qsizetype size = 4 * 1024 * 1024;
    for (int round = 0; round < 8; ++round) {
        QProcess proc;
        proc.start(child, {path, QString::number(size)});
        ASSERT_TRUE(proc.waitForStarted());
        ASSERT_TRUE(proc.waitForReadyRead(10000));
        QThread::msleep(30 + 37 * round);  // land the kill at different points of a write
        proc.kill();
        proc.waitForFinished();
        if (!QFile::exists(path)) continue;  // killed before the first rename
        const QByteArray content = test::readFile(path);
        ASSERT_EQ(content.size(), size) << "round " << round;
        const char first = content.front();
        ASSERT_TRUE(first == 'A' || first == 'B');
        ASSERT_EQ(content.count(first), size) << "torn file in round " << round;
    }
}

TEST(AtomicFile, AsyncWritesToOnePathKeepCallOrder) {
    test::TempDir dir;
    const QString path = dir.file("ordered.txt");
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 50; ++i) tasks.emplace_back(fileio::writeAtomic(path, QByteArray::number(i)));
    for (auto& t : tasks) test::run(std::move(t));
    test::run(fileio::drainWrites(path));
    EXPECT_EQ(test::readFile(path), QByteArray("49"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST(AtomicFile, AsyncWriteFailureReachesTheAwaitingCaller) {
    test::TempDir dir;
    const QString path = dir.file("missing-folder/x.txt");
    EXPECT_THROW(test::run(fileio::writeAtomic(path, "x")), IoError);
}
