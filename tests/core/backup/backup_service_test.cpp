// Backups of a vault folder: named by the UTC time to the millisecond, every regular file under
// the vault's folder name (links and the backups folder left out), encrypted files stored
// as they are, the archive read back before it is kept, and pruning that touches only this
// vault's backups.

#include "core/backup/backup_scheduler.h"
#include "core/backup/backup_service.h"
#include "platform/file_lock.h"
#include "settle.h"

#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

using namespace skerrow;
using test::run;

namespace {

constexpr qint64 kNow = 1'772'330'400'123;  // 2026-03-01T02:00:00.123Z

QStringList entriesOf(const QString& archive) {
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names = zip.getFileNameList();
    names.sort();
    return names;
}

QList<QuaZipFileInfo64> infosOf(const QString& archive) {
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    return zip.getFileInfoList64();
}

QList<std::pair<QString, QByteArray>> zipEntries(const QString& archive) {
    QList<std::pair<QString, QByteArray>> out;
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out.append({f.getActualFileName(), f.readAll()});
    }
    return out;
}

void rewriteZip(const QString& archive, const QList<std::pair<QString, QByteArray>>& entries) {
    QFile::remove(archive);
    QuaZip zip(archive);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, bytes] : entries) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        f.write(bytes);
        f.close();
    }
    zip.close();
}

void setAge(const QString& path, qint64 ageMs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs() - ageMs), QFileDevice::FileModificationTime));
}

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        vault = tmp.file(QStringLiteral("Work"));
        QDir().mkpath(vault + QStringLiteral("/notes/attachments/n1"));
        QDir().mkpath(vault + QStringLiteral("/.sync"));
        test::writeFile(vault + QStringLiteral("/mk.json"), QByteArray(4000, 'k'));
        test::writeFile(vault + QStringLiteral("/notes/a.json.enc"), cipher);
        test::writeFile(vault + QStringLiteral("/notes/attachments/n1/pic.png.enc"), "img");
        test::writeFile(vault + QStringLiteral("/.sync/lock"), "");
        backups = tmp.file(QStringLiteral("backups"));
    }
    void TearDown() override { BackupService::setWrittenHook({}); }
    QStringList backupFiles() const { return QDir(backups).entryList(QDir::Files | QDir::Hidden); }

    ScopedManualClock clock{kNow};
    test::TempDir tmp;
    QString vault, backups;
    const QByteArray cipher = QByteArray("cipher text that is long enough to find again ").repeated(40);
};

}  // namespace

TEST(BackupNameTest, StampIsUtcToTheMillisecondWhateverTheLocalZone) {
    // 10:00 local in a zone 8 hours ahead of UTC is 02 UTC.
    const qint64 ms = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 123), QTimeZone(8 * 3600)).toMSecsSinceEpoch();
    EXPECT_EQ(BackupService::backupFileName(QStringLiteral("Work"), ms), QStringLiteral("Work_20260301T020000123Z.nbk"));
    const struct {
        const char* name;
        bool own;
    } names[] = {
        {"Work_20260301T020000123Z.nbk", true},
        {"Work_20260301T020000123456Z.nbk", true},  // with microseconds
        {"Work_20200101_101010.nbk", true},         // the older form
        {"Work_20200101_101010_2.nbk", true},
        {"Work_2_20260301T020000123Z.nbk", false},  // a vault named Work_2
        {"Workshop_20260301T020000123Z.nbk", false},
        {"Work_20260301T020000Z.nbk", false},
        {"Work_20260301T020000123Z.nbk.part", false},
        {"Work_notes.nbk", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(BackupService::isOwnBackupName(QStringLiteral("Work"), QString::fromLatin1(n.name)), n.own) << n.name;
}

TEST_F(BackupTest, ArchiveHoldsEveryFileUnderTheFolderNameStoredOrDeflatedAsFits) {
    BackupService service(vault, backups);
    const QString first = run(service.createBackup());
    EXPECT_EQ(QFileInfo(first).fileName(), BackupService::backupFileName(QStringLiteral("Work"), kNow));
    // A second in the same millisecond takes the next one rather than colliding.
    const QString second = run(service.createBackup());
    EXPECT_EQ(QFileInfo(second).fileName(), BackupService::backupFileName(QStringLiteral("Work"), kNow + 1));
    EXPECT_EQ(backupFiles(), (QStringList{QFileInfo(first).fileName(), QFileInfo(second).fileName()}));

    EXPECT_EQ(entriesOf(first), (QStringList{QStringLiteral("Work/mk.json"), QStringLiteral("Work/notes/a.json.enc"),
                                             QStringLiteral("Work/notes/attachments/n1/pic.png.enc")}));
    for (const QuaZipFileInfo64& info : infosOf(first)) {
        SCOPED_TRACE(info.name.toStdString());
        EXPECT_EQ(info.method, info.name.endsWith(QLatin1String(".enc")) ? 0 : Z_DEFLATED);
        EXPECT_EQ((info.externalAttr >> 16) & 0777, 0644u);
        // The archive's time (DOS time: local, to two seconds).
        EXPECT_LE(std::llabs(info.dateTime.toMSecsSinceEpoch() - kNow), 2000);
    }
    QuaZip zip(first);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    ASSERT_TRUE(zip.setCurrentFile(QStringLiteral("Work/notes/a.json.enc")));
    QuaZipFile entry(&zip);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), cipher);

    EXPECT_EQ(BackupService(vault, backups, BackupService::kDefaultRetention, 0, 42).zipLevel(), 9);
    EXPECT_EQ(BackupService(vault, backups, BackupService::kDefaultRetention, 0, -1).zipLevel(), 0);
    EXPECT_EQ(BackupService(vault, backups, BackupService::kDefaultRetention, -4).maxCount(), 0);
}

TEST_F(BackupTest, LinksAndABackupsFolderInsideTheVaultAreLeftOut) {
    const QString outside = tmp.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    test::writeFile(outside + QStringLiteral("/secret.txt"), "not the vault's");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), vault + QStringLiteral("/notes/planted.json.enc")));
    ASSERT_TRUE(QFile::link(outside, vault + QStringLiteral("/notes/attachments/linked")));
    const QString inside = vault + QStringLiteral("/backups");
    BackupService service(vault, inside);
    run(service.createBackup());
    const QString second = run(service.createBackup());
    EXPECT_EQ(entriesOf(second), (QStringList{QStringLiteral("Work/mk.json"), QStringLiteral("Work/notes/a.json.enc"),
                                              QStringLiteral("Work/notes/attachments/n1/pic.png.enc")}));
}

// An archive damaged between its writing and its read-back is never kept.
TEST_F(BackupTest, AnArchiveThatDoesNotReadBackIsDeletedAndTheBackupFails) {
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } damages[] = {
        {"cut in half", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        {"directory end cut", [](QByteArray& b) { b.chop(10); }},
        {"one bit flipped in an entry",
         [this](QByteArray& b) {
             const qsizetype at = b.indexOf(cipher.left(40));
             ASSERT_GE(at, 0);
             b[at + 5] = char(b[at + 5] ^ 0x04);
         }},
        {"emptied", [](QByteArray& b) { b.clear(); }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        BackupService::setWrittenHook([&](const QString& part) {
            QByteArray bytes = test::readFile(part);
            d.damage(bytes);
            test::writeFile(part, bytes);
        });
        EXPECT_THROW(run(BackupService(vault, backups).createBackup()), IoError);
        EXPECT_EQ(backupFiles(), QStringList());
    }
    // Archives that read back whole but do not hold what was written.
    const struct {
        const char* name;
        std::function<QList<std::pair<QString, QByteArray>>(QList<std::pair<QString, QByteArray>>)> change;
    } rewrites[] = {
        {"an entry left out", [](auto entries) { entries.removeAt(1); return entries; }},
        // Every entry left is in its place: only the count tells it is short.
        {"the last entry left out", [](auto entries) { entries.removeLast(); return entries; }},
        {"an entry in place of another", [](auto entries) { entries[1] = entries[0]; return entries; }},
        {"an entry more", [](auto entries) { entries.append({QStringLiteral("Work/extra.bin"), "x"}); return entries; }},
    };
    for (const auto& r : rewrites) {
        SCOPED_TRACE(r.name);
        BackupService::setWrittenHook([&](const QString& part) { rewriteZip(part, r.change(zipEntries(part))); });
        EXPECT_THROW(run(BackupService(vault, backups).createBackup()), IoError);
        EXPECT_EQ(backupFiles(), QStringList());
    }
    BackupService::setWrittenHook({});
    EXPECT_NO_THROW(run(BackupService(vault, backups).createBackup()));
}

TEST_F(BackupTest, PruningTouchesOnlyThisVaultsBackupsByAgeThenCount) {
    QDir().mkpath(backups);
    const qint64 day = 86'400'000;
    auto plant = [&](const QString& name, qint64 ageMs) {
        const QString p = backups + QLatin1Char('/') + name;
        test::writeFile(p, "zip");
        setAge(p, ageMs);
        return p;
    };
    const QString old = plant(QStringLiteral("Work_20200101T101010000Z.nbk"), 15 * day);
    const QString oldForm = plant(QStringLiteral("Work_20200101_101010.nbk"), 15 * day);
    const QString young = plant(QStringLiteral("Work_20200102T101010000Z.nbk"), 13 * day);
    const QString younger = plant(QStringLiteral("Work_20200103T101010000Z.nbk"), 2 * day);
    const QString newest = plant(QStringLiteral("Work_20200104T101010000Z.nbk"), 1 * day);
    const QString work2 = plant(QStringLiteral("Work_2_20200101T101010000Z.nbk"), 40 * day);
    const QString workshop = plant(QStringLiteral("Workshop_20200101T101010000Z.nbk"), 40 * day);
    const QString notOurs = plant(QStringLiteral("Work_notes.nbk"), 40 * day);

    // maxCount 0: every backup younger than the retention stays.
    run(BackupService(vault, backups).purgeOld());
    for (const QString& gone : {old, oldForm}) EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : {young, younger, newest, work2, workshop, notOurs}) EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // maxCount 1: only the newest.
    run(BackupService(vault, backups, BackupService::kDefaultRetention, 1).purgeOld());
    for (const QString& gone : {young, younger}) EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : {newest, work2, workshop, notOurs}) EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // No backups folder: nothing to do.
    EXPECT_NO_THROW(run(BackupService(vault, tmp.file(QStringLiteral("none"))).purgeOld()));
}

// Scratch of killed backups and restores (their lock is free) goes at the next backup and when a
// scheduler starts; a running job's (locked), a link, a finished backup and other names stay.
TEST_F(BackupTest, TheNextBackupOrStartClearsTheScratchKilledJobsLeftAndNothingElse) {
    QDir().mkpath(backups);
    const QString outside = tmp.file(QStringLiteral("outside.txt"));
    test::writeFile(outside, "not ours");
    auto plant = [&](const QString& name) {
        const QString p = backups + QLatin1Char('/') + name;
        test::writeFile(p, "half a zip");
        return p;
    };
    auto plantFolder = [&](const QString& name) {
        const QString p = backups + QLatin1Char('/') + name;
        QDir().mkpath(p + QStringLiteral("/notes"));
        test::writeFile(p + QStringLiteral("/notes/a.json.enc"), "unpacked");
        return p;
    };
    auto plantAll = [&] {
        // Beside the vault too: a restore's scratch lies beside the folder restored into.
        const QString besideVault = tmp.file(QStringLiteral(".Work copy.unpacking-5e"));
        QDir().mkpath(besideVault);
        return QStringList{plant(QStringLiteral("Work_20200101T101010000Z.nbk.part")),
                           plant(QStringLiteral("Work_20200101_101010.nbk.part")),
                           plant(QStringLiteral("Work_2_20200101T101010000Z.nbk.part")),
                           plantFolder(QStringLiteral(".restored.unpacking-3fa9c01d")), besideVault};
    };
    const QStringList kept{plant(QStringLiteral("Work_notes.nbk.part")), plant(QStringLiteral("Work_20200103T101010000Z.nbk")),
                           plantFolder(QStringLiteral(".restored.unpacking-xyz")), plantFolder(QStringLiteral("restored.unpacking-12ab"))};
    const QString link = backups + QStringLiteral("/Work_20200104T101010000Z.nbk.part");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString linkedFolder = backups + QStringLiteral("/.linked.unpacking-abc");
    ASSERT_TRUE(QFile::link(tmp.path(), linkedFolder));
    // A job still running holds its scratch locked.
    const QString running = plant(QStringLiteral("Work_20200105T101010000Z.nbk.part"));
    const QString runningFolder = plantFolder(QStringLiteral(".other.unpacking-77"));
    const FileLock held = lockExclusiveAt(AT_FDCWD, QFile::encodeName(running).constData(), O_RDONLY);
    const FileLock heldFolder = lockExclusiveAt(AT_FDCWD, QFile::encodeName(runningFolder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held.fd, 0);
    ASSERT_GE(heldFolder.fd, 0);
    auto expectLeft = [&](const QStringList& gone) {
        for (const QString& g : gone) EXPECT_FALSE(fileio::entryExists(g)) << g.toStdString();
        for (const QString& k : kept + QStringList{link, linkedFolder, running, runningFolder})
            EXPECT_TRUE(fileio::entryExists(k)) << k.toStdString();
        EXPECT_EQ(test::readFile(outside), QByteArray("not ours"));
        EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/Work/mk.json")));
    };

    SCOPED_TRACE("the next backup");
    QStringList gone = plantAll();
    const QString made = run(BackupService(vault, backups).createBackup());
    EXPECT_TRUE(QFileInfo(made).isFile());
    expectLeft(gone);

    SCOPED_TRACE("a scheduler starting");
    gone = plantAll();
    {
        BackupScheduler scheduler(BackupService(vault, backups), {}, {});
        ASSERT_TRUE(test::settle(
            [&] { return std::none_of(gone.begin(), gone.end(), [](const QString& g) { return fileio::entryExists(g); }); },
            30000));
    }
    expectLeft(gone);
    ::close(held.fd);
    ::close(heldFolder.fd);
}

// A backup killed while its archive is written leaves its part; the next backup takes it.
TEST_F(BackupTest, ThePartOfABackupKilledMidWayGoesAtTheNextBackup) {
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/vault_jobs_child");
    ASSERT_TRUE(QFile::exists(child));
    QProcess proc;
    proc.start(child, {QStringLiteral("backup"), vault, backups});
    ASSERT_TRUE(proc.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && proc.waitForReadyRead(30000)) said += proc.readAllStandardOutput();
    ASSERT_TRUE(said.startsWith("written ")) << said.constData();
    const QString part = QString::fromLocal8Bit(said.mid(8).trimmed());
    // While it runs, another backup leaves its part alone.
    run(BackupService(vault, backups).createBackup());
    EXPECT_TRUE(QFileInfo(part).isFile());
    proc.kill();
    proc.waitForFinished();
    ASSERT_TRUE(QFileInfo(part).isFile());
    EXPECT_GT(QFileInfo(part).size(), 0);

    run(BackupService(vault, backups).createBackup());
    EXPECT_FALSE(fileio::entryExists(part));
    for (const QString& name : backupFiles()) EXPECT_TRUE(name.endsWith(QStringLiteral(".nbk"))) << name.toStdString();
    EXPECT_EQ(backupFiles().size(), 2);
}

// A backup holds encrypted notes but shows their names, sizes and times: the user's alone,
// as every other file the program writes, whatever the umask and the folder.
TEST_F(BackupTest, TheBackupAndItsPartAreTheUsersAlone) {
    const mode_t previous = ::umask(022);
    QDir().mkpath(backups);
    QFile(backups).setPermissions(QFileDevice::Permissions(0x7755));
    mode_t partMode = 0;
    BackupService::setWrittenHook([&](const QString& part) {
        struct stat st{};
        ASSERT_EQ(::lstat(QFile::encodeName(part).constData(), &st), 0);
        partMode = st.st_mode & 07777;
    });
    const QString made = run(BackupService(vault, backups).createBackup());
    ::umask(previous);
    struct stat st{};
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(partMode, 0600u);
}
