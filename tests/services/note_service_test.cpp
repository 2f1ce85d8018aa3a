#include "note_service_fixture.h"

#include "core/diagnostics/diagnostic_log.h"
#include "held_write.h"
#include "models/primary_note_document.h"
#include "platform/window_host.h"
#include "utils/atomic_file.h"

#include <QSemaphore>
#include <algorithm>
#include <atomic>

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

// Saves that never pause (a draft every 300 ms for 10 s), through the debounced save and through
// the one for large documents, which has no debounce: none waits longer than 2 s for a write
// that carries it, and two writes are never closer than the minimum gap.
TEST_F(NoteServiceTest, SavesWithoutPauseAreWrittenAtLeastEveryTwoSecondsNeverMoreOften) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "without a debounce" : "debounced");
        auto e = newNote();
        const QString id = e->id();
        const int writesBefore = notes().writesDone();
        std::vector<qint64> savedAt;
        std::vector<std::pair<qint64, int>> writes;  // clock time, index of the save on disk
        const qint64 start = clock_->nowMs();
        for (qint64 t = 0; t <= 12'000; t += 100) {
            if (t % 300 == 0 && t <= 10'000) {
                const QStringList texts{QStringLiteral("v%1").arg(savedAt.size())};
                if (large)
                    notes().cachePrimaryJsonPending(docMap(texts), e, id);
                else
                    notes().savePrimaryJsonDebounced(docMap(texts), e, id);
                savedAt.push_back(clock_->nowMs());
            }
            clock_->advance(100);
            // A write started by this step ends before the clock moves on.
            ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(id) || notes().hasPendingPrimaryJson(id); }));
            if (notes().writesDone() - writesBefore > int(writes.size()))
                writes.emplace_back(clock_->nowMs(), textsOf(onDisk(id)).front().mid(1).toInt());
        }
        ASSERT_GE(writes.size(), 5u);
        for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].first - writes[i - 1].first, NoteService::kMinGapMs);
        for (std::size_t i = 0; i < savedAt.size(); ++i) {
            auto carried = std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.second >= int(i); });
            ASSERT_NE(carried, writes.end()) << "save " << i << " never written";
            EXPECT_LE(carried->first - savedAt[i], NoteService::kMaxWaitMs) << "save " << i << " at " << savedAt[i] - start;
        }
        EXPECT_EQ(writes.back().second, int(savedAt.size()) - 1);
        EXPECT_FALSE(notes().hasPendingPrimaryJson(id));
    }
}

// A write that has not ended yet: the gap counts from its end, so a save due meanwhile waits
// (it would otherwise follow the slow write at once).
TEST_F(NoteServiceTest, AWriteStillRunningHoldsTheNextOneForTheWholeGap) {
    auto e = newNote();
    const QString id = e->id();
    QSemaphore release;
    std::atomic<bool> held = false;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::rename && path.contains(id + ".json.enc") && !held.exchange(true)) release.acquire();
    });
    struct Unhook {
        QSemaphore& release;
        ~Unhook() {
            release.release();
            fileio::setWriteStepHook({});
        }
    } unhook{release};
    notes().savePrimaryJsonDebounced(docMap({"slow"}), e, id);
    clock_->advance(NoteService::kDebounceMs);
    ASSERT_TRUE(settle([&] { return held.load(); }));  // the first write hangs on a slow disk
    notes().savePrimaryJsonDebounced(docMap({"next"}), e, id);
    clock_->advance(1000);  // the second save is due while the first still runs
    release.release();
    ASSERT_TRUE(settle([&] { return notes().writesDone() >= 1; }));
    const qint64 firstEnded = clock_->nowMs();
    drain(100);
    EXPECT_EQ(notes().writesDone(), 1);  // not the next one right behind it
    while (notes().writesDone() < 2 && clock_->nowMs() - firstEnded < 10'000) {
        clock_->advance(100);
        ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(id) || notes().hasPendingPrimaryJson(id); }));
    }
    EXPECT_EQ(notes().writesDone(), 2);
    EXPECT_GE(clock_->nowMs() - firstEnded, NoteService::kMinGapMs);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"next"});
}

// A disk that refuses every write while the user types on: tried again every 2 s, not at
// every draft, and the newest document lands once the disk takes it.
TEST_F(NoteServiceTest, AFailingDiskIsTriedEveryTwoSecondsWhileTheUserTypesNotAtEveryDraft) {
    auto e = newNote();
    const QString id = e->id();
    std::atomic<int> attempts = 0;
    fileio::setWriteStepHook([&](fileio::WriteStep step, const QString& path) {
        if (step != fileio::WriteStep::createTemp || !path.contains(id + ".json.enc")) return;
        ++attempts;
        throw IoError(QStringLiteral("disk full"));
    });
    QString last;
    for (qint64 t = 0; t < 10'000; t += 100) {
        if (t % 300 == 0) {
            last = QStringLiteral("v%1").arg(t);
            notes().savePrimaryJsonDebounced(docMap({last}), e, id);
        }
        clock_->advance(100);
        ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(id) || notes().hasPendingPrimaryJson(id); }));
    }
    fileio::setWriteStepHook({});
    EXPECT_GE(attempts.load(), 4);
    EXPECT_LE(attempts.load(), 6);
    EXPECT_EQ(notes().writesDone(), 0);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return notes().writesDone() == 1 && !notes().isNoteBusy(id); }, 100));
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{last});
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
    notes().cachePrimaryJsonPending(docMap({"b"}), b, b->id());  // no debounce: due 2 s from now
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

// A write started by a flush, Ctrl+S or a whole document while the timed write of an older
// document of the note is still on its way waits for it: the later document is the one left
// on disk, also when it is the text the note had before (an edit typed and taken back).
TEST_F(NoteServiceTest, AManualWriteWaitsForTheWriteInFlightAndItsDocumentIsTheOneLeft) {
    enum class Write { flush, wholeDocument };
    const struct {
        const char* name;
        QStringList later;
        Write how;
        bool pinned = false;
    } cases[] = {
        {"a newer text", {"before", "typed on"}, Write::flush},
        {"the text written before", {"before"}, Write::flush},
        {"a whole document", {"whole"}, Write::wholeDocument},
        // The same body as the held write: its metadata, outside the repeat check, still lands.
        {"a whole document pinning the note", {"in flight"}, Write::wholeDocument, true},
    };
    HeldWrite held;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = newNote();
        const QString id = e->id();
        notes().savePrimaryJsonDebounced(docMap({"before"}), e, id);
        run(notes().flushPrimaryJson(id));
        json::Object whole = onDisk(id);
        whole["doc"] = docMap(c.later);
        whole["meta"].as_object()["pinned"] = c.pinned;
        clock_->advance(NoteService::kMinGapMs);
        held.arm(QStringLiteral("notes/%1.json.enc").arg(id));
        notes().savePrimaryJsonDebounced(docMap({"in flight"}), e, id);
        clock_->advance(NoteService::kDebounceMs);  // the timed write starts and is held on its worker
        ASSERT_TRUE(held.waitHeld());

        bool done = false;
        auto later = [&]() -> QCoro::Task<void> {
            if (c.how == Write::flush) {
                notes().savePrimaryJsonDebounced(docMap(c.later), e, id);
                co_await notes().flushPrimaryJson(id);
            } else {
                co_await notes().writePrimaryDocument(id, whole);
            }
            done = true;
        };
        auto task = later();
        drain(50);
        EXPECT_FALSE(done);  // behind the held write
        held.release();
        ASSERT_TRUE(settle([&] { return done && !notes().isNoteBusy(id); }));
        notes().clearAllPrimaryJsonCache();
        EXPECT_EQ(textsOf(onDisk(id)), c.later);
        EXPECT_EQ(noteMetaFromPrimaryDocument(onDisk(id)).pinned, c.pinned);
        EXPECT_EQ(repo_->findRecord(id)->pinned, c.pinned);
    }
}

// A note service keeps the store of the session that built it: once that session has closed it
// reports that no vault is open, even while the vault is open again in a session of its own.
TEST_F(NoteServiceTest, AServiceOfAClosedSessionNeverReachesTheVaultOpenedAfterIt) {
    const QString id = newNote()->id();
    NoteService stale(NoteService::Parts{repo_});
    EXPECT_TRUE(stale.primaryJsonExists(id));
    closeSession();
    TestVaultSession next(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);

    EXPECT_FALSE(stale.primaryJsonExists(id));
    EXPECT_EQ(codeOf(stale.moveToTrash(id)), ErrorCode::locked);
    EXPECT_EQ(codeOf(stale.deleteForever(id)), ErrorCode::locked);
    ASSERT_TRUE(next->store().findRecord(id));
    EXPECT_FALSE(next->store().findRecord(id)->trashed);
    // Nor does one built without a session (the idle instance): the fault is shown, not a crash.
    NoteService idle;
    EXPECT_EQ(codeOf(idle.moveToTrash(id)), ErrorCode::locked);
    EXPECT_THROW(idle.creation(), StateError);
}
