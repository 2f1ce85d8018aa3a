#include "core/secure_temp_manager.h"

#include "config/s.h"
#include "utils/errors.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skerrow;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

class SecureTempManagerTest : public ::testing::Test {
protected:
    void SetUp() override { temp.setRootOverride(root); }
    void TearDown() override {
        temp.cleanupAll();
        temp.setRootOverride({});
    }

    QStringList rootEntries() const {
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    ScopedLocalization loc{QStringLiteral("en")};
    test::TempDir dir;
    const QString root = dir.file(QStringLiteral("skerrow_secure_temp"));
    SecureTempManager temp;
};

TEST_F(SecureTempManagerTest, SameNameGetsSeparateFoldersInTheSessionFolder) {
    const QString a = temp.createTrackedFile(QStringLiteral("report.pdf"));
    const QString b = temp.createTrackedFile(QStringLiteral("report.pdf"));
    ASSERT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("report.pdf"));

    const QString session = QDir(root).filePath(temp.sessionId());
    for (const QString& path : {a, b}) {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        EXPECT_EQ(folder.absolutePath(), session);
        EXPECT_EQ(folder.fileName().size(), 8);
    }
    test::writeFile(a, QByteArrayLiteral("first"));
    test::writeFile(b, QByteArrayLiteral("second"));
    EXPECT_EQ(test::readFile(a), QByteArrayLiteral("first"));
    EXPECT_EQ(test::readFile(b), QByteArrayLiteral("second"));
}

TEST_F(SecureTempManagerTest, EverythingIsPrivateToTheUser) {
    const mode_t oldMask = ::umask(0);  // a lax umask must not loosen anything
    const QString file = temp.createTrackedFile(QStringLiteral("secret.txt"));
    ::umask(oldMask);

    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(QDir(root).filePath(temp.sessionId())), 0700u);
    EXPECT_EQ(modeOf(root), 0700u);
}

TEST_F(SecureTempManagerTest, OpenRootIsMadePrivate) {
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0777), 0);
    temp.createTrackedFile(QStringLiteral("x"));
    EXPECT_EQ(modeOf(root), 0700u);
}

TEST_F(SecureTempManagerTest, CleanupAllRemovesTrackedAndSessionFoldersAndStartsAgain) {
    const QString session = QDir(root).filePath(temp.sessionId());
    const QString a = temp.createTrackedFile(QStringLiteral("a.txt"));
    const QString b = temp.createTrackedFile(QStringLiteral("b.txt"));
    test::writeFile(a, QByteArrayLiteral("content"));
    // Something else dropped into the session folder goes with it.
    test::writeFile(QDir(session).filePath(QStringLiteral("stray")), QByteArrayLiteral("x"));

    EXPECT_EQ(temp.cleanupAll(), 2);
    EXPECT_FALSE(exists(QFileInfo(a).absolutePath()));
    EXPECT_FALSE(exists(QFileInfo(b).absolutePath()));
    EXPECT_FALSE(exists(session));
    EXPECT_EQ(temp.cleanupAll(), 0);

    const QString again = temp.createTrackedFile(QStringLiteral("a.txt"));
    EXPECT_TRUE(QFileInfo(again).isFile());
    EXPECT_EQ(QFileInfo(QFileInfo(again).absolutePath()).absolutePath(), session);
}

TEST_F(SecureTempManagerTest, VanishedSessionFolderIsCreatedAgain) {
    const QString first = temp.createTrackedFile(QStringLiteral("a"));
    const QString session = QDir(root).filePath(temp.sessionId());
    ASSERT_TRUE(QDir(session).removeRecursively());
    const QString second = temp.createTrackedFile(QStringLiteral("a"));
    EXPECT_TRUE(QFileInfo(second).isFile());
    EXPECT_TRUE(second.startsWith(session + QLatin1Char('/')));
    EXPECT_EQ(temp.cleanupAll(), 1);  // the first folder was already gone
}

TEST_F(SecureTempManagerTest, CleanupOrphansKeepsTheCurrentSessionAndLooseFiles) {
    const QString mine = temp.createTrackedFile(QStringLiteral("open.docx"));
    const QString orphanA = QDir(root).filePath(QStringLiteral("1a2b3c4d"));
    const QString orphanB = QDir(root).filePath(QStringLiteral("deadbeef"));
    ASSERT_TRUE(QDir().mkpath(orphanA + QStringLiteral("/f0f0f0f0")));
    test::writeFile(orphanA + QStringLiteral("/f0f0f0f0/old.pdf"), QByteArrayLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(orphanB));
    test::writeFile(QDir(root).filePath(QStringLiteral("loose.txt")), QByteArrayLiteral("x"));

    EXPECT_EQ(temp.cleanupOrphans(), 2);
    EXPECT_EQ(rootEntries(), (QStringList{temp.sessionId(), QStringLiteral("loose.txt")}));
    EXPECT_TRUE(QFileInfo(mine).isFile());
}

// Another running process's session folder is locked by it; its files stay until it ends. (A lock
// taken through a second descriptor here stands for that process: the locks belong to the
// descriptors, and they go with the process however it ends.)
TEST_F(SecureTempManagerTest, CleanupOrphansKeepsTheSessionFolderOfAProcessStillRunning) {
    temp.createTrackedFile(QStringLiteral("mine.pdf"));
    const QString theirs = QDir(root).filePath(QStringLiteral("0ther000"));
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/f0f0f0f0")));
    test::writeFile(theirs + QStringLiteral("/f0f0f0f0/open.docx"), QByteArrayLiteral("theirs"));
    const int held = ::open(QFile::encodeName(theirs).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_EQ(test::readFile(theirs + QStringLiteral("/f0f0f0f0/open.docx")), QByteArrayLiteral("theirs"));
    // This process's own folder is locked the same way: the other one cannot take it.
    const int mine = ::open(QFile::encodeName(QDir(root).filePath(temp.sessionId())).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    EXPECT_NE(::flock(mine, LOCK_EX | LOCK_NB), 0);
    ::close(mine);

    ::close(held);  // the other process ends
    EXPECT_EQ(temp.cleanupOrphans(), 1);
    EXPECT_FALSE(exists(theirs));
    EXPECT_EQ(rootEntries(), QStringList{temp.sessionId()});
}

TEST_F(SecureTempManagerTest, CleanupOrphansWithOnlyLooseFilesKeepsTheRoot) {
    ASSERT_TRUE(QDir().mkpath(root));
    test::writeFile(QDir(root).filePath(QStringLiteral("a.txt")), QByteArrayLiteral("a"));
    test::writeFile(QDir(root).filePath(QStringLiteral("b.txt")), QByteArrayLiteral("b"));
    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_EQ(rootEntries(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(SecureTempManagerTest, CleanupOrphansRemovesARootLeftEmpty) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/0badcafe/12345678")));
    EXPECT_EQ(temp.cleanupOrphans(), 1);
    EXPECT_FALSE(exists(root));
}

TEST_F(SecureTempManagerTest, CleanupOrphansWithoutRootCreatesNothing) {
    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_FALSE(exists(root));
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SecureTempManagerTest, CleanupNeverFollowsLinks) {
    const QString outside = dir.file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/inner")));
    test::writeFile(outside + QStringLiteral("/keep.txt"), QByteArrayLiteral("keep"));
    test::writeFile(outside + QStringLiteral("/inner/keep2.txt"), QByteArrayLiteral("keep"));
    const QString outsideFile = dir.file(QStringLiteral("outside.txt"));
    test::writeFile(outsideFile, QByteArrayLiteral("keep"));

    // An orphan folder with links to a folder and a file outside the root.
    const QString orphan = QDir(root).filePath(QStringLiteral("0rphan00"));
    ASSERT_TRUE(QDir().mkpath(orphan + QStringLiteral("/sub")));
    makeLink(outside, orphan + QStringLiteral("/sub/to_folder"));
    makeLink(outsideFile, orphan + QStringLiteral("/to_file"));
    // A link in the root itself that looks like a folder.
    makeLink(outside, QDir(root).filePath(QStringLiteral("linked00")));
    // And a link inside a tracked folder of this session.
    const QString tracked = temp.createTrackedFile(QStringLiteral("t"));
    makeLink(outside, QFileInfo(tracked).absolutePath() + QStringLiteral("/to_folder"));

    EXPECT_EQ(temp.cleanupOrphans(), 2);
    EXPECT_FALSE(exists(orphan));
    EXPECT_FALSE(exists(QDir(root).filePath(QStringLiteral("linked00"))));
    EXPECT_EQ(temp.cleanupAll(), 1);
    EXPECT_FALSE(exists(QFileInfo(tracked).absolutePath()));

    EXPECT_EQ(test::readFile(outside + QStringLiteral("/keep.txt")), QByteArrayLiteral("keep"));
    EXPECT_EQ(test::readFile(outside + QStringLiteral("/inner/keep2.txt")), QByteArrayLiteral("keep"));
    EXPECT_EQ(test::readFile(outsideFile), QByteArrayLiteral("keep"));
}

TEST_F(SecureTempManagerTest, RootThatIsALinkIsRefused) {
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/victim")));
    test::writeFile(elsewhere + QStringLiteral("/victim/data"), QByteArrayLiteral("data"));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    makeLink(elsewhere, root);

    EXPECT_THROW(temp.createTrackedFile(QStringLiteral("x")), IoError);
    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_EQ(test::readFile(elsewhere + QStringLiteral("/victim/data")), QByteArrayLiteral("data"));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("victim")});
    EXPECT_EQ(modeOf(elsewhere), 0755u);  // not "fixed" through the link either
}

TEST_F(SecureTempManagerTest, RootThatIsAFileIsRefused) {
    test::writeFile(root, QByteArrayLiteral("not a folder"));
    EXPECT_THROW(temp.createTrackedFile(QStringLiteral("x")), IoError);
    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_EQ(test::readFile(root), QByteArrayLiteral("not a folder"));
}

TEST_F(SecureTempManagerTest, RootOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/0ther000")));
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), 65534, 65534), 0);

    EXPECT_THROW(temp.createTrackedFile(QStringLiteral("x")), IoError);
    EXPECT_EQ(temp.cleanupOrphans(), 0);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/0ther000")).isDir());
}

TEST_F(SecureTempManagerTest, HostileFileNamesAreRejected) {
    const QString names[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../escape.txt"),
        QStringLiteral("sub/file.txt"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("..\\..\\evil.exe"),
        QStringLiteral("a\\b"),
        QString::fromUtf16(u"a\0b.txt", 7),
    };
    for (const QString& name : names) {
        EXPECT_THROW(temp.createTrackedFile(name), ArgumentError) << name.toStdString();
    }
    EXPECT_FALSE(exists(root));
    EXPECT_EQ(temp.cleanupAll(), 0);

    // Ordinary names, dots and all, are fine.
    for (const QString& name : {QStringLiteral("..hidden"), QStringLiteral("报告 v2.final.pdf"), QStringLiteral("...")}) {
        EXPECT_TRUE(QFileInfo(temp.createTrackedFile(name)).isFile()) << name.toStdString();
    }
}

TEST_F(SecureTempManagerTest, UncreatableFoldersRaiseTheFileSystemError) {
    const QString blocker = dir.file(QStringLiteral("blocker"));
    test::writeFile(blocker, QByteArrayLiteral("x"));
    temp.setRootOverride(blocker + QStringLiteral("/skerrow_secure_temp"));
    EXPECT_THROW(temp.createTrackedFile(QStringLiteral("x")), IoError);
    EXPECT_EQ(temp.cleanupAll(), 0);
}

TEST_F(SecureTempManagerTest, SessionIdIsDrawnOncePerManager) {
    const QString id = temp.sessionId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(id).hasMatch()) << id.toStdString();
    temp.createTrackedFile(QStringLiteral("x"));
    temp.cleanupAll();
    temp.setRootOverride(dir.file(QStringLiteral("other_root")));
    EXPECT_EQ(temp.sessionId(), id);
    SecureTempManager other(root);
    EXPECT_NE(other.sessionId(), id);
}

// Two vault sessions in one process: each has its own folder, clean-up touches only its own, the
// start-up sweep (a manager with no folder of its own) keeps both, and a manager that goes takes
// its files with it.
TEST_F(SecureTempManagerTest, EachManagerCleansOnlyItsOwnFiles) {
    auto other = std::make_unique<SecureTempManager>(root);
    const QString mine = temp.createTrackedFile(QStringLiteral("a.pdf"));
    const QString theirs = other->createTrackedFile(QStringLiteral("a.pdf"));
    EXPECT_NE(QFileInfo(QFileInfo(mine).absolutePath()).absolutePath(),
              QFileInfo(QFileInfo(theirs).absolutePath()).absolutePath());

    EXPECT_EQ(SecureTempManager(root).cleanupOrphans(), 0);
    EXPECT_TRUE(QFileInfo(mine).isFile());
    EXPECT_TRUE(QFileInfo(theirs).isFile());

    EXPECT_EQ(temp.cleanupAll(), 1);
    EXPECT_FALSE(exists(mine));
    EXPECT_TRUE(QFileInfo(theirs).isFile());
    EXPECT_EQ(rootEntries(), QStringList{other->sessionId()});

    other.reset();
    EXPECT_FALSE(exists(theirs));
    EXPECT_EQ(rootEntries(), QStringList{});
}

TEST(SecureTempRoot, PrefersAUsableRuntimeFolder) {
    SecureTempManager temp;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    test::TempDir runtime;

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(temp.rootDir(), runtime.path() + QStringLiteral("/skerrow_secure_temp"));

    const QString systemRoot = QDir(QDir::tempPath()).filePath(QStringLiteral("skerrow_secure_temp"));
    for (const QByteArray& bad : {QFile::encodeName(runtime.file(QStringLiteral("missing"))), QByteArray("relative/dir"),
                                  QByteArray()}) {
        qputenv("XDG_RUNTIME_DIR", bad);
        EXPECT_EQ(temp.rootDir(), systemRoot) << bad.constData();
    }
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(temp.rootDir(), systemRoot);

    if (had) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
