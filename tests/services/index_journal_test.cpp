// The index's change journal: a save of a large index appends the change instead of writing
// every record; a cut at any write step of a save or of a compaction opens whole; a journal
// that does not read is kept aside and reported. Real files, real encryption.

#include "services/store/index_journal.h"
#include "services/store/index_store.h"

#include "services/store/crypto_core.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace skerrow::test {
namespace {

using encstore::IndexStore;
using encstore::JournalReplay;
using encstore::MasterKeys;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

IndexRecord record(const QString& id, const QString& title = {}) {
    IndexRecord r;
    r.id = id;
    r.title = title.isEmpty() ? QStringLiteral("title of ") + id : title;
    r.created = 1000;
    r.updated = 2000;
    return r;
}

QList<IndexRecord> records(int n) {
    QList<IndexRecord> out;
    for (int i = 0; i < n; ++i) out.push_back(record(QStringLiteral("n%1").arg(i)));
    return out;
}

std::vector<std::string> titlesOf(const QList<IndexRecord>& list) {
    std::vector<std::string> out;
    for (const IndexRecord& r : list) out.push_back((r.id + QLatin1Char('=') + r.title).toStdString());
    return out;
}

// ---- the change record itself ----

struct ChangeCase {
    const char* name;
    int size;
    std::function<void(QList<IndexRecord>&)> change;
};

TEST(IndexJournalChange, EveryKindOfChangeReplaysToTheNewListAndAnEditWritesOneRecord) {
    const crypto::SecretKey key = randomKey();
    const std::vector<ChangeCase> cases = {
        {"one title in the middle", 200, [](QList<IndexRecord>& l) { l[100].title = "edited"; }},
        {"the first and the last", 200, [](QList<IndexRecord>& l) { l.first().title = "a"; l.last().title = "z"; }},
        {"a new note in front", 200, [](QList<IndexRecord>& l) { l.prepend(record("new")); }},
        {"a note removed", 200, [](QList<IndexRecord>& l) { l.removeAt(37); }},
        {"a note moved to the front", 200, [](QList<IndexRecord>& l) { l.move(150, 0); }},
        {"two neighbours swapped", 200, [](QList<IndexRecord>& l) { l.swapItemsAt(10, 11); }},
        {"a duplicate id", 20, [](QList<IndexRecord>& l) { l.push_back(record("n3", "second n3")); }},
        {"reversed", 50, [](QList<IndexRecord>& l) { std::reverse(l.begin(), l.end()); }},
        {"everything removed", 20, [](QList<IndexRecord>& l) { l.clear(); }},
        {"from nothing", 0, [](QList<IndexRecord>& l) { l = records(5); }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<IndexRecord> before = records(c.size);
        QList<IndexRecord> after = before;
        c.change(after);
        const encstore::JournalChange change =
            encstore::describeChange(after, encstore::digestRecords(before), 1, 500, 600);
        ASSERT_FALSE(change.unchanged);
        EXPECT_EQ(change.digests, encstore::digestRecords(after));
        if (std::string_view(c.name) == "one title in the middle") {
            // The record that changed and two runs, not the list.
            std::string one;
            after[100].appendJson(one);
            EXPECT_LT(change.plain.size(), one.size() + 120) << change.plain;
        }
        const QByteArray file = encstore::journalFrame(crypto::encryptBytesWithDekUtf8(
            key, QByteArray::fromStdString(change.plain)));
        QList<IndexRecord> replayed = before;
        const JournalReplay replay = encstore::replayJournalBytes(file, replayed, 500, {&key});
        EXPECT_EQ(replay.state, JournalReplay::State::applied) << replay.problem.toStdString();
        EXPECT_EQ(replay.goodBytes, file.size());
        EXPECT_EQ(titlesOf(replayed), titlesOf(after));
    }
    const QList<IndexRecord> same = records(30);
    EXPECT_TRUE(encstore::describeChange(same, encstore::digestRecords(same), 1, 1, 2).unchanged);
}

TEST(IndexJournalChange, ARecordThatDoesNotFitTheListIsDamageNotATornTail) {
    const crypto::SecretKey key = randomKey();
    const QList<IndexRecord> base = records(3);
    auto frameOf = [&](const std::string& plain) {
        return encstore::journalFrame(crypto::encryptBytesWithDekUtf8(key, QByteArray::fromStdString(plain)));
    };
    struct Bad {
        const char* name;
        std::string plain;
    };
    const std::vector<Bad> bad = {
        {"a run past the end", R"({"seq":1,"base":7,"saved":8,"count":4,"order":[[0,4]]})"},
        {"a wrong count", R"({"seq":1,"base":7,"saved":8,"count":2,"order":[[0,3]]})"},
        {"a sequence gap", R"({"seq":2,"base":7,"saved":8,"count":3,"order":[[0,3]]})"},
        {"a newer base", R"({"seq":1,"base":9,"saved":10,"count":3,"order":[[0,3]]})"},
        {"no order", R"({"seq":1,"base":7,"saved":8,"count":3})"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        QList<IndexRecord> list = base;
        const JournalReplay replay = encstore::replayJournalBytes(frameOf(b.plain), list, 7, {&key});
        EXPECT_EQ(replay.state, JournalReplay::State::damaged);
        EXPECT_FALSE(replay.problem.isEmpty());
        EXPECT_EQ(titlesOf(list), titlesOf(base));
    }
    // A whole last frame whose checksum fails is damage too: only a short one is a cut.
    {
        QList<IndexRecord> list = base;
        QByteArray flipped = frameOf(R"({"seq":1,"base":7,"saved":8,"count":3,"order":[[0,3]]})");
        flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x01);
        EXPECT_EQ(encstore::replayJournalBytes(flipped, list, 7, {&key}).state, JournalReplay::State::damaged);
    }
    // Under another key: damage too, never a silent drop.
    QList<IndexRecord> list = base;
    const crypto::SecretKey other = randomKey();
    const QByteArray good = frameOf(R"({"seq":1,"base":7,"saved":8,"count":3,"order":[[0,3]]})");
    EXPECT_EQ(encstore::replayJournalBytes(good, list, 7, {&other}).state, JournalReplay::State::damaged);
    // A journal of an older base was compacted into the base: read as nothing.
    EXPECT_EQ(encstore::replayJournalBytes(good, list, 8, {&key}).state, JournalReplay::State::stale);
}

// ---- the journal under the index store ----

QCoro::Task<void> writeCounting(QString path, QByteArray bytes, QString indexFile, qint64* counted) {
    if (path == indexFile) *counted += bytes.size();
    co_await fileio::writeAtomic(path, bytes);
}

class IndexJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        snapshots_ = root_ + "/.keyguard/index_snapshots";
        QDir().mkpath(snapshots_);
        keys_.master = randomKey();
        Clock::setCurrent(&clock_);
    }
    void TearDown() override {
        fileio::setWriteStepHook({});
        Clock::setCurrent(nullptr);
    }

    std::unique_ptr<IndexStore> makeStore() {
        auto store = std::make_unique<IndexStore>(keys_, StoreAtomicWrite::ofBytes([this](QString path, QByteArray bytes) {
            return writeCounting(std::move(path), std::move(bytes), indexFile(), &indexBytesWritten_);
        }));
        store->open(root_, indexFile(), snapshots_);
        store->setJournalFrom(0);
        store->setJournalCompactFrom(0);
        store->setSaveRequest([this] { ++saveRequests_; });
        return store;
    }
    // A fresh store reading what the files hold.
    std::unique_ptr<IndexStore> reopened() {
        auto store = makeStore();
        EXPECT_EQ(store->load(), IndexStore::LoadResult::loaded);
        return store;
    }
    // A store whose index was written whole once with n records.
    std::unique_ptr<IndexStore> savedStore(int n) {
        auto store = makeStore();
        for (IndexRecord& r : records(n)) store->append(std::move(r));
        save(*store);
        return store;
    }
    void save(IndexStore& store) {
        run(store.save());
        clock_.advance(1000);
    }
    void retitle(IndexStore& store, const QString& id, const QString& title) {
        IndexRecord* r = store.find(id);
        ASSERT_NE(r, nullptr);
        store.mutate(*r, [&](IndexRecord& x) { x.title = title; });
    }
    QString indexFile() const { return root_ + "/index.json.enc"; }
    QString journal() const { return root_ + "/.keyguard/index_journal"; }
    qint64 journalSize() const { return QFileInfo(journal()).size(); }
    QStringList snapshotNames() const { return QDir(snapshots_).entryList({"*.enc"}, QDir::Files, QDir::Name); }
    QStringList keptAside() const { return QDir(root_ + "/.keyguard").entryList({"index_journal.damaged-*"}, QDir::Files); }

    TempDir tmp_;
    QString root_;
    QString snapshots_;
    MasterKeys keys_;
    ManualClock clock_{QDateTime::currentMSecsSinceEpoch()};
    qint64 indexBytesWritten_ = 0;
    int saveRequests_ = 0;
};

TEST_F(IndexJournalTest, AnEditAppendsItsRecordAndLeavesTheIndexFileAndSnapshotsAlone) {
    auto store = savedStore(400);
    const QByteArray base = readFile(indexFile());
    const QStringList snapshots = snapshotNames();
    indexBytesWritten_ = 0;

    retitle(*store, "n200", "a sentence typed into one note");
    save(*store);
    store->insertPending(record("fresh"));
    save(*store);
    store->removeIf([](const IndexRecord& r) { return r.id == "n7"; });
    save(*store);
    save(*store);  // nothing changed: nothing written

    EXPECT_EQ(indexBytesWritten_, 0);
    EXPECT_EQ(readFile(indexFile()), base);
    EXPECT_EQ(snapshotNames(), snapshots);
    EXPECT_GT(journalSize(), 0);
    EXPECT_LT(journalSize(), 3 * 1024) << "three small changes of a 400-record index";
    EXPECT_FALSE(readFile(journal()).contains("a sentence typed")) << "the journal is written in the clear";

    auto again = reopened();
    EXPECT_EQ(titlesOf(again->records()), titlesOf(store->records()));
    EXPECT_EQ(again->records().first().id, QStringLiteral("fresh"));
    EXPECT_EQ(again->find("n7"), nullptr);
    EXPECT_TRUE(again->takeJournalKeptAs().isEmpty());

    // The reopened store goes on appending where the journal ends.
    retitle(*again, "n1", "after the reopening");
    save(*again);
    EXPECT_EQ(readFile(indexFile()), base);
    EXPECT_EQ(reopened()->find("n1")->title, QStringLiteral("after the reopening"));
}

TEST_F(IndexJournalTest, ASaveCutAnywhereInItsRecordOpensWithTheSaveBeforeAndTheNextSaveWritesOverTheCut) {
    auto store = savedStore(50);
    retitle(*store, "n3", "kept");
    save(*store);
    const qint64 before = journalSize();
    const std::vector<std::string> kept = titlesOf(store->records());
    retitle(*store, "n4", "cut");
    save(*store);
    const QByteArray whole = readFile(journal());
    ASSERT_GT(whole.size(), before);

    for (qint64 cut = before; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeFile(journal(), whole.left(cut));
        auto again = reopened();
        ASSERT_EQ(titlesOf(again->records()), kept);
        ASSERT_TRUE(again->takeJournalKeptAs().isEmpty());
    }
    // The bytes of the cut record are written over, not followed.
    writeFile(journal(), whole.left(before + 7));
    auto again = reopened();
    retitle(*again, "n5", "after the cut");
    save(*again);
    const QByteArray after = readFile(journal());
    EXPECT_EQ(after.left(before), whole.left(before));
    EXPECT_EQ(after.mid(before, 4), QByteArray("SKJ1")) << "the new record starts where the good ones end";
    auto last = reopened();
    EXPECT_EQ(last->find("n3")->title, QStringLiteral("kept"));
    EXPECT_EQ(last->find("n4")->title, QStringLiteral("title of n4"));
    EXPECT_EQ(last->find("n5")->title, QStringLiteral("after the cut"));
    EXPECT_TRUE(keptAside().isEmpty());
}

TEST_F(IndexJournalTest, ADamagedRecordKeepsTheChangesBeforeItAndTheFileAsideAndIsReported) {
    auto store = savedStore(30);
    retitle(*store, "n1", "first change");
    save(*store);
    const qint64 firstEnd = journalSize();
    retitle(*store, "n2", "second change");
    save(*store);
    retitle(*store, "n3", "third change");
    save(*store);
    QByteArray bytes = readFile(journal());
    const qint64 middle = firstEnd + (journalSize() - firstEnd) / 4;
    bytes[middle] = char(bytes[middle] ^ 0x04);
    writeFile(journal(), bytes);

    saveRequests_ = 0;
    auto again = reopened();
    EXPECT_EQ(again->find("n1")->title, QStringLiteral("first change"));
    EXPECT_EQ(again->find("n2")->title, QStringLiteral("title of n2"));
    const QString keptAs = again->takeJournalKeptAs();
    ASSERT_FALSE(keptAs.isEmpty());
    EXPECT_EQ(keptAside(), QStringList{keptAs});
    EXPECT_EQ(readFile(root_ + "/.keyguard/" + keptAs), bytes);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(saveRequests_, 1) << "what it held up to the damage is written whole at once";

    // That save writes the whole index (and a snapshot of it); the kept file stays.
    const QByteArray oldBase = readFile(indexFile());
    save(*again);
    EXPECT_NE(readFile(indexFile()), oldBase);
    auto third = reopened();
    EXPECT_EQ(third->find("n1")->title, QStringLiteral("first change"));
    EXPECT_EQ(keptAside(), QStringList{keptAs});
}

// A compaction writes the whole index and removes the journal; cut after each step of the
// index file's write (the hook fails the write there, as a kill would stop it), the vault
// opens with every save, the compaction's own change exactly when its rename happened.
TEST_F(IndexJournalTest, ACompactionCutAtEachStepOpensWhole) {
    using fileio::WriteStep;
    const std::vector<std::pair<WriteStep, bool>> steps = {
        {WriteStep::createTemp, false}, {WriteStep::write, false},     {WriteStep::syncFile, false},
        {WriteStep::rename, true},      {WriteStep::syncFolder, true},
    };
    for (const auto& [step, renamed] : steps) {
        SCOPED_TRACE(int(step));
        QDir(root_).removeRecursively();
        QDir().mkpath(snapshots_);
        auto store = savedStore(40);
        // Appends until the journal passes a quarter of the base: the next save compacts.
        saveRequests_ = 0;
        for (int i = 0; saveRequests_ == 0; ++i) {
            ASSERT_LT(i, 200);
            retitle(*store, QStringLiteral("n%1").arg(i % 40), QStringLiteral("edit %1").arg(i));
            save(*store);
        }
        const std::vector<std::string> appended = titlesOf(store->records());
        retitle(*store, "n39", "made in the compaction");
        // The steps name the temporary, the file, then its folder.
        const QString file = indexFile();
        const QStringList names = {fileio::tmpSibling(file), file, QDir::cleanPath(root_)};
        fileio::setWriteStepHook([&, step = step](WriteStep at, const QString& path) {
            if (at == step && names.contains(QDir::cleanPath(path))) throw IoError(QStringLiteral("killed"));
        });
        EXPECT_THROW(run(store->save()), IoError);
        fileio::setWriteStepHook({});
        QFile::remove(fileio::tmpSibling(file));

        auto again = reopened();
        if (renamed) {
            EXPECT_EQ(again->find("n39")->title, QStringLiteral("made in the compaction"));
            EXPECT_EQ(titlesOf(again->records()), titlesOf(store->records()));
            EXPECT_TRUE(QFileInfo::exists(journal())) << "the cut came before the journal went";
        } else {
            EXPECT_EQ(titlesOf(again->records()), appended);
        }
        EXPECT_TRUE(again->takeJournalKeptAs().isEmpty());
        EXPECT_TRUE(keptAside().isEmpty());

        // The next save compacts what the cut left (or starts the journal after the new base).
        const qint64 cutJournal = journalSize();
        retitle(*again, "n0", "after the cut");
        save(*again);
        EXPECT_LT(journalSize(), renamed ? cutJournal : 1) << "a stale journal starts again; a long one is compacted";
        auto last = reopened();
        EXPECT_EQ(last->find("n0")->title, QStringLiteral("after the cut"));
        EXPECT_EQ(titlesOf(last->records()), titlesOf(again->records()));
    }
}

TEST_F(IndexJournalTest, ARestoredSnapshotTakesTheJournalThatFollowsIt) {
    auto store = savedStore(30);
    retitle(*store, "n5", "saved after the snapshot");
    save(*store);
    store->insertPending(record("added after the snapshot"));
    save(*store);
    QByteArray damaged = readFile(indexFile());
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
    writeFile(indexFile(), damaged);

    auto again = makeStore();
    const crypto::SecretKey key = *keys_.master;
    auto restored = run(again->restoreNewestSnapshot({&key}));
    ASSERT_TRUE(restored);
    EXPECT_EQ(titlesOf(again->records()), titlesOf(store->records()));
    EXPECT_TRUE(again->takeJournalKeptAs().isEmpty());
    // The next save writes it whole, and it reads back without the journal's help.
    save(*again);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(titlesOf(reopened()->records()), titlesOf(store->records()));
}

TEST_F(IndexJournalTest, SmallIndexesAndOtherHandsWritesMakeTheSaveWriteTheWholeIndex) {
    auto store = savedStore(20);
    store->setJournalFrom(1 << 30);  // this index is below the size that journals
    retitle(*store, "n1", "whole");
    const QByteArray base = readFile(indexFile());
    save(*store);
    EXPECT_NE(readFile(indexFile()), base);
    EXPECT_FALSE(QFileInfo::exists(journal()));

    store->setJournalFrom(0);
    retitle(*store, "n2", "appended");
    save(*store);
    ASSERT_TRUE(QFileInfo::exists(journal()));
    // Another hand replaced the index file: the journal does not follow it, the save writes whole.
    const QByteArray now = readFile(indexFile());
    writeFile(indexFile(), now);
    retitle(*store, "n3", "after an outside write");
    save(*store);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    auto again = reopened();
    EXPECT_EQ(titlesOf(again->records()), titlesOf(store->records()));
}

}  // namespace
}  // namespace skerrow::test
