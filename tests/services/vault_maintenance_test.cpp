// Backups of a vault folder: a whole archive of the folder under its top folder's name, no
// backup of the backups, and this vault's old backups pruned
// by age and count while other vaults' stay.

#include "services/vault_maintenance.h"

#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace skerrow;
using test::run;

namespace {

QStringList entriesOf(const QString& archive) {
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names = zip.getFileNameList();
    names.sort();
    return names;
}

void age(const QString& path, int days) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        vault = tmp.file(QStringLiteral("Work"));
        QDir().mkpath(vault + QStringLiteral("/notes"));
        QDir().mkpath(vault + QStringLiteral("/.sync"));
        test::writeFile(vault + QStringLiteral("/mk.json"), "{}");
        test::writeFile(vault + QStringLiteral("/notes/a.json.enc"), "cipher");
        test::writeFile(vault + QStringLiteral("/.sync/lock"), "");
        backups = tmp.file(QStringLiteral("backups"));
    }
    test::TempDir tmp;
    QString vault, backups;
};

TEST_F(BackupTest, ArchiveHoldsTheFolderButNotItsLockAndNamesNeverCollide) {
    BackupService service(vault, backups);
    const QString first = run(service.createBackup());
    const QString second = run(service.createBackup());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("Work_")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".nbk")));
    EXPECT_EQ(entriesOf(first), (QStringList{QStringLiteral("Work/mk.json"), QStringLiteral("Work/notes/a.json.enc")}));
    EXPECT_EQ(QDir(backups).entryList(QStringList{QStringLiteral("*.part")}, QDir::Files).size(), 0);
    EXPECT_EQ(BackupService(vault, backups, 14, std::nullopt, 42).zipLevel(), 9);
    EXPECT_EQ(BackupService(vault, backups, 14, std::nullopt, -3).zipLevel(), 0);
}

TEST_F(BackupTest, BackupsFolderInsideTheVaultIsLeftOut) {
    const QString inside = vault + QStringLiteral("/backups");
    BackupService service(vault, inside);
    run(service.createBackup());
    const QString second = run(service.createBackup());
    for (const QString& name : entriesOf(second)) EXPECT_FALSE(name.startsWith(QStringLiteral("Work/backups"))) << name.toStdString();
}

TEST_F(BackupTest, OldBackupsOfThisVaultArePrunedByAgeAndCount) {
    QDir().mkpath(backups);
    const QString old = backups + QStringLiteral("/Work_20200101_101010.nbk");
    const QString recent = backups + QStringLiteral("/Work_20200102_101010.nbk");
    const QString other = backups + QStringLiteral("/Work_2_20200101_101010.nbk");  // another vault named "Work_2"
    const QString notOurs = backups + QStringLiteral("/Work_notes.nbk");
    for (const QString& f : {old, recent, other, notOurs}) test::writeFile(f, "zip");
    age(old, 15);
    age(recent, 13);
    age(other, 40);
    age(notOurs, 40);
    const QString made = run(BackupService(vault, backups).createBackup());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    // A count of one keeps only the backup just made; retention 0 never ages anything out.
    const QString last = run(BackupService(vault, backups, 0, 1).createBackup());
    EXPECT_TRUE(QFileInfo::exists(last));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_FALSE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(other));
}

}  // namespace
