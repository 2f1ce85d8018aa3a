#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <unistd.h>
#include <optional>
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

TEST(AtomicFile, WritesSyncsRenamesThenSyncsTheFolder) {
    test::TempDir dir;
    const QString path = dir.file("order.txt");
    fileio::writeAtomicSync(path, "old");
    std::vector<fileio::WriteStep> steps;
    fileio::setWriteStepHook([&steps](fileio::WriteStep step, const QString&) { steps.push_back(step); });
    fileio::writeAtomicSync(path, "new");
    using S = fileio::WriteStep;
    EXPECT_EQ(steps, (std::vector<S>{S::createTemp, S::write, S::syncFile, S::rename, S::syncFolder}));

    // A failure at any step before the rename leaves the old content and no temporary.
    for (const S failAt : {S::createTemp, S::write, S::syncFile}) {
        fileio::setWriteStepHook([failAt](S step, const QString& p) {
            if (step == failAt) throw IoError(QStringLiteral("injected at ") + p);
        });
        EXPECT_THROW(fileio::writeAtomicSync(path, "lost"), IoError);
        EXPECT_EQ(test::readFile(path), QByteArray("new"));
        EXPECT_FALSE(QFile::exists(path + ".tmp"));
    }
    fileio::setWriteStepHook({});
}

TEST(AtomicFile, AStaleOrPlantedTemporaryIsNeverWrittenThrough) {
    test::TempDir dir;
    const QString outside = dir.file("outside.txt");
    const QString path = dir.file("target.txt");
    fileio::writeAtomicSync(outside, "keep me");
    ASSERT_TRUE(QFile::link(outside, path + ".tmp"));
    fileio::writeAtomicSync(path, "data");
    EXPECT_EQ(test::readFile(outside), QByteArray("keep me"));
    EXPECT_EQ(test::readFile(path), QByteArray("data"));
    EXPECT_FALSE(QFileInfo(path + ".tmp").isSymLink());
}

TEST(AtomicFile, ModesAreTheUsersOwnWhateverTheUmask) {
    test::TempDir dir;
    const mode_t previous = ::umask(0);
    fileio::writeAtomicSync(dir.file("f"), "x");
    fileio::ensureDir(dir.file("a/b/c"));
    ::umask(previous);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("f")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    for (const char* d : {"a", "a/b", "a/b/c"}) {
        ASSERT_EQ(::stat(QFile::encodeName(dir.file(d)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0700)) << d;
    }
}

TEST(AtomicFile, LinksBelowAnOwnedFolderAreRefused) {
    test::TempDir dir;
    const QString root = dir.file("root");
    const QString outside = dir.file("outside");
    fileio::ensureDir(root);
    fileio::ensureDir(outside);
    ASSERT_TRUE(QFile::link(outside, root + "/linked"));
    EXPECT_THROW(fileio::ensureDirBelow(root, root + "/linked/sub"), IoError);
    EXPECT_THROW(fileio::requireNoLinkBelow(root, root + "/linked/file"), IoError);
    EXPECT_THROW(fileio::listDirNoFollow(root + "/linked"), IoError);
    EXPECT_FALSE(QFileInfo::exists(outside + "/sub"));
    fileio::ensureDirBelow(root, root + "/own/sub");
    EXPECT_TRUE(QFileInfo(root + "/own/sub").isDir());
    fileio::requireNoLinkBelow(root, root + "/missing/deeper");  // nothing there is not a link
    const QList<fileio::DirEntry> entries = fileio::listDirNoFollow(root);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("linked"));
    EXPECT_FALSE(entries[0].isDir);
    EXPECT_TRUE(entries[1].isDir);
}

// The names-only listing tells each entry's kind as the full one does: a link is neither a
// folder nor a file, whatever it points at; a link in place of the folder is refused.
TEST(AtomicFile, ANamesOnlyListingTellsTheKindsTheFullListingTells) {
    test::TempDir dir;
    const QString root = dir.file("root");
    fileio::ensureDir(root + "/folder");
    QFile file(root + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_TRUE(QFile::link(root + "/file", root + "/to-file"));
    ASSERT_TRUE(QFile::link(root + "/folder", root + "/to-folder"));
    ASSERT_TRUE(QFile::link(root + "/nothing", root + "/dangling"));
    QStringList full, names;
    for (const fileio::DirEntry& e : fileio::listDirNoFollow(root))
        full << QStringLiteral("%1 %2 %3").arg(e.name).arg(e.isDir).arg(e.isRegularFile);
    for (const fileio::DirName& e : fileio::listNamesNoFollow(root))
        names << QStringLiteral("%1 %2 %3").arg(e.name).arg(e.isDir).arg(e.isRegularFile);
    names.sort();
    EXPECT_EQ(names, full);
    EXPECT_EQ(names, (QStringList{"dangling 0 0", "file 0 1", "folder 1 0", "to-file 0 0", "to-folder 0 0"}));
    EXPECT_THROW(fileio::listNamesNoFollow(root + "/to-folder"), IoError);
    EXPECT_THROW(fileio::listNamesNoFollow(root + "/missing"), IoError);
}

TEST(AtomicFile, TextAndByteWritesToOnePathLandInCallOrder) {
    test::TempDir dir;
    const QString path = dir.file("index.enc");
    // A large text first (converted on its worker), then small writes of both kinds: the last
    // one called is what the file holds, whichever worker ends first.
    const QString large(4 << 20, QLatin1Char('x'));
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(fileio::writeAtomicUtf8(path, large));
    writes.push_back(fileio::writeAtomic(path, "bytes"));
    writes.push_back(fileio::writeAtomicUtf8(path, QStringLiteral("\u00e9t\u00e9")));
    for (QCoro::Task<void>& w : writes) test::run(std::move(w));
    EXPECT_EQ(test::readFile(path), QStringLiteral("\u00e9t\u00e9").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(fileio::tmpSibling(path)));
}

namespace {
mode_t modeOf(const QString& path) {
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}
}  // namespace

TEST(AtomicFile, TheAskedModeIsOnTheTemporaryBeforeAByteAndOnTheResult) {
    test::TempDir dir;
    const QString path = dir.file("client.json");
    const mode_t oldMask = ::umask(0077);  // would take the group's read bit away
    std::optional<mode_t> tempModeBeforeWrite;
    qint64 tempSizeThen = -1;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& p) {
        if (step != fileio::WriteStep::createTemp) return;
        tempModeBeforeWrite = modeOf(p);
        tempSizeThen = QFileInfo(p).size();
    });
    const bool written =
        fileio::writeAtomicSync(path, "secret", fileio::AtomicWriteOptions{.tempPath = {}, .mode = 0640, .stillCurrent = {}});
    fileio::setWriteStepHook({});
    ::umask(oldMask);
    EXPECT_TRUE(written);
    ASSERT_TRUE(tempModeBeforeWrite);
    EXPECT_EQ(*tempModeBeforeWrite, mode_t(0640));
    EXPECT_EQ(tempSizeThen, 0);
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_EQ(test::readFile(path), QByteArray("secret"));
}

TEST(AtomicFile, ATargetNoLongerCurrentIsLeftAsItWas) {
    test::TempDir dir;
    const QString path = dir.file("moving.json");
    fileio::writeAtomicSync(path, "theirs");
    int asked = 0;
    const bool written = fileio::writeAtomicSync(
        path, "ours", fileio::AtomicWriteOptions{.tempPath = {}, .mode = 0600, .stillCurrent = [&] {
                                                      ++asked;
                                                      // Asked after the temporary is complete.
                                                      EXPECT_EQ(test::readFile(path + ".tmp"), QByteArray("ours"));
                                                      return false;
                                                  }});
    EXPECT_FALSE(written);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(test::readFile(path), QByteArray("theirs"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // A check that fails with an error is the caller's error; nothing is replaced either.
    EXPECT_THROW(fileio::writeAtomicSync(path, "ours",
                                         fileio::AtomicWriteOptions{.tempPath = {}, .mode = 0600, .stillCurrent = []() -> bool {
                                             throw IoError(QStringLiteral("gone"));
                                         }}),
                 IoError);
    EXPECT_EQ(test::readFile(path), QByteArray("theirs"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}
