// The note index on its own: records, the file under the master key, the save
// queue, pending inserts, snapshots and restoring from them. Real files and
// real encryption; the write callback is the file helpers' atomic write.

#include "services/store/index_store.h"

#include "services/store/crypto_core.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using encstore::IndexStore;
using encstore::MasterKeys;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

IndexRecord record(const QString& id, const std::optional<crypto::SecretKey>& wrapUnder = {}) {
    IndexRecord r;
    r.id = id;
    r.title = QStringLiteral("title of ") + id;
    r.created = 1000;
    r.updated = 2000;
    if (wrapUnder) r.wraps["mk"] = crypto::wrapDek(*wrapUnder, crypto::randBytes(crypto::kKeyBytes)).toJson();
    return r;
}

QStringList idsOf(const QList<IndexRecord>& records) {
    QStringList ids;
    for (const IndexRecord& r : records) ids << r.id;
    return ids;
}

class IndexStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        snapshots_ = root_ + "/.keyguard/index_snapshots";
        QDir().mkpath(snapshots_);
        keys_.master = randomKey();
        Clock::setCurrent(&clock_);
    }
    void TearDown() override { Clock::setCurrent(nullptr); }

    // A store over the folder; every write of the index path is counted.
    std::unique_ptr<IndexStore> makeStore(const MasterKeys& keys) {
        auto store = std::make_unique<IndexStore>(keys, [this](QString path, QString text) -> QCoro::Task<void> {
            if (path == indexFile()) ++indexWrites_;
            if (failWrites_) throw IoError(QStringLiteral("disk full"));
            co_await fileio::writeAtomic(path, text.toUtf8());
        });
        store->open(root_, indexFile(), snapshots_);
        store->setSaveRequest([this] { ++saveRequests_; });
        return store;
    }
    QString indexFile() const { return root_ + "/index.json.enc"; }
    QStringList snapshotNames() const {
        return QDir(snapshots_).entryList({"*.enc"}, QDir::Files, QDir::Name);
    }
    // Saves once per simulated second, so that each snapshot gets a name of its own.
    void saveAndTick(IndexStore& store) {
        run(store.save());
        clock_.advance(1000);
    }

    TempDir tmp_;
    QString root_;
    QString snapshots_;
    MasterKeys keys_;
    ManualClock clock_{QDateTime::currentMSecsSinceEpoch()};
    int indexWrites_ = 0;
    int saveRequests_ = 0;
    bool failWrites_ = false;
};

TEST_F(IndexStoreTest, SavedRecordsLoadBackOnlyUnderTheirKey) {
    auto store = makeStore(keys_);
    store->append(record("a", keys_.master));
    store->append(record("b"));
    run(store->save());
    const QByteArray onDisk = readFile(indexFile());
    EXPECT_FALSE(onDisk.contains("title of a")) << "the index is written in the clear";

    auto again = makeStore(keys_);
    EXPECT_EQ(again->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(again->records(), store->records());
    ASSERT_NE(again->find("b"), nullptr);
    EXPECT_EQ(again->find("b")->title, QStringLiteral("title of b"));

    MasterKeys other;
    other.master = randomKey();
    auto stranger = makeStore(other);
    stranger->append(record("kept"));
    EXPECT_EQ(stranger->load(), IndexStore::LoadResult::keyRefused);
    EXPECT_EQ(idsOf(stranger->records()), QStringList{"kept"});

    MasterKeys locked;
    auto lockedStore = makeStore(locked);
    EXPECT_THROW(lockedStore->load(), StateError);
    EXPECT_THROW(run(lockedStore->save()), StateError);
    EXPECT_EQ(readFile(indexFile()), onDisk);
}

TEST_F(IndexStoreTest, PendingInsertsSurviveReloadsUntilASaveWritesThem) {
    auto store = makeStore(keys_);
    store->append(record("old"));
    run(store->save());
    const QByteArray withoutNew = readFile(indexFile());

    store->insertPending(record("new"));
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"new", "old"}));
    EXPECT_EQ(saveRequests_, 1) << "a reload that keeps pending inserts asks for a save";

    // A failed save leaves the insert pending.
    failWrites_ = true;
    EXPECT_THROW(run(store->save()), IoError);
    failWrites_ = false;
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"new", "old"}));

    // Once written, a reload of a file without it (replaced from elsewhere) drops it.
    run(store->save());
    writeFile(indexFile(), withoutNew);
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), QStringList{"old"});

    // A sync's records win, but pending inserts they lack stay in front.
    store->insertPending(record("mine"));
    EXPECT_EQ(store->mergeGiven({record("theirs")}), 1);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"mine", "theirs"}));
}

// A lookup that misses reloads the file; while the save that drops a deleted note's record is
// still to be written, that reload must not bring the record back.
TEST_F(IndexStoreTest, RemovedRecordsStayRemovedAcrossReloadsUntilASaveWritesThem) {
    auto store = makeStore(keys_);
    store->append(record("gone"));
    store->append(record("kept"));
    run(store->save());

    EXPECT_EQ(store->removeIf([](const IndexRecord& r) { return r.id == "gone"; }), 1);
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), QStringList{"kept"});

    // A failed save leaves the removal pending.
    failWrites_ = true;
    EXPECT_THROW(run(store->save()), IoError);
    failWrites_ = false;
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), QStringList{"kept"});

    // A record of that id added again is no removal any more.
    store->insertPending(record("gone"));
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"gone", "kept"}));
    store->removeIf([](const IndexRecord& r) { return r.id == "gone"; });

    // Once written, the file is the authority again: one that holds the id (from elsewhere) loads it.
    const QByteArray withGone = readFile(indexFile());
    run(store->save());
    writeFile(indexFile(), withGone);
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"gone", "kept"}));
}

TEST_F(IndexStoreTest, SavesStartedWhileOneWaitsJoinItAndShareItsFailure) {
    auto store = makeStore(keys_);
    store->append(record("a"));
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 5; ++i) saves.push_back(store->save());
    for (auto& s : saves) run(std::move(s));
    EXPECT_EQ(indexWrites_, 2) << "one running save and one queued save that the others joined";

    indexWrites_ = 0;
    failWrites_ = true;
    std::vector<QCoro::Task<void>> failing;
    for (int i = 0; i < 3; ++i) failing.push_back(store->save());
    int failed = 0;
    for (auto& s : failing) {
        try {
            run(std::move(s));
        } catch (const IoError&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 3) << "every caller hears of the failure of the save it joined";
}

TEST_F(IndexStoreTest, EachSaveSnapshotsTheIndexAsWrittenAndKeepsTheNewestTen) {
    auto store = makeStore(keys_);
    for (int i = 0; i < 13; ++i) {
        store->append(record(QStringLiteral("n%1").arg(i)));
        saveAndTick(*store);
    }
    const QStringList names = snapshotNames();
    EXPECT_EQ(names.size(), 10);

    // The newest snapshot is the index as the last save wrote it: a restore loses no save.
    const QString newest = snapshots_ + "/" + names.last();
    EXPECT_EQ(readFile(newest), readFile(indexFile()));
    const std::optional<QByteArray> plain = crypto::tryDecryptBytes(*keys_.master, QString::fromUtf8(readFile(newest)));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->contains("\"n12\""));
}

TEST_F(IndexStoreTest, AFileNoSnapshotHoldsIsKeptBeforeItIsReplaced) {
    writeFile(indexFile(), crypto::encryptBytesWithDek(*keys_.master, R"({"version":1,"items":[]})").toUtf8());
    const QByteArray older = readFile(indexFile());
    auto store = makeStore(keys_);
    store->append(record("a"));
    saveAndTick(*store);
    store->append(record("b"));
    saveAndTick(*store);  // the file is the first save's, which a snapshot holds already
    const QStringList names = snapshotNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.first().endsWith("-before.enc"));
    EXPECT_EQ(readFile(snapshots_ + "/" + names.first()), older);
}

// A save skips reading the file only while it is the one its last save wrote and snapshotted:
// an outside write of the same size with its modification time set back is still kept.
TEST_F(IndexStoreTest, AnOutsideWriteOfTheSameSizeAndTimeIsStillKeptBeforeTheNextSave) {
    auto store = makeStore(keys_);
    store->append(record("a"));
    saveAndTick(*store);
    QByteArray planted = readFile(indexFile());
    const qsizetype mid = planted.size() / 2;
    planted[mid] = planted[mid] == 'A' ? 'B' : 'A';
    QFile file(indexFile());
    const QDateTime modified = QFileInfo(indexFile()).lastModified();
    // A status-change time of its own (the store's look is to the millisecond).
    const qint64 written = QFileInfo(indexFile()).metadataChangeTime().toMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= written) {
    }
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(planted);
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    ASSERT_EQ(QFileInfo(indexFile()).size(), planted.size());
    store->append(record("b"));
    saveAndTick(*store);
    const QStringList names = snapshotNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.at(1).endsWith("-before.enc")) << names.join(' ').toStdString();
    EXPECT_EQ(readFile(snapshots_ + "/" + names.at(1)), planted);
}

// A save whose snapshot failed leaves its file unheld: the next save keeps it before replacing it.
TEST_F(IndexStoreTest, AFileWhoseSnapshotFailedIsKeptByTheNextSave) {
    auto store = makeStore(keys_);
    store->append(record("a"));
    QDir(snapshots_).removeRecursively();
    writeFile(snapshots_, "not a folder");
    saveAndTick(*store);
    const QByteArray first = readFile(indexFile());
    ASSERT_TRUE(QFile::remove(snapshots_));
    QDir().mkpath(snapshots_);
    store->append(record("b"));
    saveAndTick(*store);
    const QStringList names = snapshotNames();
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_TRUE(names.first().endsWith("-before.enc"));
    EXPECT_EQ(readFile(snapshots_ + "/" + names.first()), first);
}

TEST_F(IndexStoreTest, RestoreTakesTheNewestSnapshotThatLoadsAndKeepsTheDamagedFile) {
    auto store = makeStore(keys_);
    store->append(record("first"));
    saveAndTick(*store);
    store->append(record("second"));
    saveAndTick(*store);
    store->append(record("third"));
    saveAndTick(*store);  // snapshots: [first], [first, second], [first, second, third]

    // The newest snapshot is junk; the one before it loads.
    QStringList names = snapshotNames();
    ASSERT_EQ(names.size(), 3);
    writeFile(snapshots_ + "/" + names.last(), "{\"ct\":\"x\",\"nonce\":\"y\",\"mac\":\"z\"}");
    QByteArray damaged = readFile(indexFile());
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
    writeFile(indexFile(), damaged);

    // A key that opens nothing changes nothing.
    const crypto::SecretKey wrong = randomKey();
    auto refused = run(store->restoreNewestSnapshot({&wrong}));
    EXPECT_FALSE(refused);
    EXPECT_EQ(readFile(indexFile()), damaged);
    EXPECT_EQ(QDir(root_).entryList({"index.json.enc.damaged-*"}, QDir::Files).size(), 0);

    const crypto::SecretKey right = *keys_.master;
    auto restored = run(store->restoreNewestSnapshot({&wrong, &right}));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->snapshotName, names[1]);
    EXPECT_EQ(restored->keyIndex, 1);
    EXPECT_EQ(idsOf(store->records()), (QStringList{"first", "second"}));
    EXPECT_EQ(readFile(indexFile()), readFile(snapshots_ + "/" + names[1]));
    ASSERT_FALSE(restored->damagedKeptAs.isEmpty());
    EXPECT_EQ(readFile(root_ + "/" + restored->damagedKeptAs), damaged);
}

TEST_F(IndexStoreTest, RecoverPutsBackOnlyASnapshotUnderTheMasterKey) {
    auto store = makeStore(keys_);
    store->append(record("a"));
    saveAndTick(*store);
    store->append(record("b"));
    saveAndTick(*store);  // snapshots: [a], [a, b]
    writeFile(indexFile(), "damaged");

    MasterKeys other;
    other.master = randomKey();
    auto stranger = makeStore(other);
    EXPECT_FALSE(run(stranger->recoverFromSnapshot()));
    EXPECT_EQ(readFile(indexFile()), QByteArray("damaged"));

    EXPECT_TRUE(run(store->recoverFromSnapshot()));
    EXPECT_EQ(idsOf(store->records()), (QStringList{"a", "b"}));
    EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
}

// Files planted in the snapshot folder: plain indexes, newer file times, other keys.
TEST_F(IndexStoreTest, OnlySnapshotsTheKeyProvesAreRestoredRankedByWhatTheyHoldAndNeverPrunedByPlants) {
    auto store = makeStore(keys_);
    store->append(record("a", keys_.master));
    saveAndTick(*store);
    store->append(record("b", keys_.master));
    saveAndTick(*store);
    const QStringList genuine = snapshotNames();
    ASSERT_EQ(genuine.size(), 2);

    const crypto::SecretKey stranger = randomKey();
    const qint64 future = clock_.nowMs() + 86'400'000;
    auto plant = [&](const QString& name, const QByteArray& bytes) {
        writeFile(snapshots_ + "/" + name, bytes);
        QFile f(snapshots_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(future), QFileDevice::FileModificationTime));
    };
    const QByteArray plainEmpty = R"({"version":1,"items":[]})";
    const QByteArray plainForeign =
        QByteArray(R"({"version":1,"items":[)") + json::writeUtf8(record("x", stranger).toJson()) + "]}";
    plant("99990101-000000.enc", plainEmpty);
    plant("99990101-000001.enc", plainForeign);
    plant("99990101-000002.enc", plainEmpty.toBase64());
    plant("99990101-000003.enc", crypto::encryptBytesWithDek(stranger, plainEmpty).toUtf8());
    // A genuine snapshot whose file time says "oldest" still ranks by the save it holds.
    QFile newest(snapshots_ + "/" + genuine.last());
    ASSERT_TRUE(newest.open(QIODevice::ReadWrite));
    ASSERT_TRUE(newest.setFileTime(QDateTime::fromMSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
    newest.close();

    writeFile(indexFile(), "damaged");
    EXPECT_TRUE(run(store->recoverFromSnapshot()));
    EXPECT_EQ(idsOf(store->records()), (QStringList{"a", "b"}));

    // Twelve more plants with new times: the snapshots the key opens stay.
    for (int i = 10; i < 22; ++i) plant(QStringLiteral("99990101-0000%1.enc").arg(i), plainEmpty);
    store->append(record("c", keys_.master));
    saveAndTick(*store);
    const QStringList after = snapshotNames();
    EXPECT_EQ(after.size(), 10);
    for (const QString& name : genuine) EXPECT_TRUE(after.contains(name)) << name.toStdString();

    // The older plain form proves itself only when every wrapped key opens.
    const QByteArray plainOwn = QByteArray(R"({"version":1,"items":[)") + json::writeUtf8(record("p", keys_.master).toJson()) + "]}";
    const crypto::SecretKey& key = *keys_.master;
    EXPECT_TRUE(encstore::proveSnapshot(QString::fromUtf8(plainOwn), {&key}).has_value());
    EXPECT_FALSE(encstore::proveSnapshot(QString::fromUtf8(plainEmpty), {&key}).has_value());
    EXPECT_FALSE(encstore::proveSnapshot(QString::fromUtf8(plainForeign), {&key}).has_value());
}

TEST_F(IndexStoreTest, AKeyOpensTheIndexInEitherForm) {
    const crypto::SecretKey key = *keys_.master;
    const crypto::SecretKey other = randomKey();
    const QString sealed = crypto::encryptBytesWithDek(key, R"({"version":1,"items":[]})");
    const QString plainWithWrap =
        QStringLiteral(R"({"version":1,"items":[%1]})").arg(QString::fromUtf8(json::writeUtf8(record("w", key).toJson())));
    const QString plainWithoutWrap = QStringLiteral(R"({"version":1,"items":[%1]})").arg(QString::fromUtf8(json::writeUtf8(record("x").toJson())));
    struct Case {
        QString text;
        bool keyOpens;
        bool otherOpens;
    };
    const Case cases[] = {
        {sealed, true, false},
        {plainWithWrap, true, false},
        {QString::fromLatin1(plainWithWrap.toUtf8().toBase64()), true, false},
        {plainWithoutWrap, true, true},  // nothing to check a key against
        {"not an index", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexStore::textOpensWith(c.text, key), c.keyOpens) << c.text.left(60).toStdString();
        EXPECT_EQ(IndexStore::textOpensWith(c.text, other), c.otherOpens) << c.text.left(60).toStdString();
    }
    auto store = makeStore(keys_);
    EXPECT_FALSE(store->opensWith(key)) << "no file";
    writeFile(indexFile(), sealed.toUtf8());
    EXPECT_TRUE(store->opensWith(key));
    EXPECT_FALSE(store->opensWith(other));
}

}  // namespace
}  // namespace skerrow::test
