// The encrypted note index: its JSON, snapshots and their pruning, recovery,
// metadata updates, pending inserts, sync merge and orphan pruning.

#include "enc_store_fixture.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <unistd.h>

namespace skerrow::test {
namespace {

constexpr qint64 kDayMs = 86'400'000;

QString stampName(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".enc");
}

class StoreIndexTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        indexPath_ = vault_ + QStringLiteral("/index.json.enc");
    }

    // A store whose writes of "index.json.enc" are counted.
    std::shared_ptr<EncryptedRepo> openCounting() {
        auto counter = indexWrites_;
        auto inner = EncryptedRepo::fileAtomicWrite();
        auto write = [counter, inner](QString path, QString text) {
            if (path.endsWith(QStringLiteral("index.json.enc"))) ++*counter;
            return inner(path, text);
        };
        auto repo = makeRepo(passwordScript(), write);
        run(repo->init(vault_));
        *indexWrites_ = 0;
        return repo;
    }

    IndexRecord recordWithKey(const EncryptedRepo& repo, const QString& id, const QString& title) {
        IndexRecord r;
        r.id = id;
        r.title = title;
        r.created = 1;
        r.updated = 1;
        r.wraps.emplace("mk", crypto::wrapDek(*repo.masterKey(), crypto::randBytes(32)).toJson());
        return r;
    }

    static QStringList diskTitles(const QString& vault) {
        QStringList titles;
        const json::Object index = decryptIndex(vault);
        for (const auto& item : json::asArray(index.at("items"), "items"))
            titles.push_back(json::getString(item.as_object(), "title"));
        return titles;
    }

    static QStringList titles(const QList<IndexRecord>& records) {
        QStringList out;
        for (const auto& r : records) out.push_back(r.title);
        return out;
    }

    QString vault_;
    QString indexPath_;
    std::shared_ptr<int> indexWrites_ = std::make_shared<int>(0);
};

TEST_F(StoreIndexTest, IndexHoldsTheRecordsNewestFirstAndMetadataUpdatesStampThem) {
    ScopedManualClock clock(1'700'000'000'000);
    auto repo = openVault(vault_);
    const QString a = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A"))).id;
    run(repo->create(QStringLiteral("task"), {QStringLiteral("t")}, QStringLiteral("B")));
    EXPECT_EQ(diskTitles(vault_), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(decryptIndex(vault_).begin()->key(), "version");

    clock->advance(5000);
    run(repo->updateIndexMeta(a, [](IndexRecord& r) { r.title = QStringLiteral("A2"); }));
    const json::Object disk = json::asArray(decryptIndex(vault_).at("items"), "items").at(1).as_object();
    EXPECT_EQ(json::getString(disk, "title"), QStringLiteral("A2"));
    EXPECT_EQ(json::getInt(disk, "updated"), 1'700'000'005'000);

    // An unknown id changes nothing and writes nothing.
    const QByteArray before = readFile(indexPath_);
    run(repo->updateIndexMeta(QStringLiteral("nope"), [](IndexRecord& r) { r.title = QStringLiteral("x"); }));
    EXPECT_EQ(readFile(indexPath_), before);
    EXPECT_EQ(run(repo->list()).size(), 2);
}

TEST_F(StoreIndexTest, EverySaveSnapshotsTheIndexAsWrittenAndKeepsTheNewestTen) {
    const QStringList atCreation = snapshotNames(vault_);  // the new vault's first save
    ASSERT_EQ(atCreation.size(), 1);
    ScopedManualClock clock(1'700'000'000'000);
    auto repo = openVault(vault_);
    run(repo->saveIndex());
    run(repo->saveIndex());  // same second: the same snapshot name, replaced
    QStringList names = snapshotNames(vault_);
    names.removeAll(atCreation.first());
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.first(), stampName(clock->nowMs()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}\\.enc$")).match(names.first()).hasMatch());
    EXPECT_EQ(readFile(vault_ + QStringLiteral("/.keyguard/index_snapshots/") + names.first()), readFile(indexPath_));

    for (int i = 0; i < 12; ++i) {
        clock->advance(1000);
        run(repo->saveIndex());
    }
    names = snapshotNames(vault_);
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.last(), stampName(clock->nowMs()));
    EXPECT_EQ(names.first(), stampName(clock->nowMs() - 9000));
}

TEST_F(StoreIndexTest, SnapshotsOlderThanThirtyDaysGoEvenWhenFewerThanTen) {
    ScopedManualClock clock(QDateTime::currentMSecsSinceEpoch());
    auto repo = openVault(vault_);
    const QString dir = vault_ + QStringLiteral("/.keyguard/index_snapshots/");
    writeFile(dir + QStringLiteral("20200101-000000.enc"), "old");
    writeFile(dir + QStringLiteral("20200102-000000.enc"), "recent");
    writeFile(dir + QStringLiteral("notes.txt"), "not a snapshot");
    QFile old(dir + QStringLiteral("20200101-000000.enc"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->nowMs() - 31 * kDayMs), QFileDevice::FileModificationTime));
    old.close();
    QFile recent(dir + QStringLiteral("20200102-000000.enc"));
    ASSERT_TRUE(recent.open(QIODevice::ReadWrite));
    ASSERT_TRUE(recent.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->nowMs() - 29 * kDayMs), QFileDevice::FileModificationTime));
    recent.close();

    run(repo->saveIndex());
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(names.contains(QStringLiteral("20200101-000000.enc")));
    EXPECT_TRUE(names.contains(QStringLiteral("20200102-000000.enc")));
    EXPECT_TRUE(names.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(names.contains(stampName(clock->nowMs())));
}

TEST_F(StoreIndexTest, RecoveryPutsBackTheNewestSnapshotThatLoads) {
    ScopedManualClock clock(1'700'000'000'000);
    auto repo = openVault(vault_);
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A")));  // snapshot: [A]
    clock->advance(1000);
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("B")));  // snapshot: [B, A]
    clock->advance(1000);
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("C")));  // snapshot: [C, B, A]
    const QString dir = vault_ + QStringLiteral("/.keyguard/index_snapshots/");
    const QString newest = stampName(clock->nowMs());
    const QString second = stampName(clock->nowMs() - 1000);
    ASSERT_EQ(readFile(dir + newest), readFile(indexPath_));
    // File times say nothing: the oldest snapshot's says "newest".
    QFile first(dir + stampName(clock->nowMs() - 2000));
    ASSERT_TRUE(first.open(QIODevice::ReadWrite));
    first.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    first.close();
    // The newest snapshot is damaged: one character of its ciphertext changed.
    QByteArray damaged = readFile(dir + newest);
    const qsizetype ct = damaged.indexOf("\"ct\":\"") + 10;
    damaged[ct] = damaged[ct] == 'A' ? 'B' : 'A';
    writeFile(dir + newest, damaged);
    writeFile(indexPath_, "damaged");

    EXPECT_TRUE(run(repo->recoverIndexFromSnapshot()));
    EXPECT_TRUE(repo->isUnlocked());
    EXPECT_EQ(titles(repo->records()), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(readFile(indexPath_), readFile(dir + second));
    // C's note file is still there, its record gone with the damaged snapshot: reported.
    EXPECT_EQ(repo->openReport().notesNotRecovered.size(), 1);
}

TEST_F(StoreIndexTest, RecoveryWithoutALoadableSnapshotLeavesTheIndexAlone) {
    auto repo = openVault(vault_);
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A")));
    const QString dir = vault_ + QStringLiteral("/.keyguard/index_snapshots/");
    ASSERT_FALSE(snapshotNames(vault_).isEmpty());
    for (const QString& name : snapshotNames(vault_))
        writeFile(dir + name, "{\"ct\":\"AAAA\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"mac\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}");
    // A snapshot of another vault does not decrypt under this master key.
    const QString other = tmp_.file(QStringLiteral("other"));
    openVault(other, passwordScript(QStringLiteral("other password")));
    QFile::copy(other + QStringLiteral("/index.json.enc"), dir + QStringLiteral("20990101-000000.enc"));
    writeFile(dir + QStringLiteral("20990102-000000.enc"), "not json at all");

    const QByteArray current = readFile(indexPath_);
    EXPECT_FALSE(run(repo->recoverIndexFromSnapshot()));
    EXPECT_EQ(readFile(indexPath_), current);
    EXPECT_TRUE(repo->isUnlocked());
    EXPECT_EQ(titles(repo->records()), QStringList{QStringLiteral("A")});
}

TEST_F(StoreIndexTest, BatchUpdateStampsOneTimeAndSavesOnce) {
    ScopedManualClock clock(1'700'000'000'000);
    auto repo = openCounting();
    const QString a = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A"))).id;
    const QString b = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("B"))).id;
    *indexWrites_ = 0;
    clock->advance(7000);
    EncryptedRepo::MutatorList changes;
    changes.emplace_back(a, [](IndexRecord& r) { r.pinned = true; });
    changes.emplace_back(QStringLiteral("unknown"), [](IndexRecord& r) { r.pinned = true; });
    changes.emplace_back(b, [](IndexRecord& r) { r.hidden = true; });
    run(repo->batchUpdateMeta(changes));
    EXPECT_EQ(*indexWrites_, 1);
    for (const auto& r : repo->records()) EXPECT_EQ(r.updated, clock->nowMs()) << r.title.toStdString();

    clock->advance(7000);
    EncryptedRepo::MutatorList keepTimes;
    keepTimes.emplace_back(a, [](IndexRecord& r) { r.title = QStringLiteral("A2"); });
    run(repo->batchUpdateMeta(keepTimes, /*preserveUpdatedMs=*/true));
    EXPECT_EQ(repo->records().last().updated, clock->nowMs() - 7000);

    // Only unknown ids: the index is still written (and so snapshotted).
    EncryptedRepo::MutatorList none;
    none.emplace_back(QStringLiteral("unknown"), [](IndexRecord&) {});
    run(repo->batchUpdateMeta(none));
    EXPECT_EQ(*indexWrites_, 3);
    run(repo->batchUpdateMeta({}));
    EXPECT_EQ(*indexWrites_, 3);

    auto locked = makeRepo(passwordScript(std::nullopt));
    EXPECT_THROW(run(locked->init(vault_)), StateError);
    EXPECT_EQ(errorOf<StateError>(locked->batchUpdateMeta(none)),
              QStringLiteral("Vault not unlocked: modifications prohibited"));
}

TEST_F(StoreIndexTest, OverlappingSavesLoseNoChangeAndShareWrites) {
    auto repo = openCounting();
    QStringList ids;
    for (int i = 0; i < 12; ++i) {
        IndexRecord r = recordWithKey(*repo, QStringLiteral("id-%1").arg(i), QStringLiteral("old"));
        ids.push_back(r.id);
        repo->insertIndexRecord(r);
    }
    run(repo->saveIndex());
    *indexWrites_ = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (const QString& id : ids)
        tasks.push_back(repo->updateIndexMeta(id, [id](IndexRecord& r) { r.title = QStringLiteral("new ") + id; }));
    for (auto& t : tasks) run(std::move(t));
    for (const QString& t : diskTitles(vault_)) EXPECT_TRUE(t.startsWith(QStringLiteral("new "))) << t.toStdString();
    EXPECT_LE(*indexWrites_, 2);
}

TEST_F(StoreIndexTest, PendingInsertsSurviveReloadsAndMergesUntilSaved) {
    auto repo = openVault(vault_);
    run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Saved")));
    const IndexRecord pending = recordWithKey(*repo, QStringLiteral("pending-0001"), QStringLiteral("Pending"));
    repo->insertIndexRecord(pending);

    // A lookup that misses reloads the index from disk; the pending insert stays.
    EXPECT_THROW(repo->hasNotePassword(QStringLiteral("absent")), StateError);
    EXPECT_EQ(titles(repo->records()), (QStringList{QStringLiteral("Pending"), QStringLiteral("Saved")}));
    // The reload schedules a save of its own.
    QElapsedTimer waited;
    waited.start();
    while (!diskTitles(vault_).contains(QStringLiteral("Pending")) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(diskTitles(vault_).contains(QStringLiteral("Pending")));
    run(repo->saveIndex());  // waits for that save to finish

    const IndexRecord second = recordWithKey(*repo, QStringLiteral("pending-0002"), QStringLiteral("Second"));
    repo->insertIndexRecord(second);
    json::Array remote;
    remote.emplace_back(recordWithKey(*repo, QStringLiteral("remote"), QStringLiteral("Remote")).toJson());
    run(repo->mergeIndexFromSync(remote));
    EXPECT_EQ(titles(repo->records()), (QStringList{QStringLiteral("Second"), QStringLiteral("Remote")}));
    EXPECT_EQ(diskTitles(vault_), (QStringList{QStringLiteral("Second"), QStringLiteral("Remote")}));

    // Saved now, so no longer kept against the given list.
    run(repo->mergeIndexFromSync(remote));
    EXPECT_EQ(titles(repo->records()), QStringList{QStringLiteral("Remote")});

    // One unreadable item refuses the whole merge.
    json::Array bad = remote;
    bad.emplace_back(json::parseObject(QStringLiteral(R"({"id":"x","title":7,"created":1,"updated":1})")));
    EXPECT_THROW(run(repo->mergeIndexFromSync(bad)), TypeError);
    EXPECT_EQ(titles(repo->records()), QStringList{QStringLiteral("Remote")});
    EXPECT_EQ(repo->exportIndexItemsForSync().size(), 1u);
}

TEST_F(StoreIndexTest, CreationDateKeepsTheTimeOfDayAndIsClamped) {
    auto repo = openVault(vault_);
    const QString id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("A"))).id;
    const QDateTime at(QDate(2021, 3, 4), QTime(13, 45, 10, 123));
    run(repo->updateIndexMeta(id, [&](IndexRecord& r) { r.created = at.toMSecsSinceEpoch(); }));

    struct Case {
        QDate date;
        QDateTime expected;
    } cases[] = {
        {QDate(2022, 7, 9), QDateTime(QDate(2022, 7, 9), QTime(13, 45, 10, 123))},
        {QDate(2150, 6, 1), QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59, 999))},
        {QDate(1960, 6, 1), QDateTime(QDate(1970, 1, 1), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        run(repo->updateIndexMeta(id, [&](IndexRecord& r) { r.created = at.toMSecsSinceEpoch(); }));
        run(repo->updateCreatedMs(id, c.date));
        EXPECT_EQ(repo->records().first().created, c.expected.toMSecsSinceEpoch()) << c.date.toString().toStdString();
    }
    run(repo->updateIndexMeta(id, [](IndexRecord& r) { r.created = 0; }));
    run(repo->updateCreatedMs(id, QDate(2023, 2, 1)));
    EXPECT_EQ(repo->records().first().created, QDateTime(QDate(2023, 2, 1), QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(json::getInt(json::asArray(decryptIndex(vault_).at("items"), "items").at(0).as_object(), "created"),
              QDateTime(QDate(2023, 2, 1), QTime(0, 0)).toMSecsSinceEpoch());

    EXPECT_EQ(errorOf<StateError>(repo->updateCreatedMs(QStringLiteral("zz"), QDate(2020, 1, 1))),
              QStringLiteral("Index missing record for id=zz"));
}

TEST_F(StoreIndexTest, PruningRemovesLiveRecordsWithoutFilesOnly) {
    auto repo = openVault(vault_);
    const QString kept = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Kept"))).id;
    const QString gone = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Gone"))).id;
    const QString trashed = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Trashed"))).id;
    const QString legacy = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"), QStringLiteral("text"))).id;
    run(repo->moveToTrash(trashed));
    QFile::remove(vault_ + QStringLiteral("/notes/") + gone + QStringLiteral(".json.enc"));
    QFile::remove(vault_ + QStringLiteral("/.trash/") + trashed + QStringLiteral(".json.enc"));

    EXPECT_EQ(run(repo->pruneOrphanedRecords()), 1);
    EXPECT_EQ(titles(repo->records()), (QStringList{QStringLiteral("Legacy"), QStringLiteral("Trashed"), QStringLiteral("Kept")}));
    EXPECT_EQ(diskTitles(vault_), titles(repo->records()));
    const QByteArray before = readFile(indexPath_);
    EXPECT_EQ(run(repo->pruneOrphanedRecords()), 0);
    EXPECT_EQ(readFile(indexPath_), before);
    Q_UNUSED(kept);
    Q_UNUSED(legacy);
}

// A note file may be a link: one that leads to a file keeps its record, one that leads nowhere
// or to a folder does not, and neither does a folder under the note file's name.
TEST_F(StoreIndexTest, PruningCountsANoteFileThatIsALinkToAFileOnly) {
    auto repo = openVault(vault_);
    const QString notes = vault_ + QStringLiteral("/notes/");
    const QString elsewhere = tmp_.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/folder")));
    struct Case {
        const char* title;
        std::function<void(const QString& file)> replace;  // the note file, given its path
        bool kept;
    };
    const Case cases[] = {
        {"Linked", [&](const QString& f) { ASSERT_TRUE(QFile::rename(f, elsewhere + "/moved")); ASSERT_TRUE(QFile::link(elsewhere + "/moved", f)); }, true},
        {"Dangling", [&](const QString& f) { QFile::remove(f); ASSERT_TRUE(QFile::link(elsewhere + "/none", f)); }, false},
        {"ToFolder", [&](const QString& f) { QFile::remove(f); ASSERT_TRUE(QFile::link(elsewhere + "/folder", f)); }, false},
        {"Folder", [&](const QString& f) { QFile::remove(f); ASSERT_TRUE(QDir().mkpath(f)); }, false},
        {"Plain", [](const QString&) {}, true},
    };
    QStringList kept;
    for (const Case& c : cases) {
        const QString id = run(repo->create(QStringLiteral("note"), {}, QString::fromLatin1(c.title))).id;
        c.replace(notes + id + QStringLiteral(".json.enc"));
        if (c.kept) kept << QString::fromLatin1(c.title);
    }
    EXPECT_EQ(run(repo->pruneOrphanedRecords()), 3);
    QStringList left = titles(repo->records());
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
}

// A notes folder that is gone, unreadable or replaced by a link says nothing about which
// notes exist: pruning against it would empty the index.
TEST_F(StoreIndexTest, PruningRemovesNothingWhenTheNotesFolderDoesNotList) {
    enum class Damage { missing, link, unreadable };
    for (const Damage damage : {Damage::missing, Damage::link, Damage::unreadable}) {
        const QString vault = tmp_.file(QStringLiteral("v%1").arg(int(damage)));
        copyTree(preparedVault(), vault);
        auto repo = openVault(vault);
        run(repo->create(QStringLiteral("note"), {}, QStringLiteral("One")));
        run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Two")));
        const QString notes = vault + QStringLiteral("/notes");
        const QString moved = vault + QStringLiteral("/notes.away");
        ASSERT_TRUE(QDir().rename(notes, moved));
        if (damage == Damage::link) {
            const QString empty = tmp_.file(QStringLiteral("empty%1").arg(int(damage)));
            QDir().mkpath(empty);
            ASSERT_TRUE(QFile::link(empty, notes));
        } else if (damage == Damage::unreadable) {
            if (::geteuid() == 0) continue;  // root lists any folder
            QDir().mkpath(notes);
            ASSERT_TRUE(QFile::setPermissions(notes, QFileDevice::Permissions()));
        }
        const QByteArray before = readFile(vault + QStringLiteral("/index.json.enc"));
        EXPECT_EQ(run(repo->pruneOrphanedRecords()), 0) << int(damage);
        EXPECT_EQ(repo->records().size(), 2) << int(damage);
        EXPECT_EQ(readFile(vault + QStringLiteral("/index.json.enc")), before) << int(damage);
        if (damage == Damage::unreadable) QFile::setPermissions(notes, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The store's writer may take bytes or text. A text writer gets exactly the text of the bytes
// a byte writer would, so a vault written through either opens through the other; the newest
// snapshot holds the index's very bytes; the folder-making writer makes a missing folder.
TEST_F(StoreIndexTest, ByteAndTextWritersWriteTheSameVault) {
    auto seen = std::make_shared<QMap<QString, QByteArray>>();
    const EncryptedRepo::AtomicWrite inner = EncryptedRepo::fileAtomicWrite();
    const EncryptedRepo::AtomicWrite textWriter = [seen, inner](QString path, QString text) {
        seen->insert(path, text.toUtf8());
        return inner(path, text);
    };
    const auto newestSnapshot = [this] {
        const QStringList names = snapshotNames(vault_);
        return names.isEmpty() ? QByteArray() : readFile(vault_ + "/.keyguard/index_snapshots/" + names.last());
    };
    QString byText;
    {
        auto repo = makeRepo(passwordScript(), textWriter);
        run(repo->init(vault_));
        byText = run(repo->create(QStringLiteral("note"), {QStringLiteral("t")}, QStringLiteral("By text"),
                                  QStringLiteral("hello 笔记"))).id;
        run(repo->saveIndex());
        ASSERT_TRUE(seen->contains(indexPath_));
        EXPECT_EQ(seen->value(indexPath_), readFile(indexPath_));
        EXPECT_EQ(newestSnapshot(), readFile(indexPath_));
    }
    QString byBytes;
    {
        auto repo = makeRepo(passwordScript(), EncryptedRepo::fileAtomicWriteMakingFolder());
        run(repo->init(vault_));
        EXPECT_EQ(run(repo->readPlain(byText)), QStringLiteral("hello 笔记"));
        byBytes = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("By bytes"), QStringLiteral("bytes"))).id;
        run(repo->updateIndexMeta(byText, [](IndexRecord& r) { r.title = QStringLiteral("Renamed \"é\""); }));
        EXPECT_EQ(newestSnapshot(), readFile(indexPath_));
    }
    {
        auto repo = makeRepo(passwordScript(), textWriter);
        run(repo->init(vault_));
        EXPECT_EQ(run(repo->readPlain(byBytes)), QStringLiteral("bytes"));
        ASSERT_TRUE(repo->findRecord(byText));
        EXPECT_EQ(repo->findRecord(byText)->title, QStringLiteral("Renamed \"é\""));
    }
    EXPECT_EQ(diskTitles(vault_), (QStringList{QStringLiteral("By bytes"), QStringLiteral("Renamed \"é\"")}));

    const QString deep = vault_ + QStringLiteral("/made/below/file.bin");
    run(EncryptedRepo::fileAtomicWriteMakingFolder()(deep, QByteArray("\xff\x00 bytes", 8)));
    EXPECT_EQ(readFile(deep), QByteArray("\xff\x00 bytes", 8));
    EXPECT_ANY_THROW(run(EncryptedRepo::fileAtomicWrite()(vault_ + QStringLiteral("/missing/f"), QByteArray("x"))));
}

}  // namespace
}  // namespace skerrow::test
