#include "note_service_fixture.h"

#include "core/diagnostics/diagnostic_log.h"
#include "platform/window_host.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

TEST_F(NoteServiceTest, BurstOfSavesIsOneWriteOfTheLastDocument) {
    auto e = newNote();
    const QString id = e->id();
    for (const char* t : {"one", "two", "three"}) {
        notes().savePrimaryJsonDebounced(docMap({t}), e, id);
        clock_->advance(300);
    }
    clock_->advance(499);  // 799 ms after the third save
    drain();
    EXPECT_EQ(notes().writesDone(), 0);
    clock_->advance(1);
    ASSERT_TRUE(settle([&] { return notes().writesDone() == 1; }));
    ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(id); }));
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"three"});
    EXPECT_FALSE(notes().hasPendingPrimaryJson(id));
}

TEST_F(NoteServiceTest, MinimumGapDefersATimedSaveButNotAnExplicitFlush) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"a"}), e, id);
    clock_->advance(800);
    ASSERT_TRUE(settle([&] { return notes().writesDone() == 1 && !notes().isNoteBusy(id); }));
    const qint64 written = clock_->nowMs();

    clock_->advance(400);
    notes().savePrimaryJsonDebounced(docMap({"b"}), e, id);  // fires 1.2 s after the write
    clock_->advance(800);
    drain();
    EXPECT_EQ(notes().writesDone(), 1);
    EXPECT_TRUE(notes().hasPendingPrimaryJson(id));
    clock_->advance(799);  // 1999 ms after the write
    drain();
    EXPECT_EQ(notes().writesDone(), 1);
    clock_->advance(1);
    ASSERT_TRUE(settle([&] { return notes().writesDone() == 2 && !notes().isNoteBusy(id); }));
    EXPECT_EQ(clock_->nowMs() - written, 2000);

    notes().savePrimaryJsonDebounced(docMap({"c"}), e, id);
    run(notes().flushPrimaryJson(id));  // at once, gap or not
    EXPECT_EQ(notes().writesDone(), 3);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"c"});
}

TEST_F(NoteServiceTest, ChangeHashSkipsUnchangedSaves) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"same"}), e, id);
    run(notes().flushPrimaryJson(id));
    EXPECT_EQ(notes().writesDone(), 1);

    notes().savePrimaryJsonDebounced(docMap({"same"}), e, id);
    run(notes().flushPrimaryJson(id));
    EXPECT_EQ(notes().writesDone(), 1);

    e->meta.title = QStringLiteral("Only the title changed");  // not part of the change hash
    notes().savePrimaryJsonDebounced(docMap({"same"}), e, id);
    run(notes().flushPrimaryJson(id));
    EXPECT_EQ(notes().writesDone(), 1);

    e->meta.pageZoom = 1.1;
    notes().savePrimaryJsonDebounced(docMap({"same"}), e, id);
    run(notes().flushPrimaryJson(id));
    EXPECT_EQ(notes().writesDone(), 2);
    EXPECT_DOUBLE_EQ(json::getDouble(onDisk(id).at("meta").as_object(), "page_zoom"), 1.1);
    EXPECT_EQ(json::getString(onDisk(id).at("meta").as_object(), "title"), "Only the title changed");
}

TEST_F(NoteServiceTest, SilentWriteKeepsTheUpdateTimes) {
    auto e = newNote();
    const QString id = e->id();
    const qint64 recordUpdated = run(repo_->list()).front().updated;
    e->meta.updatedMs = 1234;
    clock_->advance(10'000);
    EXPECT_TRUE(run(notes().writePrimaryJsonSilent(docMap({"deco"}), e, id)));
    EXPECT_EQ(json::getInt(onDisk(id).at("meta").as_object(), "updated_at"), 1234);
    for (const IndexRecord& r : run(repo_->list()))
        if (r.id == id) {
            EXPECT_EQ(r.updated, recordUpdated);
        }
}

TEST_F(NoteServiceTest, ReadCacheLivesFiveSeconds) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"cached"}), e, id);
    run(notes().flushPrimaryJson(id));
    // The store now gets another document behind the service's back.
    json::Object other = onDisk(id);
    other["doc"] = docMap({"on disk"});
    other["doc"].as_object()["payload_kind"] = "blocks_v2_primary";
    run(repo_->writePrimaryJson(id, other));

    clock_->advance(4900);
    EXPECT_EQ(textsOf(*run(notes().tryReadPrimaryJson(id))), QStringList{"cached"});
    clock_->advance(100);
    EXPECT_EQ(textsOf(*run(notes().tryReadPrimaryJson(id))), QStringList{"on disk"});
    // A read renews nothing but its own entry, which now lives another 5 s.
    clock_->advance(4999);
    EXPECT_TRUE(notes().refreshPrimaryJsonCacheTtl(id));
    EXPECT_EQ(run(notes().tryReadPrimaryJson("no-such-note")), std::nullopt);
}

// The checked reads tell a missing file from one that does not read and from one that may
// not be read now: only the damaged file is set aside, as a byte-equal copy beside it; the
// plain read still answers nothing for all of them.
TEST_F(NoteServiceTest, CheckedReadsTellAbsentReadUnreadableAndFailedApart) {
    using Status = StoredNoteRead::Status;
    const QString notesDir = QDir(vault_).filePath(QStringLiteral("notes"));
    auto copiesOf = [&](const QString& id) {
        return QDir(notesDir).entryList({id + QStringLiteral(".*.damaged-*")}, QDir::Files | QDir::Hidden);
    };
    auto stored = newNote(QStringLiteral("Stored"));
    notes().savePrimaryJsonDebounced(docMap({"kept"}), stored, stored->id());
    run(notes().flushPrimaryJson(stored->id()));
    notes().clearAllPrimaryJsonCache();
    const IndexRecord legacy = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"),
                                                 QStringLiteral("---\ntitle: Legacy\n---\n\nlegacy body")));
    auto locked = newNote(QStringLiteral("Locked"));
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    auto damaged = newNote(QStringLiteral("Damaged"));
    const QString damagedFile = notesDir + QLatin1Char('/') + damaged->id() + QStringLiteral(".json.enc");
    QByteArray bytes = readFile(damagedFile);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
    writeFile(damagedFile, bytes);

    struct Case {
        QString id;
        Status primary;
        Status legacyBody;
    };
    const Case cases[] = {
        {stored->id(), Status::read, Status::absent},
        {legacy.id, Status::absent, Status::read},
        {locked->id(), Status::failed, Status::absent},
        {damaged->id(), Status::unreadable, Status::absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const StoredNoteRead read = run(notes().readPrimaryJsonChecked(c.id));
        EXPECT_EQ(read.status, c.primary);
        EXPECT_EQ(bool(read.document), c.primary == Status::read);
        EXPECT_EQ(run(notes().tryReadPrimaryJson(c.id)).has_value(), c.primary == Status::read);
        EXPECT_EQ(run(notes().readLegacyNoteChecked(c.id)).status, c.legacyBody);
        EXPECT_EQ(copiesOf(c.id).size(), c.primary == Status::unreadable ? 1 : 0);
    }
    EXPECT_EQ(textsOf(*run(notes().readPrimaryJsonChecked(stored->id())).document), QStringList{"kept"});
    EXPECT_TRUE(run(notes().readLegacyNoteChecked(legacy.id)).text.endsWith(QStringLiteral("legacy body")));
    const StoredNoteRead needsPassword = run(notes().readPrimaryJsonChecked(locked->id()));
    EXPECT_TRUE(needsPassword.needsNotePassword());
    EXPECT_EQ(run(notes().readPrimaryJsonChecked(locked->id(), QStringLiteral("np"))).status, Status::read);

    const StoredNoteRead unreadable = run(notes().readPrimaryJsonChecked(damaged->id()));
    EXPECT_EQ(unreadable.code, ErrorCode::damaged);
    EXPECT_FALSE(unreadable.needsNotePassword());
    EXPECT_FALSE(unreadable.reason.isEmpty());
    EXPECT_EQ(QFileInfo(unreadable.keptCopy).absolutePath(), QFileInfo(damagedFile).absolutePath());
    EXPECT_EQ(readFile(unreadable.keptCopy), bytes);
    EXPECT_EQ(readFile(damagedFile), bytes);
    EXPECT_EQ(copiesOf(damaged->id()).size(), 1);  // read again: the same copy
}

TEST_F(NoteServiceTest, DisabledWritesAreNotSavedAndSaySo) {
    setSettings(R"({"primaryJsonEnabled": false})");
    auto e = newNote();
    const QString id = e->id();
    const json::Object before = onDisk(id);
    notes().savePrimaryJsonDebounced(docMap({"kept"}), e, id);
    clock_->advance(800);
    drain();
    EXPECT_EQ(notes().writesDone(), 0);
    EXPECT_EQ(json::write(onDisk(id)), json::write(before));
    // Not written is not saved: the edit stays pending, the user is told, and no flush says "all saved".
    EXPECT_TRUE(notes().hasPendingPrimaryJson(id));
    EXPECT_EQ(SignalService::instance().current().type, SignalType::error);
    EXPECT_FALSE(run(notes().flushAllPrimaryJson()));
    EXPECT_THROW(run(notes().flushPrimaryJson(id)), StateError);

    // Once writes are on again, the kept edit is written.
    setSettings(R"({"primaryJsonEnabled": true})");
    EXPECT_TRUE(run(notes().flushAllPrimaryJson()));
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"kept"});
}

TEST_F(NoteServiceTest, FailedWriteKeepsTheSaveSignalsAndRetries) {
    auto e = newNote();
    const QString id = e->id();
    const QString blocker = QDir(vault_).filePath("notes/" + id + ".json.enc.tmp");
    ASSERT_TRUE(QDir().mkpath(blocker));  // the temporary file cannot be created
    notes().savePrimaryJsonDebounced(docMap({"precious"}), e, id);
    EXPECT_THROW(run(notes().flushPrimaryJson(id)), AppError);
    EXPECT_TRUE(notes().hasPendingPrimaryJson(id));
    EXPECT_EQ(SignalService::instance().current().type, SignalType::error);
    EXPECT_EQ(notes().writesDone(), 0);

    QDir(blocker).removeRecursively();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return notes().writesDone() == 1 && !notes().isNoteBusy(id); }, 100));
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"precious"});
}

TEST_F(NoteServiceTest, AFailedWriteWhileTheUserTypesRetriesWithTheNewestDocument) {
    auto e = newNote();
    const QString id = e->id();
    const QString blocker = QDir(vault_).filePath("notes/" + id + ".json.enc.tmp");
    ASSERT_TRUE(QDir().mkpath(blocker));  // the temporary file cannot be created
    notes().savePrimaryJsonDebounced(docMap({"first"}), e, id);
    clock_->advance(NoteService::kDebounceMs);  // the timed write of "first" is under way
    notes().savePrimaryJsonDebounced(docMap({"first", "typed on"}), e, id);  // the user goes on typing
    ASSERT_TRUE(settle([&] { return SignalService::instance().current().type == SignalType::error; }));
    EXPECT_EQ(notes().writesDone(), 0);

    QDir(blocker).removeRecursively();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return notes().writesDone() >= 1 && !notes().isNoteBusy(id); }, 100));
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{"first", "typed on"}));
    EXPECT_EQ(notes().writesDone(), 1);  // the older document is never written
}

TEST_F(NoteServiceTest, FlushAllAnswersOnlyAfterARunningWriteFinished) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"in flight"}), e, id);
    clock_->advance(NoteService::kDebounceMs);  // the timed write runs on a worker
    ASSERT_FALSE(notes().hasPendingPrimaryJson(id));
    ASSERT_TRUE(notes().isNoteBusy(id));
    ASSERT_EQ(notes().writesDone(), 0);
    std::optional<int> writesWhenAnswered;
    auto flush = [&]() -> QCoro::Task<void> {
        co_await notes().flushAllPrimaryJson();
        writesWhenAnswered = notes().writesDone();
    };
    auto task = flush();
    ASSERT_TRUE(settle([&] { return writesWhenAnswered.has_value(); }));
    EXPECT_EQ(*writesWhenAnswered, 1);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"in flight"});
}

TEST_F(NoteServiceTest, DocumentLockFollowsTheRecord) {
    auto locked = newNote();
    run(repo_->setNotePassword(locked->id(), "np", std::nullopt));
    locked->meta.hasNp = false;  // a stale meta
    notes().savePrimaryJsonDebounced(docMap({"x"}), locked, locked->id());
    run(notes().flushPrimaryJson(locked->id()));
    const json::Object doc = onDisk(locked->id(), QStringLiteral("np"));
    EXPECT_TRUE(json::getBool(doc.at("security").as_object().at("secondary_lock").as_object(), "required"));

    auto open = newNote();
    open->meta.hasNp = true;  // claims a lock the record lacks
    notes().savePrimaryJsonDebounced(docMap({"y"}), open, open->id());
    run(notes().flushPrimaryJson(open->id()));
    EXPECT_FALSE(json::getBool(onDisk(open->id()).at("security").as_object().at("secondary_lock").as_object(), "required"));
}

TEST_F(NoteServiceTest, EagerCacheSurvivesAGeneralClearUntilTheFlush) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"pending"}), e, id);
    notes().eagerCachePendingPrimaryJson(id);
    notes().clearAllPrimaryJsonCache();
    EXPECT_TRUE(notes().refreshPrimaryJsonCacheTtl(id));
    run(notes().flushPrimaryJson(id));
    notes().clearAllPrimaryJsonCache();
    EXPECT_FALSE(notes().refreshPrimaryJsonCacheTtl(id));
}

TEST_F(NoteServiceTest, FlushAllWritesEveryPendingSave) {
    auto a = newNote("A"), b = newNote("B");
    notes().savePrimaryJsonDebounced(docMap({"a"}), a, a->id());
    notes().cachePrimaryJsonPending(docMap({"b"}), b, b->id());  // no timer of its own
    EXPECT_TRUE(run(notes().flushAllPrimaryJson()));
    EXPECT_EQ(notes().writesDone(), 2);
    EXPECT_EQ(textsOf(onDisk(b->id())), QStringList{"b"});
    EXPECT_FALSE(notes().hasPendingPrimaryJson(a->id()));
}

TEST_F(NoteServiceTest, BarrierAsksEveryWindowAndWaitsAtMostTwoSecondsEach) {
    int answered = 0;
    WindowHost& host = WindowHost::instance();
    host.registerWindow(7, [&](QString method, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        if (method == "flush_primary_json") ++answered;
        co_return json::Value();
    });
    host.registerWindow(8, [](QString, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
        co_await sleepFor(60'000);  // a window that does not answer in time
        co_return json::Value();
    });
    bool done = false;
    const qint64 start = clock_->nowMs();
    auto barrier = [&]() -> QCoro::Task<void> {
        co_await notes().flushAllPrimaryJsonBarrier();
        done = true;
    };
    auto task = barrier();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return done; }, 50));
    EXPECT_EQ(answered, 1);
    EXPECT_GE(clock_->nowMs() - start, NoteService::kChildFlushTimeoutMs);
    EXPECT_LE(clock_->nowMs() - start, NoteService::kChildFlushTimeoutMs + 100);
    host.unregisterWindow(7);
    host.unregisterWindow(8);
    clock_->advance(60'000);  // let the slow handler end
}

TEST_F(NoteServiceTest, SaveNoteStampsTimesOnlyWhenTheFingerprintChanged) {
    auto e = newNote();
    e->meta.title = QStringLiteral("Renamed");
    EXPECT_TRUE(run(notes().saveNote(e)));
    const qint64 first = *e->meta.updatedMs;
    clock_->advance(5000);
    EXPECT_TRUE(run(notes().saveNote(e)));
    EXPECT_EQ(*e->meta.updatedMs, first);
    bool found = false;
    for (const IndexRecord& r : run(repo_->list()))
        if (r.id == e->id()) {
            found = true;
            EXPECT_EQ(r.title, "Renamed");
        }
    EXPECT_TRUE(found);
    e->masked = true;
    EXPECT_FALSE(run(notes().saveNote(e)));
}
