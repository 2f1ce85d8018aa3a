// Note history snapshots in a real vault: encrypted files under each note's key, the list,
// throttling, de-duplication, pruning, repair, purging, and lists that cannot be read.

#include "../../services/note_service_fixture.h"

#include "core/history/note_history_service.h"
#include "core/history/canonical_serialization.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

// 16 December 2026, 12:00:00 local time.
const QDateTime kNoon(QDate(2026, 12, 16), QTime(12, 0, 0));

json::Object content(const QString& text) {
    return json::parseObject(
        QStringLiteral(R"({"format":"qvnote.primary","doc":{"root":["a"],"blocks":{"a":{"type":"paragraph","content":{"text":%1}}}}})")
            .arg(json::write(json::str(text))));
}

class NoteHistoryTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();  // a session of its own: a fresh history service
        clock_->setNowMs(kNoon.toMSecsSinceEpoch());
    }

    NoteHistoryService& history() const { return noteHistory(**session_); }
    QString newNoteId() { return run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("N"))).id; }
    bool save(const QString& id, const QString& text, bool manual = false,
              const QString& trigger = QStringLiteral("periodic")) {
        return run(history().saveHistorySnapshot(content(text), id, trigger, vault_, manual));
    }
    HistoryMeta list(const QString& id) { return run(history().getHistory(vault_, id)); }
    HistoryRead read(const QString& id) { return run(history().readHistory(vault_, id)); }
    QString dir(const QString& id) const { return vault_ + QStringLiteral("/history/") + id; }
    QStringList files(const QString& id) const { return QDir(dir(id)).entryList(QDir::Files, QDir::Name); }
    QByteArray metaBytes(const QString& id) const { return readFile(dir(id) + QStringLiteral("/meta.json.enc")); }
    void advanceSeconds(qint64 s) { clock_->setNowMs(clock_->nowMs() + s * 1000); }

    // Writes a list with a file for every entry, as an earlier run would have left it.
    void plantHistory(const QString& id, QList<SnapshotMeta> entries) {
        StoreHistoryVault vault(session_->shared());
        fileio::ensureDir(dir(id));
        qint64 total = 0;
        for (SnapshotMeta& s : entries) {
            s.filename = NoteHistoryService::formatFilename(s.timestamp);
            const QByteArray bytes = vault.encrypt(id, json::write(content(s.filename))).toUtf8();
            writeFile(dir(id) + QLatin1Char('/') + s.filename, bytes);
            s.size = bytes.size();
            s.contentHash = CanonicalSerializer::computeHash(content(s.filename));
            total += s.size;
        }
        const HistoryMeta meta{id, entries, total, std::nullopt};
        writeFile(dir(id) + QStringLiteral("/meta.json.enc"), vault.encrypt(id, json::write(meta.toJson())).toUtf8());
    }
    static SnapshotMeta at(const QDateTime& time, bool important = false) {
        return SnapshotMeta{{}, time, {}, 0, QStringLiteral("periodic"), important, 0};
    }
};

QStringList namesOf(const HistoryMeta& meta) {
    QStringList out;
    for (const SnapshotMeta& s : meta.snapshots) out << s.filename;
    return out;
}

TEST_F(NoteHistoryTest, SnapshotIsAnEncryptedFileListedNewestFirst) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("first words"), true, QStringLiteral("manual")));
    advanceSeconds(60);
    ASSERT_TRUE(save(id, QStringLiteral("second words")));

    EXPECT_EQ(files(id), (QStringList{"20261216_120000.hist.enc", "20261216_120100.hist.enc", "meta.json.enc"}));
    for (const QString& f : files(id)) EXPECT_FALSE(readFile(dir(id) + "/" + f).contains("words")) << f.toStdString();

    const HistoryMeta meta = list(id);
    EXPECT_EQ(meta.noteId, id);
    ASSERT_EQ(meta.snapshots.size(), 2);
    const SnapshotMeta& newest = meta.snapshots[0];
    EXPECT_EQ(newest.filename, QStringLiteral("20261216_120100.hist.enc"));
    EXPECT_EQ(newest.trigger, QStringLiteral("periodic"));
    EXPECT_FALSE(newest.important);
    EXPECT_EQ(newest.manualSaveCount, 0);
    EXPECT_EQ(newest.timestamp, kNoon.addSecs(60));
    EXPECT_EQ(newest.contentHash, CanonicalSerializer::computeHash(content(QStringLiteral("second words"))));
    EXPECT_EQ(newest.size, QFileInfo(dir(id) + "/" + newest.filename).size());
    const SnapshotMeta& oldest = meta.snapshots[1];
    EXPECT_TRUE(oldest.important);
    EXPECT_EQ(oldest.manualSaveCount, 1);
    EXPECT_EQ(oldest.trigger, QStringLiteral("manual"));
    EXPECT_EQ(meta.totalSize, newest.size + oldest.size);
    EXPECT_FALSE(meta.lastCleanup);

    EXPECT_EQ(run(history().loadSnapshot(oldest.filename, id, vault_)), content(QStringLiteral("first words")));
    EXPECT_EQ(read(id).state, HistoryListState::loaded);
    EXPECT_EQ(read(newNoteId()).state, HistoryListState::missing);
}

TEST_F(NoteHistoryTest, AutomaticSnapshotsAreThrottledAndDeduplicated) {
    const QString id = newNoteId();
    EXPECT_TRUE(save(id, QStringLiteral("a")));  // the first one of this run is never throttled
    advanceSeconds(10);
    EXPECT_FALSE(save(id, QStringLiteral("b")));
    EXPECT_EQ(list(id).snapshots.size(), 1);
    EXPECT_TRUE(save(id, QStringLiteral("c"), true));  // manual saves are not throttled
    advanceSeconds(30);                                // 30 s after the manual one
    const QByteArray before = metaBytes(id);
    const auto lastTime = history().lastSnapshotTime(id);
    EXPECT_FALSE(save(id, QStringLiteral("c")));  // same content as the newest
    EXPECT_EQ(metaBytes(id), before);
    EXPECT_EQ(history().lastSnapshotTime(id), lastTime);
    EXPECT_TRUE(save(id, QStringLiteral("d")));
    EXPECT_EQ(list(id).snapshots.size(), 3);
    EXPECT_EQ(files(id).size(), 4);
}

TEST_F(NoteHistoryTest, ManualSaveOfUnchangedContentMarksTheNewestImportant) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a")));
    advanceSeconds(5);
    // Only key order and the update time differ: the same content.
    json::Object again = json::parseObject(
        QStringLiteral(R"({"updated_at":5,"doc":{"blocks":{"a":{"content":{"text":"a"},"type":"paragraph"}},"root":["a"]},"format":"qvnote.primary"})"));
    EXPECT_FALSE(run(history().saveHistorySnapshot(again, id, QStringLiteral("manual"), vault_, true)));
    EXPECT_FALSE(run(history().saveHistorySnapshot(again, id, QStringLiteral("manual"), vault_, true)));
    const HistoryMeta meta = list(id);
    ASSERT_EQ(meta.snapshots.size(), 1);
    EXPECT_TRUE(meta.snapshots[0].important);
    EXPECT_EQ(meta.snapshots[0].manualSaveCount, 2);
    EXPECT_EQ(meta.snapshots[0].trigger, QStringLiteral("periodic"));
    EXPECT_EQ(files(id).size(), 2);
}

TEST_F(NoteHistoryTest, SnapshotsOfOneSecondGetNamesOfTheirOwn) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("one"), true));
    ASSERT_TRUE(save(id, QStringLiteral("two"), true));
    ASSERT_TRUE(save(id, QStringLiteral("three"), true));
    const HistoryMeta meta = list(id);
    EXPECT_EQ(namesOf(meta), (QStringList{"20261216_120002.hist.enc", "20261216_120001.hist.enc", "20261216_120000.hist.enc"}));
    EXPECT_EQ(run(history().loadSnapshot(meta.snapshots[2].filename, id, vault_)), content(QStringLiteral("one")));
    EXPECT_EQ(run(history().loadSnapshot(meta.snapshots[0].filename, id, vault_)), content(QStringLiteral("three")));
    // The next second is taken by now too.
    advanceSeconds(1);
    ASSERT_TRUE(save(id, QStringLiteral("four"), true));
    EXPECT_EQ(list(id).snapshots[0].filename, QStringLiteral("20261216_120003.hist.enc"));
    EXPECT_EQ(list(id).snapshots[0].timestamp, kNoon.addSecs(1));
}

TEST_F(NoteHistoryTest, DisabledHistoryWritesNothing) {
    setSettings(QStringLiteral(R"({"noteHistory":{"enabled":false}})"));
    const QString id = newNoteId();
    EXPECT_FALSE(save(id, QStringLiteral("a"), true));
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/history")));
}

TEST_F(NoteHistoryTest, PruningKeepsTheNewestOfEachDayWeekAndMonth) {
    const QString id = newNoteId();
    const QDate today = kNoon.date();
    auto on = [](QDate d, int hour) { return QDateTime(d, QTime(hour, 0)); };
    plantHistory(id, {
                         at(kNoon.addSecs(-3600)),               // within 24 hours: kept
                         at(kNoon.addSecs(-23 * 3600)),          // kept
                         at(on(today.addDays(-2), 11)),          // 14 Dec: newest of its day
                         at(on(today.addDays(-2), 10)),          // 14 Dec: goes
                         at(on(QDate(2026, 12, 6), 9)),          // week 48: newest
                         at(on(QDate(2026, 12, 5), 9)),          // week 48: goes
                         at(on(QDate(2026, 11, 7), 9), true),    // important: kept, takes no bucket
                         at(on(QDate(2026, 11, 6), 9)),          // November: newest of the others
                         at(on(QDate(2026, 11, 5), 9)),          // November: goes
                         at(on(QDate(2026, 9, 10), 9)),          // older than 90 days: goes
                         at(on(QDate(2026, 9, 9), 9), true),     // important: kept however old
                     });
    const QStringList before = namesOf(list(id));
    ASSERT_TRUE(save(id, QStringLiteral("now")));

    const HistoryMeta meta = list(id);
    QStringList expected{NoteHistoryService::formatFilename(kNoon)};
    for (int i : {0, 1, 2, 4, 6, 7, 10}) expected << before[i];
    EXPECT_EQ(namesOf(meta), expected);
    for (int i : {3, 5, 8, 9}) EXPECT_FALSE(QFileInfo::exists(dir(id) + "/" + before[i])) << before[i].toStdString();
    for (const QString& name : expected) EXPECT_TRUE(QFileInfo::exists(dir(id) + "/" + name)) << name.toStdString();
    qint64 total = 0;
    for (const SnapshotMeta& s : meta.snapshots) total += s.size;
    EXPECT_EQ(meta.totalSize, total);
    EXPECT_EQ(meta.lastCleanup, kNoon);
}

TEST_F(NoteHistoryTest, PruningCapsTheCountButNeverRemovesImportantOnes) {
    setSettings(QStringLiteral(R"({"noteHistory":{"maxEntriesPerNote":3}})"));
    const QString id = newNoteId();
    plantHistory(id, {at(kNoon.addSecs(-60)), at(kNoon.addSecs(-120)), at(kNoon.addSecs(-180), true),
                      at(kNoon.addSecs(-240)), at(kNoon.addSecs(-300))});
    const QStringList before = namesOf(list(id));
    ASSERT_TRUE(save(id, QStringLiteral("now")));
    EXPECT_EQ(namesOf(list(id)), (QStringList{NoteHistoryService::formatFilename(kNoon), before[0], before[2]}));

    const QString locked = newNoteId();
    plantHistory(locked, {at(kNoon.addSecs(-60), true), at(kNoon.addSecs(-120), true), at(kNoon.addSecs(-180), true)});
    ASSERT_TRUE(save(locked, QStringLiteral("now"), true));
    EXPECT_EQ(list(locked).snapshots.size(), 4);  // all important: more than the cap stay
}

TEST_F(NoteHistoryTest, PruningThatRemovesNothingLeavesTheListAlone) {
    const QString id = newNoteId();
    plantHistory(id, {at(kNoon.addDays(-3))});
    ASSERT_TRUE(save(id, QStringLiteral("now")));
    const HistoryMeta meta = list(id);
    EXPECT_EQ(meta.snapshots.size(), 2);
    EXPECT_FALSE(meta.lastCleanup);
}

TEST_F(NoteHistoryTest, ReconcileDropsVanishedFilesAndStrayTemporaries) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));
    ASSERT_TRUE(save(id, QStringLiteral("b"), true));
    ASSERT_TRUE(save(id, QStringLiteral("c"), true));
    const HistoryMeta before = list(id);
    QFile::remove(dir(id) + "/" + before.snapshots[1].filename);
    writeFile(dir(id) + "/meta.json.enc.tmp", "half");
    writeFile(dir(id) + "/20261216_120009.hist.enc.tmp", "half");
    writeFile(dir(id) + "/20200101_000000.hist.enc", "unlisted");
    const QString other = newNoteId();
    ASSERT_TRUE(save(other, QStringLiteral("x")));
    const QByteArray otherMeta = metaBytes(other);

    run(history().reconcileAll(vault_));

    const HistoryMeta after = list(id);
    EXPECT_EQ(namesOf(after), (QStringList{before.snapshots[0].filename, before.snapshots[2].filename}));
    EXPECT_EQ(after.totalSize, before.snapshots[0].size + before.snapshots[2].size);
    EXPECT_FALSE(after.lastCleanup);
    EXPECT_EQ(files(id), (QStringList{"20200101_000000.hist.enc", before.snapshots[2].filename,
                                      before.snapshots[0].filename, "meta.json.enc"}));
    EXPECT_EQ(metaBytes(other), otherMeta);  // nothing to repair: not rewritten
    run(history().reconcileAll(tmp_.file(QStringLiteral("no-such-vault"))));  // no "history": nothing happens
}

TEST_F(NoteHistoryTest, PurgeDeletesFoldersOfUnknownNotesButNeverEverything) {
    const QString kept = newNoteId(), gone = newNoteId();
    ASSERT_TRUE(save(kept, QStringLiteral("a")));
    ASSERT_TRUE(save(gone, QStringLiteral("a")));
    EXPECT_EQ(run(history().purgeOrphans(vault_, {})), 0);  // an index that did not load
    EXPECT_TRUE(QFileInfo::exists(dir(gone)));
    EXPECT_EQ(run(history().purgeOrphans(vault_, {kept})), 1);
    EXPECT_FALSE(QFileInfo::exists(dir(gone)));
    EXPECT_EQ(list(kept).snapshots.size(), 1);
    EXPECT_EQ(run(history().purgeOrphans(tmp_.file(QStringLiteral("no-such-vault")), {kept})), 0);
}

TEST_F(NoteHistoryTest, UpkeepKeepsTrashedNotesAndSkipsLockedOrEmptyVaults) {
    const QString live = newNoteId(), trashed = newNoteId();
    ASSERT_TRUE(save(live, QStringLiteral("a")));
    ASSERT_TRUE(save(trashed, QStringLiteral("a")));
    run(repo_->moveToTrash(trashed));
    fileio::ensureDir(dir(QStringLiteral("orphan")));
    writeFile(dir(QStringLiteral("orphan")) + "/meta.json.enc", "x");
    writeFile(dir(live) + "/meta.json.enc.tmp", "half");

    // A store that is not unlocked: nothing purged.
    {
        auto locked = makeRepo();
        EXPECT_EQ(run(runHistoryUpkeep(history(), locked)), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(dir(QStringLiteral("orphan"))));

    EXPECT_EQ(run(runHistoryUpkeep(history(), repo_)), 1);
    EXPECT_FALSE(QFileInfo::exists(dir(QStringLiteral("orphan"))));
    EXPECT_FALSE(QFileInfo::exists(dir(live) + "/meta.json.enc.tmp"));
    EXPECT_EQ(list(live).snapshots.size(), 1);
    EXPECT_EQ(list(trashed).snapshots.size(), 1);
}

TEST_F(NoteHistoryTest, UpkeepOfAVaultWithoutRecordsPurgesNothing) {
    // The prepared vault has no notes; a history folder in it stays.
    fileio::ensureDir(dir(QStringLiteral("someone")));
    EXPECT_EQ(run(runHistoryUpkeep(history(), repo_)), 0);
    EXPECT_TRUE(QFileInfo::exists(dir(QStringLiteral("someone"))));
}

TEST_F(NoteHistoryTest, DeletingAndMarkingChangeOnlyTheirEntries) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));
    advanceSeconds(40);
    ASSERT_TRUE(save(id, QStringLiteral("b")));
    advanceSeconds(40);
    ASSERT_TRUE(save(id, QStringLiteral("c")));
    HistoryMeta meta = list(id);
    const SnapshotMeta middle = meta.snapshots[1];

    run(history().toggleSnapshotImportant(middle.filename, true, id, vault_));
    EXPECT_TRUE(list(id).snapshots[1].important);
    EXPECT_FALSE(list(id).snapshots[0].important);
    run(history().toggleSnapshotImportant(middle.filename, false, id, vault_));
    EXPECT_FALSE(list(id).snapshots[1].important);

    run(history().deleteSnapshot(middle.filename, id, vault_));
    const HistoryMeta after = list(id);
    EXPECT_EQ(namesOf(after), (QStringList{meta.snapshots[0].filename, meta.snapshots[2].filename}));
    EXPECT_EQ(after.totalSize, meta.totalSize - middle.size);
    EXPECT_FALSE(QFileInfo::exists(dir(id) + "/" + middle.filename));

    const QByteArray before = metaBytes(id);
    EXPECT_EQ(errorOf<StateError>(history().deleteSnapshot(middle.filename, id, vault_)),
              QStringLiteral("Snapshot not found: ") + middle.filename);
    EXPECT_EQ(errorOf<StateError>(history().loadSnapshot(middle.filename, id, vault_)),
              QStringLiteral("Snapshot not found: ") + middle.filename);
    EXPECT_EQ(metaBytes(id), before);
}

TEST_F(NoteHistoryTest, ListBehindAnUnenteredNotePasswordIsNeverWrittenOver) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));
    run(repo_->setNotePassword(id, QStringLiteral("np"), std::nullopt));
    const QByteArray before = metaBytes(id);
    const QString snapshot = list(id).snapshots.isEmpty() ? QString() : QStringLiteral("x");
    EXPECT_TRUE(snapshot.isEmpty());  // shown as empty...
    EXPECT_EQ(read(id).state, HistoryListState::locked);  // ...but known to be unreadable

    advanceSeconds(60);
    EXPECT_FALSE(save(id, QStringLiteral("b"), true));
    const QString name = QStringLiteral("20261216_120000.hist.enc");
    EXPECT_THROW(run(history().toggleSnapshotImportant(name, false, id, vault_)), StateError);
    EXPECT_THROW(run(history().deleteSnapshot(name, id, vault_)), StateError);
    EXPECT_THROW(run(history().loadSnapshot(name, id, vault_)), StateError);
    run(history().reconcileAll(vault_));
    EXPECT_EQ(metaBytes(id), before);
    EXPECT_EQ(files(id), (QStringList{name, "meta.json.enc"}));

    VaultSession::require().files().cacheNpPassword(id, QStringLiteral("np"));
    EXPECT_EQ(namesOf(list(id)), QStringList{name});
    EXPECT_EQ(run(history().loadSnapshot(name, id, vault_)), content(QStringLiteral("a")));
    EXPECT_TRUE(save(id, QStringLiteral("b"), true));
    EXPECT_EQ(list(id).snapshots.size(), 2);
}

// A damaged list hides nothing: it is rebuilt from the snapshot files (a damaged snapshot
// stays on disk, unlisted), set aside before anything is written in its place, and the
// rebuilt list carries on.
TEST_F(NoteHistoryTest, DamagedListIsRebuiltFromTheSnapshotsAndSetAside) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));
    advanceSeconds(60);
    ASSERT_TRUE(save(id, QStringLiteral("b"), true));
    advanceSeconds(60);
    ASSERT_TRUE(save(id, QStringLiteral("c"), true));
    const HistoryMeta whole = list(id);
    QByteArray damaged = metaBytes(id);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
    writeFile(dir(id) + "/meta.json.enc", damaged);
    QByteArray broken = readFile(dir(id) + "/20261216_120100.hist.enc");
    broken[40] = char(broken[40] ^ 0x04);
    writeFile(dir(id) + "/20261216_120100.hist.enc", broken);

    const HistoryRead r = read(id);
    EXPECT_EQ(r.state, HistoryListState::loaded);
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(namesOf(r.meta), (QStringList{"20261216_120200.hist.enc", "20261216_120000.hist.enc"}));
    for (int i : {0, 1}) {
        const SnapshotMeta& got = r.meta.snapshots[i];
        const SnapshotMeta& was = whole.snapshots[i == 0 ? 0 : 2];
        EXPECT_EQ(got.timestamp, was.timestamp);
        EXPECT_EQ(got.contentHash, was.contentHash);
        EXPECT_EQ(got.size, was.size);
    }
    EXPECT_EQ(metaBytes(id), damaged);  // reading writes nothing

    run(history().toggleSnapshotImportant(QStringLiteral("20261216_120000.hist.enc"), true, id, vault_));
    const QStringList kept = QDir(dir(id)).entryList({QStringLiteral("meta.json.enc.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir(id) + "/" + kept[0]), damaged);
    EXPECT_FALSE(read(id).rebuilt);
    EXPECT_TRUE(list(id).snapshots[1].important);

    advanceSeconds(60);
    ASSERT_TRUE(save(id, QStringLiteral("d"), true));
    EXPECT_EQ(list(id).snapshots.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(dir(id) + "/20261216_120100.hist.enc"));  // the damaged snapshot stays on disk
}

// A missing list is rebuilt too, and the upkeep at vault opening writes the rebuilt list.
TEST_F(NoteHistoryTest, MissingListIsRebuiltAndWrittenByTheUpkeep) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));
    advanceSeconds(60);
    ASSERT_TRUE(save(id, QStringLiteral("b"), true));
    ASSERT_TRUE(QFile::remove(dir(id) + "/meta.json.enc"));
    EXPECT_EQ(namesOf(list(id)), (QStringList{"20261216_120100.hist.enc", "20261216_120000.hist.enc"}));
    EXPECT_EQ(run(history().loadSnapshot(QStringLiteral("20261216_120000.hist.enc"), id, vault_)), content(QStringLiteral("a")));
    run(history().reconcileAll(vault_));
    EXPECT_TRUE(QFileInfo::exists(dir(id) + "/meta.json.enc"));
    EXPECT_FALSE(read(id).rebuilt);
    EXPECT_EQ(list(id).snapshots.size(), 2);
    EXPECT_TRUE(QDir(dir(id)).entryList({QStringLiteral("meta.json.enc.damaged-*")}, QDir::Files).isEmpty());

    // Snapshots that cannot be opened now (a note password not entered) are never hidden by a new list.
    ASSERT_TRUE(QFile::remove(dir(id) + "/meta.json.enc"));
    run(repo_->setNotePassword(id, QStringLiteral("np"), std::nullopt));
    EXPECT_EQ(read(id).state, HistoryListState::locked);
    advanceSeconds(60);
    EXPECT_FALSE(save(id, QStringLiteral("c"), true));
    EXPECT_FALSE(QFileInfo::exists(dir(id) + "/meta.json.enc"));
}

TEST_F(NoteHistoryTest, DamagedSnapshotDoesNotLoad) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a"), true));

    QByteArray flipped = readFile(dir(id) + "/20261216_120000.hist.enc");
    flipped[40] = char(flipped[40] ^ 0x04);
    writeFile(dir(id) + "/20261216_120000.hist.enc", flipped);
    EXPECT_THROW(run(history().loadSnapshot(QStringLiteral("20261216_120000.hist.enc"), id, vault_)), AppError);
}

TEST_F(NoteHistoryTest, NamesAndFoldersNeverLeadOutOfTheVault) {
    const QString id = newNoteId();
    ASSERT_TRUE(save(id, QStringLiteral("a")));
    for (const char* name : {"../../mk.json", "../x.hist.enc", "/etc/passwd", ".hist.enc", "meta.json.enc"}) {
        EXPECT_THROW(run(history().loadSnapshot(QString::fromUtf8(name), id, vault_)), ArgumentError) << name;
        EXPECT_THROW(run(history().deleteSnapshot(QString::fromUtf8(name), id, vault_)), ArgumentError) << name;
    }
    EXPECT_FALSE(save(QStringLiteral("../escape"), QStringLiteral("a"), true));
    EXPECT_THROW(run(history().getHistory(vault_, QStringLiteral("../escape"))), ArgumentError);
    EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("escape"))));

    // Another vault than the open one would get the wrong keys.
    EXPECT_FALSE(run(history().saveHistorySnapshot(content("a"), id, QStringLiteral("manual"), tmp_.file("other"), true)));
    EXPECT_FALSE(QFileInfo::exists(tmp_.file("other")));

    // A "history" folder replaced by a link to somewhere else is not followed.
    const QString outside = tmp_.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir(vault_ + "/history").removeRecursively();
    ASSERT_TRUE(QFile::link(outside, vault_ + "/history"));
    EXPECT_FALSE(save(id, QStringLiteral("b"), true));
    run(history().reconcileAll(vault_));
    EXPECT_EQ(run(history().purgeOrphans(vault_, {id})), 0);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(NoteHistoryTest, NoteWritesTakeCheckpointSnapshots) {
    auto e = newNote();
    const QString id = e->id();
    auto writeAndSettle = [&](const QString& text) {
        const int writes = notes().writesDone();
        notes().savePrimaryJsonDebounced(docMap({text}), e, id);
        run(notes().flushPrimaryJson(id));
        ASSERT_EQ(notes().writesDone(), writes + 1);
    };
    writeAndSettle(QStringLiteral("one"));
    // Until the list is written, a reader sees the list the snapshot files give.
    ASSERT_TRUE(settle([&] {
        const HistoryRead r = read(id);
        return !r.rebuilt && r.meta.snapshots.size() == 1;
    }));
    EXPECT_EQ(list(id).snapshots[0].trigger, QStringLiteral("periodic"));
    EXPECT_EQ(textsOf(run(history().loadSnapshot(list(id).snapshots[0].filename, id, vault_))), QStringList{"one"});

    advanceSeconds(4 * 60);  // within the five-minute checkpoint interval
    writeAndSettle(QStringLiteral("two"));
    drain();
    EXPECT_EQ(list(id).snapshots.size(), 1);

    advanceSeconds(60);
    writeAndSettle(QStringLiteral("three"));
    // Until the list is written, a reader sees the list the snapshot files give.
    ASSERT_TRUE(settle([&] {
        const HistoryRead r = read(id);
        return !r.rebuilt && r.meta.snapshots.size() == 2;
    }));
    EXPECT_EQ(textsOf(run(history().loadSnapshot(list(id).snapshots[0].filename, id, vault_))), QStringList{"three"});
}


std::optional<ErrorCode> lockedCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e.code();
    }
    return std::nullopt;
}

// A history vault keeps the session that made it: once that session closed it seals and opens
// nothing, even under the keys of the same vault opened again; a screen holding a closed session
// does not reach its history service at all. Both report that no vault is open.
TEST_F(NoteHistoryTest, AHistoryVaultOfAClosedSessionReportsNoVault) {
    const QString id = newNoteId();
    const std::shared_ptr<VaultSession> closed = session_->shared();  // as a screen still holds it
    StoreHistoryVault stale(closed);
    EXPECT_FALSE(stale.encrypt(id, QStringLiteral("x")).isEmpty());
    EXPECT_NO_THROW(noteHistory(closed));
    closeSession();
    EXPECT_EQ(lockedCodeOf([&] { noteHistory(closed); }), ErrorCode::locked);
    EXPECT_EQ(lockedCodeOf([&] { stale.encrypt(id, QStringLiteral("x")); }), ErrorCode::locked);

    TestVaultSession again(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_EQ(lockedCodeOf([&] { stale.encrypt(id, QStringLiteral("x")); }), ErrorCode::locked);
    EXPECT_EQ(lockedCodeOf([&] { stale.checkAccess(vault_, id); }), ErrorCode::locked);
    EXPECT_EQ(lockedCodeOf([&] { noteHistory(closed); }), ErrorCode::locked);
    EXPECT_FALSE(StoreHistoryVault(again.shared()).encrypt(id, QStringLiteral("x")).isEmpty());
}

}  // namespace
}  // namespace skerrow::test
