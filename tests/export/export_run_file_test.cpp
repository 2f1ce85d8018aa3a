// The run's temporary files: owner-only, gone when dropped, moved into place over an older file
// within one file system and across two (a copy), a move that cannot land keeps the file, and
// what a dead run left is swept while a live run's files stay.

#include "export/models/export_run_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "qstring_printer.h"
#include "test_support.h"
#include "utils/errors.h"

using namespace skerrow;
using namespace skerrow::test;

namespace {

QByteArray noise(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(3);
    for (char& c : b) c = char(gen.generate());
    return b;
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

}  // namespace

TEST(ExportRunFileTest, IsOwnerOnlyAndGoneWhenDropped) {
    QString path;
    {
        std::shared_ptr<ExportRunFile> f = ExportRunFile::holding("secret notes");
        path = f->path();
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(f->readAll(), QByteArray("secret notes"));
        EXPECT_EQ(f->size(), 12);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ExportRunFileTest, MovesOverAnOlderFileAndIsNotRemovedAfterwards) {
    TempDir dir;
    const QString target = dir.file("out.qvn");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    const QByteArray body = noise(3 * ExportRunFile::kChunkBytes + 17);
    QString temp;
    {
        TempFolderScope scope(dir.file(""));
        std::shared_ptr<ExportRunFile> f = ExportRunFile::holding(body);
        temp = f->path();
        f->moveTo(target);
        EXPECT_THROW(f->moveTo(dir.file("again")), StateError);
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(readFile(target), body);
}

TEST(ExportRunFileTest, MovesAcrossFileSystemsByACopyInChunks) {
    TempDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/skerrow-run-file-XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(dir.path()))
        GTEST_SKIP() << "no second file system here";
    const QByteArray body = noise(2 * ExportRunFile::kChunkBytes + 5);
    const QString target = dir.file("far.docx");
    QString temp;
    {
        TempFolderScope scope(other.path());
        std::shared_ptr<ExportRunFile> f = ExportRunFile::holding(body);
        temp = f->path();
        f->moveTo(target);
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("far.docx")});  // no sibling left
}

TEST(ExportRunFileTest, AMoveThatCannotLandKeepsTheFileForAnotherTry) {
    TempDir dir;
    std::shared_ptr<ExportRunFile> f = ExportRunFile::holding("kept");
    EXPECT_THROW(f->moveTo(dir.file("missing/folder/out.qvn")), IoError);
    EXPECT_EQ(f->readAll(), QByteArray("kept"));
    f->moveTo(dir.file("out.qvn"));
    EXPECT_EQ(readFile(dir.file("out.qvn")), QByteArray("kept"));
}

TEST(ExportRunFileTest, TheSweepTakesWhatDeadRunsLeftAndKeepsLiveFilesAndLinks) {
    TempDir folder;
    TempDir elsewhere;
    TempFolderScope scope(folder.path());
    const std::shared_ptr<ExportRunFile> live = ExportRunFile::holding("a run still writing");
    // A run killed mid-write leaves its file unheld.
    const QString left = QDir(folder.path()).filePath(QStringLiteral("skerrow-export-AbC123"));
    writeFile(left, "notes in the clear");
    // A link named like a run file points out of the folder: neither it nor its target goes.
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("keep.txt"));
    writeFile(target, "not ours to delete");
    const QString link = QDir(folder.path()).filePath(QStringLiteral("skerrow-export-link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString other = QDir(folder.path()).filePath(QStringLiteral("someone-else.tmp"));
    writeFile(other, "x");

    EXPECT_EQ(ExportRunFile::sweepLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(live->path()));
    EXPECT_EQ(live->readAll(), QByteArray("a run still writing"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// Beside this process's own runs the sweep takes only what was there before it was asked (and
// what a clock ahead dated later than now): a run between making its file and holding it must
// not lose it.
TEST(ExportRunFileTest, ASweepWithACutOffLeavesFilesChangedSince) {
    TempDir folder;
    TempFolderScope scope(folder.path());
    const QString stale = QDir(folder.path()).filePath(QStringLiteral("skerrow-export-Stale1"));
    const QString fresh = QDir(folder.path()).filePath(QStringLiteral("skerrow-export-Fresh1"));
    const QString ahead = QDir(folder.path()).filePath(QStringLiteral("skerrow-export-Ahead1"));
    writeFile(stale, "left by a killed run");
    writeFile(fresh, "a run about to hold it");
    writeFile(ahead, "left by a run under a clock an hour fast");
    const auto dated = [](const QString& path, const QDateTime& when) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(dated(stale, QDateTime::currentDateTime().addSecs(-3600)));
    ASSERT_TRUE(dated(ahead, QDateTime::currentDateTime().addSecs(3600)));
    const qint64 cutOff = QDateTime::currentMSecsSinceEpoch() - 60'000;

    EXPECT_EQ(ExportRunFile::sweepLeftovers(cutOff), 2);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(ahead));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // Without a cut-off it goes too.
    EXPECT_EQ(ExportRunFile::sweepLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}
