#include "core/sync/sync_scanner.h"

#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace skerrow;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void setMtime(const QString& path, qint64 ms) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
}

}  // namespace

TEST(SyncSkipTest, EveryRuleAtTheTopAndAtDepth) {
    const SyncSkipRules plain;
    const SyncSkipRules encrypted{true, false};
    const SyncSkipRules reminders{false, true};
    const struct {
        const char* path;
        SyncSkipRules rules;
        bool skipped;
    } cases[] = {
        {"notes/a.json.enc", plain, false},
        {"resources/img.png", plain, false},
        {"skerrownotesBackups/notes/a.json.enc", plain, true},
        {"notes/skerrownotesBackups/a", plain, true},
        {"notes/skerrownotesBackups", plain, false},  // a file of that name is no trash folder
        {"notes/.hidden", plain, true},
        {".reminder_history.json", plain, true},
        {"notes/a.json.enc.tmp", plain, true},
        {"notes/a.part", plain, true},
        {"notes/a.json.enc.before_conflict_resolve", plain, true},
        {"notes/a.enc.bak.1", plain, true},
        {"notes/a.__tmp__x", plain, true},
        {"draft/a", plain, true},
        {"notes/derived/a", plain, true},
        {"notes/x/thumbnails/a.png", plain, true},
        {"logs/a.log", plain, true},
        {"a/b/temp/c", plain, true},
        {"conflicts/a", plain, true},
        {"notes/history/a.json.enc", plain, true},
        {"history", plain, true},           // the last component counts too
        {"notes/History/a", plain, false},  // names are compared with case
        {".keyguard/vault_id", plain, true},
        {"notes/a.md.enc", plain, false},
        {"notes/a.md.enc", encrypted, true},
        {"mk.json", plain, true},
        {"notes/index.json", plain, true},
        {"vault_meta.enc", plain, true},
        {"index.json.enc", plain, true},
        {"last_opened_note.txt", plain, true},
        {"x/pin_order.json", plain, true},
        {"tag_inference_cache.json", plain, true},
        {"tag_suggestions.json", plain, true},
        {"tag_usage.json", plain, true},
        {"tag_domains.json", plain, true},
        {"derived_index.json", plain, true},
        {"derived_index.enc.json", plain, true},
        {"resource_registry_v1.json", plain, true},
        {"tag_graph_v2.json", plain, false},
        {"reminders/r.json", plain, true},
        {"notes/reminders/r.json", plain, true},
        {"reminders/r.json", reminders, false},
        {"reminders/corrupted/r.json", reminders, true},
        {"reminders/corrupted", reminders, true},
        {"reminders/sub/corrupted", reminders, false},
        {"reminders", plain, false},  // a file named reminders is not inside the folder
    };
    for (const auto& c : cases) EXPECT_EQ(skipRelativePath(QString::fromUtf8(c.path), c.rules), c.skipped) << c.path;
}

TEST(SyncSkipTest, OnlyFoldersInsideTheVaultCount) {
    const SyncSkipRules rules;
    EXPECT_FALSE(skipPath(QStringLiteral("/home/u/history/vault"),
                          QStringLiteral("/home/u/history/vault/notes/a.json.enc"), rules));
    EXPECT_FALSE(skipPath(QStringLiteral("/tmp/logs/v/"), QStringLiteral("/tmp/logs/v/./notes/../notes/a"), rules));
    EXPECT_TRUE(skipPath(QStringLiteral("/home/u/history/vault"),
                         QStringLiteral("/home/u/history/vault/notes/history/a"), rules));
    EXPECT_TRUE(skipPath(QStringLiteral("/v"), QStringLiteral("/elsewhere/a"), rules));
}

TEST(SyncLocalScan, AVaultInsideAHistoryFolderIsScannedAndSkippedFilesAndLinksAreLeftOut) {
    TempDir top;
    const QString root = top.path() + QStringLiteral("/history/vault");
    const QByteArray note = "note bytes";
    writeFile(root + "/notes/a.json.enc", note);
    writeFile(root + "/notes/sub/b.json.enc", "b");
    writeFile(root + "/notes/history/old.json.enc", "h");
    writeFile(root + "/notes/a.json.enc.tmp", "t");
    writeFile(root + "/.sync/index.base.json", "{}");
    writeFile(root + "/mk.json", "{}");
    writeFile(root + "/vault.meta.json", "{}");
    writeFile(root + "/reminders/r.json", "r");
    writeFile(top.path() + "/outside/secret.txt", "s");
    ASSERT_TRUE(QFile::link(root + "/notes/a.json.enc", root + "/notes/link.json.enc"));
    ASSERT_TRUE(QFile::link(top.path() + "/outside", root + "/resources"));
    setMtime(root + "/notes/a.json.enc", 1'650'000'000'123);

    const LocalScan scan = run(scanLocalIndex(LocalScanInput{root, {}, {}}));
    std::vector<QString> keys = scan.files.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<QString>{"notes/a.json.enc", "notes/sub/b.json.enc"}));
    const Idx a = scan.files.value(QStringLiteral("notes/a.json.enc"));
    EXPECT_EQ(a, (Idx{1'650'000'000'123, note.size(), sha(note), false}));
    EXPECT_EQ(scan.hashed.size(), 2);
}

TEST(SyncLocalScan, HashesAreReusedWhileTimeAndSizeHoldAndATouchReadsTheFileAgain) {
    TempDir vault;
    const QString path = vault.file(QStringLiteral("notes/a.json.enc"));
    writeFile(path, "content");
    setMtime(path, 1'600'000'000'000);
    const LocalScan first = scanLocalIndexSync({vault.path(), {}, {}});
    ASSERT_EQ(first.hashed, QStringList{"notes/a.json.enc"});

    // A base whose hash is deliberately not the file's shows that an unchanged file is not read.
    IdxMap base = first.files;
    base.find(QStringLiteral("notes/a.json.enc"))->hash = QString(64, u'0');
    const struct {
        const char* what;
        qint64 mtime;
        bool hashed;
    } steps[] = {
        {"unchanged", 1'600'000'000'000, false},
        {"touched", 1'600'000'005'000, true},
    };
    for (const auto& s : steps) {
        setMtime(path, s.mtime);
        const LocalScan scan = scanLocalIndexSync({vault.path(), {}, base});
        EXPECT_EQ(scan.hashed.size(), s.hashed ? 1 : 0) << s.what;
        EXPECT_EQ(*scan.files.value(QStringLiteral("notes/a.json.enc")).hash,
                  s.hashed ? sha("content") : QString(64, u'0'))
            << s.what;
    }
    // The same time with another size, or a base entry without a hash, is read again too.
    writeFile(path, "contenT!");
    setMtime(path, 1'600'000'000'000);
    EXPECT_EQ(scanLocalIndexSync({vault.path(), {}, base}).hashed.size(), 1);
    base.find(QStringLiteral("notes/a.json.enc"))->hash.reset();
    base.find(QStringLiteral("notes/a.json.enc"))->size = 8;
    EXPECT_EQ(scanLocalIndexSync({vault.path(), {}, base}).hashed.size(), 1);
}

TEST(SyncLocalScan, AMissingVaultFolderFailsTheScan) {
    TempDir top;
    EXPECT_THROW(run(scanLocalIndex(LocalScanInput{top.file(QStringLiteral("no-such-vault")), {}, {}})), IoError);
}

TEST(SyncLocalScan, AVaultFolderReachedThroughALinkIsScanned) {
    TempDir top;
    writeFile(top.file(QStringLiteral("real/notes/a")), "a");
    ASSERT_TRUE(QFile::link(top.file(QStringLiteral("real")), top.file(QStringLiteral("linked"))));
    EXPECT_EQ(scanLocalIndexSync({top.file(QStringLiteral("linked")), {}, {}}).files.keys(),
              std::vector<QString>{"notes/a"});
}

TEST(SyncTombstones, DeletedFilesGetATombstoneAtTheScanTimeOnce) {
    ScopedManualClock clock(1'800'000'000'000);
    IdxMap base;
    base.insert(QStringLiteral("notes/kept"), Idx{1, 1, QString(64, u'1'), false});
    base.insert(QStringLiteral("notes/gone"), Idx{2, 2, QString(64, u'2'), false});
    base.insert(QStringLiteral("notes/old-tombstone"), Idx::tombstone(3));
    base.insert(QStringLiteral(".sync/x"), Idx{4, 4, std::nullopt, false});
    base.insert(QStringLiteral("vault.meta.json"), Idx{5, 5, std::nullopt, false});
    base.insert(QStringLiteral("mk.json"), Idx{6, 6, std::nullopt, false});
    IdxMap local;
    local.insert(QStringLiteral("notes/kept"), Idx{7, 1, QString(64, u'1'), false});
    local.insert(QStringLiteral("notes/new"), Idx{8, 8, QString(64, u'8'), false});

    const IdxMap out = injectLocalDeletionsAsTombstones(base, local);
    EXPECT_EQ(out.keys(), (std::vector<QString>{"notes/kept", "notes/new", "notes/gone"}));
    EXPECT_EQ(out.value(QStringLiteral("notes/gone")), Idx::tombstone(1'800'000'000'000));
    EXPECT_EQ(out.value(QStringLiteral("notes/kept")), local.value(QStringLiteral("notes/kept")));
}
