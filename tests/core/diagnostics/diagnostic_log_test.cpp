#include "core/diagnostics/diagnostic_log.h"
#include "platform/app_paths.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {
QStringList fileLines(const QString& path) {
    QStringList lines = QString::fromUtf8(test::readFile(path)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
}  // namespace

class DiagnosticLogTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(data.path()); }
    void TearDown() override {
        DiagnosticLog::instance().flush();
        DiagnosticLog::instance().disposeFileLog();
        AppPaths::setAppDataDirOverride({});
    }
    // The log of the vault at this folder, planted with these bytes before it opens.
    static QString plantLog(const QString& vault, const QByteArray& bytes) {
        const QString path = DiagnosticLog::storageLogPath(vault);
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, bytes);
        return path;
    }
    test::TempDir data;
    DiagnosticLog& log = DiagnosticLog::instance();
};

TEST_F(DiagnosticLogTest, KeepsTheLast50Entries) {
    for (int i = 0; i < 51; ++i) log.record(QStringLiteral("entry %1").arg(i));
    const QStringList entries = log.entries();
    ASSERT_EQ(entries.size(), 50);
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("] entry 1")));
    EXPECT_TRUE(entries.last().endsWith(QStringLiteral("] entry 50")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] entry 50$)"))
                    .match(entries.last())
                    .hasMatch())
        << entries.last().toStdString();
}

TEST_F(DiagnosticLogTest, RedactsInOrder) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("open C:\\Users\\ann\\vault failed"), QStringLiteral("open <path> failed")},
        {QStringLiteral("mail ann.lee@example.com now"), QStringLiteral("mail <email> now")},
        {QStringLiteral("id ") + QString(64, 'a'), QStringLiteral("id <redacted>")},
        {QStringLiteral("at /home/ann/") + QString(40, 'f') + QStringLiteral(" x"), QStringLiteral("at <path> x")},
        {QStringLiteral("short abc123 stays"), QStringLiteral("short abc123 stays")},
        {QStringLiteral("at C:\\Users\\Ann Lee\\My Vault\\n.json failed"), QStringLiteral("at <path> failed")},
        {QStringLiteral("at D:/Data Files/vault/x: denied"), QStringLiteral("at <path> denied")},
        {QStringLiteral("\"C:\\Program Files\\Skerrow\\app.exe\" crashed"), QStringLiteral("\"<path>\" crashed")},
        {QStringLiteral("in /root/vault/x.enc"), QStringLiteral("in <path>")},
        {QStringLiteral("in /media/usb/My Notes/x.enc now"), QStringLiteral("in <path> now")},
        {QStringLiteral("in /run/user/1000/x and /srv/dav/v"), QStringLiteral("in <path>")},
        {QStringLiteral("in /srv/dav/v\nnext line"), QStringLiteral("in <path>\nnext line")},
        {QStringLiteral("/usr/lib/libx.so stays"), QStringLiteral("/usr/lib/libx.so stays")},
    };
    for (const auto& c : cases) EXPECT_EQ(DiagnosticLog::redact(c.in), c.out) << c.in.toStdString();
}

TEST_F(DiagnosticLogTest, StorageEventsWriteTheLineFormatOnlyWhenEnabled) {
    test::TempDir vault;
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"));  // off: nothing
    log.initFileLog(vault.path(), true);
    log.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("written"), QStringLiteral("abcdefghijkl"));
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"), QStringLiteral("abc"), QStringLiteral("42 bytes"));
    log.recordStorage(QStringLiteral("clearAllCache"), QStringLiteral("ok"), {}, QStringLiteral("cleared=3"),
                      QStringLiteral("_scan"));
    log.flush();
    const QStringList lines = fileLines(DiagnosticLog::storageLogPath(vault.path()));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] [STORAGE] action=flushPJ noteId=abcdefgh result=written")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] [STORAGE] action=readPJ noteId=abc result=disk 42 bytes")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("action=clearAllCache noteId=- result=ok caller=_scan cleared=3")));
    EXPECT_TRUE(lines[0].startsWith('['));
}

TEST_F(DiagnosticLogTest, OpenedLongFileIsTrimmedOnFirstAppend) {
    test::TempDir vault;
    QByteArray big;
    for (int i = 0; i < 1000; ++i) big += "line " + QByteArray::number(i) + "\n";
    const QString path = plantLog(vault.path(), big);
    log.initFileLog(vault.path(), true);
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("null"));
    log.flush();
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_EQ(lines.first(), QStringLiteral("line 601"));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("action=readPJ")));
}

TEST_F(DiagnosticLogTest, EnablingLaterNeedsAnOpenFile) {
    test::TempDir vault;
    log.initFileLog(vault.path(), false);
    log.setFileLogEnabled(true);
    EXPECT_FALSE(log.fileLogEnabled());
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("null"));
    log.flush();
    EXPECT_FALSE(QFile::exists(DiagnosticLog::storageLogPath(vault.path())));
}

// The vault's folder is synced and backed up and its files are encrypted: the log's plain lines
// stay outside it, one log a vault, and a log an earlier program left in the vault moves out.
TEST_F(DiagnosticLogTest, TheLogIsKeptOutsideTheVaultOneAVault) {
    test::TempDir vault;
    test::TempDir other;
    log.initFileLog(vault.path(), true);
    log.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("written"), QStringLiteral("abcdefghijkl"));
    log.flush();
    EXPECT_TRUE(QDir(vault.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    const QString path = DiagnosticLog::storageLogPath(vault.path());
    EXPECT_TRUE(path.startsWith(data.path() + "/"));
    EXPECT_FALSE(path.contains(vault.path()));
    EXPECT_EQ(fileLines(path).size(), 1);
    EXPECT_EQ(DiagnosticLog::storageLogPath(vault.path() + "/"), path);
    EXPECT_NE(DiagnosticLog::storageLogPath(other.path()), path);

    QDir().mkpath(other.path() + "/logs");
    test::writeFile(other.path() + "/logs/storage.log", "old line\n");
    log.initFileLog(other.path(), true);
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"));
    log.flush();
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/logs"));
    const QStringList moved = fileLines(DiagnosticLog::storageLogPath(other.path()));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0], QStringLiteral("old line"));
}

TEST_F(DiagnosticLogTest, APlantedLinkIsNotFollowed) {
    test::TempDir vault;
    test::TempDir outside;
    const QString target = outside.file(QStringLiteral("victim.txt"));
    test::writeFile(target, "keep\n");
    const QString path = DiagnosticLog::storageLogPath(vault.path());
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::link(target, path));
    log.initFileLog(vault.path(), true);
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"));
    log.flush();
    EXPECT_EQ(test::readFile(target), "keep\n");

    // A link in place of the folder turns the file log off.
    test::TempDir vault2;
    ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), QFileInfo(path).path()));
    log.initFileLog(vault2.path(), true);
    EXPECT_FALSE(log.fileLogEnabled());
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"));
    log.flush();
    EXPECT_FALSE(QFile::exists(outside.file(QStringLiteral("storage.log"))));
}

TEST_F(DiagnosticLogTest, AHugeLogIsReadOnlyAtItsEnd) {
    test::TempDir vault;
    QByteArray big;
    big.reserve(4 << 20);
    for (int i = 0; big.size() < (4 << 20); ++i) big += "old line " + QByteArray::number(i) + "\n";
    const QByteArray lastOld = big.mid(big.lastIndexOf('\n', big.size() - 2) + 1).trimmed();
    const QString path = plantLog(vault.path(), big);
    log.initFileLog(vault.path(), true);
    ASSERT_TRUE(log.fileLogEnabled());
    log.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"));
    log.flush();
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_EQ(lines[398].toUtf8(), lastOld);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("action=readPJ")));

    // One line far longer than the read limit: the file still shrinks to what fits.
    test::TempDir vault2;
    const QString path2 = plantLog(vault2.path(), QByteArray(3 << 20, 'x') + "\nshort\n");
    log.initFileLog(vault2.path(), true);
    log.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("written"));
    log.flush();
    const QStringList kept = fileLines(path2);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0], QStringLiteral("short"));
}
