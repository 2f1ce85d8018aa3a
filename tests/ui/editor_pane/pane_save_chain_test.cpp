#include "ui/editor_pane/pane_save_chain.h"

#include "core/history/note_history_service.h"
#include "core/tags/tag_service_v2.h"
#include "held_write.h"
#include "pane_fixture.h"
#include "services/notes/note_drafts.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Counts the finished writes of note files and fails the ones of a chosen note.
class PaneWritesTest : public EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        fileio::setWriteStepHook([this](fileio::WriteStep step, const QString& path) {
            if (!path.contains(QStringLiteral("/notes/"))) return;
            const QString failing = failNote_.value();
            if (step == fileio::WriteStep::syncFile && !failing.isEmpty() && path.contains(failing))
                throw IoError(QStringLiteral("disk full"));
            if (step == fileio::WriteStep::rename) ++writes_;  // reported once the rename is done
        });
    }
    void TearDown() override {
        fileio::setWriteStepHook({});
        EditorPaneTest::TearDown();
    }
    // The pane's own first draft is written and nothing is pending any more.
    void settleWrites(const QString& id) {
        // Neither waiting nor running: a write still on its worker would land after the count
        // starts and pass for the next one.
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().hasPendingPrimaryJson(id) && !notes().isNoteBusy(id); }, 100, 10000));
        drain(20);
        writes_ = 0;
        host.statuses.clear();
    }
    // Written within ms on the test's clock: a write that started in that time runs on a worker
    // in real time, so it may land a little later on the wall clock (the test's clock stands still).
    bool writtenWithin(qint64 ms, qint64 step = 100) {
        if (advanceUntil(*clock_, [&] { return writes_.load() > 0; }, step, ms)) return true;
        return settle([&] { return writes_.load() > 0; }, 1500);
    }

    std::atomic<int> writes_ = 0;
    struct Failing {
        mutable QMutex lock;
        QString id;
        QString value() const {
            QMutexLocker l(&lock);
            return id;
        }
        void set(const QString& v) {
            QMutexLocker l(&lock);
            id = v;
        }
    } failNote_;
};

}  // namespace

// Where a draft goes: the document of a vault note is written after the debounce below
// 1000 root blocks and without a debounce from 1000 on (written 2 s after the first draft
// still unwritten, however often drafts come);
// the first draft of a note without a document is written at once; a plain note, a masked
// note and a draft of an earlier editor never touch a document.
TEST_F(PaneWritesTest, DraftIntakeByKindOfNoteAndSize) {
    // 999 roots: the debounced write.
    {
        auto note = noteWith(QStringLiteral("Debounced"), {"x"});
        auto pane = paneFor(note);
        settleWrites(note->id());
        pane->saveChain().intake(draftOf(lines(999)), pane->loadGeneration(), note);
        EXPECT_TRUE(notes().hasPendingPrimaryJson(note->id()));
        EXPECT_TRUE(writtenWithin(3000));
        EXPECT_EQ(storedLines(note->id()), 999);
        EXPECT_TRUE(host.saw(QStringLiteral("saving")));
    }
    // 1000 roots: no write at the debounce; the newest draft 2 s after the first one, a newer
    // draft in between moving nothing.
    {
        auto note = noteWith(QStringLiteral("Large"), {"x"});
        auto pane = paneFor(note);
        settleWrites(note->id());
        pane->saveChain().intake(draftOf(lines(1000)), pane->loadGeneration(), note);
        EXPECT_TRUE(notes().hasPendingPrimaryJson(note->id()));
        EXPECT_FALSE(writtenWithin(1400, 200));  // 1600 ms of clock time, twice the debounce
        pane->saveChain().intake(draftOf(lines(1001, QStringLiteral("newer"))), pane->loadGeneration(), note);
        EXPECT_TRUE(writtenWithin(350, 50));  // at 2000 ms
        const QStringList stored = textsOf(onDisk(note->id()));
        ASSERT_EQ(stored.size(), 1001);
        EXPECT_EQ(stored.front(), "newer 0");
        EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
    }
    // The first draft of a vault note that had no document: written at once, whatever its size.
    {
        auto note = newNote(QStringLiteral("Fresh"));
        // A note listed without a document yet (made by another client, say).
        ASSERT_TRUE(QFile::remove(QDir(vault_).filePath(QStringLiteral("notes/%1.json.enc").arg(note->id()))));
        note->setBody(lines(1200, QStringLiteral("para")).join(QStringLiteral("\n\n")));
        ASSERT_FALSE(notes().primaryJsonExists(note->id()));
        auto pane = paneFor(note);
        // Far less clock time than the 5 s of a large document: the first draft is not held.
        // The clock then stands still while the build and the write finish in real time, which
        // under load takes longer than the steps above.
        const auto written = [&] { return notes().primaryJsonExists(note->id()) && !notes().hasPendingPrimaryJson(note->id()); };
        ASSERT_TRUE(advanceUntil(*clock_, written, 10, 1000) || settle(written, 10000));
        EXPECT_EQ(storedLines(note->id()), 1200);
    }
    // A plain note: the draft is stored, no document is touched.
    {
        auto plain = std::make_shared<NoteEntry>(tmp_.file("loose/plain.md"), NoteMeta(QStringLiteral("plain"), false, NoteKind::note, 0, {}),
                                                 QStringLiteral("body"));
        auto pane = paneFor(plain);
        pane->saveChain().intake(draftOf({"plain draft"}), pane->loadGeneration(), plain);
        EXPECT_FALSE(notes().hasPendingPrimaryJson(QStringLiteral("plain")));
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return QFile::exists(NoteDrafts::draftFileForNote(*plain)); }, 100, 20000));
    }
    // A masked note and a draft of an earlier generation: nothing, not even a signal.
    {
        auto plain = std::make_shared<NoteEntry>(tmp_.file("loose/masked.md"), NoteMeta(QStringLiteral("masked"), false, NoteKind::note, 0, {}),
                                                 QStringLiteral("hidden"));
        auto pane = paneFor(plain);
        const QString draftFile = NoteDrafts::draftFileForNote(*plain);
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return QFile::exists(draftFile); }, 100, 20000));
        ASSERT_TRUE(QFile::remove(draftFile));
        plain->masked = true;
        host.statuses.clear();
        pane->saveChain().intake(draftOf({"typed over the mask"}), pane->loadGeneration(), plain);
        EXPECT_TRUE(host.statuses.isEmpty());
        EXPECT_FALSE(advanceUntil(*clock_, [&] { return QFile::exists(draftFile); }, 500, 5000));

        auto note = noteWith(QStringLiteral("Stale"), {"kept"});
        auto vaultPane = paneFor(note);
        settleWrites(note->id());
        vaultPane->saveChain().intake(draftOf({"late"}), vaultPane->loadGeneration() + 1, note);
        auto sameFile = std::make_shared<NoteEntry>(note->noteId(), note->vaultDir(), NoteMeta(QStringLiteral("Stale"), false, NoteKind::note, 0, {}), QString());
        vaultPane->saveChain().intake(draftOf({"other entry"}), vaultPane->loadGeneration(), sameFile);
        EXPECT_TRUE(host.statuses.isEmpty());
        EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
        EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"kept"});
    }
}

// A large draft's map is parsed on a worker and taken later, in the order the drafts came:
// whatever reads what the intake keeps (a flush, the history, a switch) takes the maps still
// being parsed first, so the newest draft is the one written, also when the note changes.
TEST_F(PaneWritesTest, LargeDraftsParsedOnAWorkerAreTakenInOrderBeforeFlushesAndSwitches) {
    const QString pad(400, QLatin1Char('w'));
    const auto large = [&](const QString& word) {
        doc::DraftResult d = draftOf(lines(700, word + QLatin1Char(' ') + pad));
        EXPECT_GE(d.text.size(), PaneSaveChain::kWorkerParseChars);
        return d;
    };
    auto note = noteWith(QStringLiteral("Parsed late"), {"alpha"});
    auto pane = paneFor(note);
    settleWrites(note->id());
    const auto firstStored = [&] {
        const QStringList stored = textsOf(onDisk(note->id()));
        return stored.isEmpty() ? QString() : stored.front().section(QLatin1Char(' '), 0, 0);
    };

    // Two drafts in a row, then a small one: the flush writes the last.
    pane->saveChain().intake(large(QStringLiteral("first")), pane->loadGeneration(), note);
    pane->saveChain().intake(large(QStringLiteral("second")), pane->loadGeneration(), note);
    EXPECT_TRUE(pane->saveChain().intakePending());
    EXPECT_TRUE(host.saw(QStringLiteral("saving")));
    pane->saveChain().intake(draftOf({"third"}), pane->loadGeneration(), note);
    EXPECT_TRUE(pane->saveChain().intakePending());  // behind the large ones, never before them
    run(pane->flushSaveChainAsync());
    EXPECT_FALSE(pane->saveChain().intakePending());
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"third"});
    ASSERT_TRUE(pane->history().lastDraftMap());
    EXPECT_EQ(docLines(pane->history().lastDraftMap()->at("doc").as_object()), QStringList{"third"});

    // Taken when the worker is done, without a flush: the debounced write of the newest.
    settleWrites(note->id());
    pane->saveChain().intake(large(QStringLiteral("fourth")), pane->loadGeneration(), note);
    pane->saveChain().intake(large(QStringLiteral("fifth")), pane->loadGeneration(), note);
    ASSERT_TRUE(settle([&] { return !pane->saveChain().intakePending(); }));
    EXPECT_TRUE(notes().hasPendingPrimaryJson(note->id()));
    EXPECT_TRUE(writtenWithin(3000));
    ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(note->id()); }));
    EXPECT_EQ(firstStored(), "fifth");
    EXPECT_TRUE(pane->history().isDirty());

    // A switch right after a draft: the old note gets it, the new one nothing of it.
    settleWrites(note->id());
    auto other = noteWith(QStringLiteral("Next"), {"beta"});
    pane->saveChain().intake(large(QStringLiteral("sixth")), pane->loadGeneration(), note);
    run(pane->setNote(other));
    EXPECT_FALSE(pane->saveChain().intakePending());
    EXPECT_EQ(firstStored(), "sixth");
    EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
    drain(20);
    EXPECT_EQ(textsOf(onDisk(other->id())), QStringList{"beta"});
}

// A pane that outlives its vault (its deletion comes late) has nowhere to write: its document
// was written at the close, and a copy handed to no vault would be retried, and fail, forever.
// A pane names tags by its own vault's tags while that vault is open; once it has closed, ids
// stand for themselves, and the vault opened next, whose tag of the same id has another name,
// lends it none of its names.
TEST_F(PaneWritesTest, APanesTagNamesAreItsOwnVaultsAndNoOthers) {
    const QString id = QStringLiteral("t-1");
    run((*session_)->tags().createTag(QStringLiteral("Work"), id));
    const PaneVault left(session_->shared());
    EXPECT_EQ(left.tagNames().displayName(id), QStringLiteral("Work"));
    closeSession();
    EXPECT_EQ(left.tagNames().displayName(id), id);

    const QString second = tmp_.file(QStringLiteral("second"));
    copyTree(preparedVault(), second);
    TestVaultSession next(second, kVaultPassword, VaultSession::DerivedIndexStart::off);
    run(next->tags().createTag(QStringLiteral("Home"), id));
    EXPECT_EQ(left.tagNames().displayName(id), id);
    EXPECT_EQ(PaneVault(next.shared()).tagNames().displayName(id), QStringLiteral("Home"));
    EXPECT_EQ(PaneVault().tagNames().displayName(id), id);
}

TEST_F(PaneWritesTest, APaneLeftAfterItsVaultClosedWritesNothingAndReportsNoFailure) {
    auto note = noteWith(QStringLiteral("Outlived"), {"alpha"});
    const QString id = note->id();
    auto pane = paneFor(note);
    settleWrites(id);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    pane->richEditor()->flushAfterFrame();
    run(pane->flushSaveChainAsync());
    {
        // The flush's draft copy still waits in its debounce: the close cancels it, and the pane,
        // still open, hears of no failed save (the close wrote the document first).
        log::Capture lines;
        closeSession();
        EXPECT_FALSE(host.saw(QStringLiteral("error:"))) << host.statuses.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("Draft payload save failed")));
        EXPECT_TRUE(lines.contains(QStringLiteral("not kept, its vault closed or locked")));
    }
    host.statuses.clear();
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" more")));
    pane->richEditor()->flushAfterFrame();
    pane->controller().flushDraftNow();
    pane.reset();
    advanceUntil(*clock_, [] { return false; }, 500, 60'000);  // past every retry's pause
    // No note service outlives its session: the late copy has none to wait in.
    EXPECT_EQ(VaultSession::current(), nullptr);
    EXPECT_FALSE(host.saw(QStringLiteral("error:Save failed: ")));
    const SignalState& state = SignalService::instance().current();
    EXPECT_NE(state.type, SignalType::error) << state.message.value_or(QString()).toStdString();
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("alpha typed")});
}

// The pane asks only the session it was handed, and only while that session is the open one:
// a session closed while still held elsewhere (the window lets it go later) answers nothing,
// so the pane's late edits and flushes touch none of its stopped services.
TEST_F(PaneWritesTest, APaneWhoseSessionClosedButIsStillHeldWritesNothing) {
    auto note = noteWith(QStringLiteral("Held"), {"alpha"});
    const QString id = note->id();
    auto pane = paneFor(note);
    settleWrites(id);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    pane->richEditor()->flushAfterFrame();
    run(pane->flushSaveChainAsync());
    const std::shared_ptr<VaultSession> held = session_->shared();
    session_->close();
    const PaneVault vault{std::weak_ptr<VaultSession>(held)};
    EXPECT_EQ(vault.session(), nullptr);
    EXPECT_FALSE(vault.holds(*note));
    EXPECT_THROW(vault.notes(), StateError);
    host.statuses.clear();
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" more")));
    pane->richEditor()->flushAfterFrame();
    pane->controller().flushDraftNow();
    EXPECT_TRUE(run(pane->flushAndWait(5000)));
    run(pane->manualSave());
    pane.reset();
    advanceUntil(*clock_, [] { return false; }, 500, 60'000);  // past every retry's pause
    EXPECT_FALSE(host.saw(QStringLiteral("error:"))) << host.statuses.join(QLatin1Char('\n')).toStdString();
    closeSession();
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("alpha typed")});
}

// A pane's note is named by its id in its own vault. One of another vault whose id the open
// vault also has, and a listed note whose id the rule refuses (it is no vault note, and the
// list's entry holds no content of its own), write nothing: no document, no draft, no body.
TEST_F(PaneWritesTest, ANoteOfAnotherVaultOrWithARefusedIdWritesNothing) {
    auto here = noteWith(QStringLiteral("Here"), {"kept"});
    const QString id = here->id();
    settleWrites(id);
    struct Case {
        const char* name;
        std::shared_ptr<NoteEntry> entry;
    };
    const std::vector<Case> cases{
        {"another vault", std::make_shared<NoteEntry>(here->noteId(), tmp_.file("other-vault"), here->meta, here->text)},
        {"refused id", std::make_shared<NoteEntry>(QDir(vault_).filePath(QStringLiteral("notes/bad:id.md.enc")),
                                                   NoteMeta(QStringLiteral("Bad"), false, NoteKind::note, 0, {}),
                                                   QStringLiteral("listed"), std::nullopt, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bodyBefore = c.entry->text;
        auto pane = paneFor(c.entry);
        writes_ = 0;
        pane->saveChain().intake(draftOf({"typed elsewhere"}), pane->loadGeneration(), c.entry);
        EXPECT_TRUE(run(pane->flushAndWait(5000)));
        run(pane->manualSave());
        pane->saveChain().triggerSettingsSave();
        EXPECT_FALSE((*session_)->notes().isBusy(here->noteId()));
        pane.reset();
        advanceUntil(*clock_, [] { return false; }, 100, 3000);
        drain(20);
        EXPECT_EQ(writes_.load(), 0);
        EXPECT_FALSE(QFile::exists(NoteDrafts::draftFileForNote(*c.entry)));
        EXPECT_EQ(c.entry->text, bodyBefore);
        notes().clearAllPrimaryJsonCache();
        EXPECT_EQ(textsOf(onDisk(id)), QStringList{QStringLiteral("kept")});
    }
}

// A write that fails is reported as "Save failed" and never as saved; the note keeps its old
// document, and the next flush writes the newest draft.
TEST_F(PaneWritesTest, AFailedWriteIsReportedAndTheRetryWritesTheNewestDocument) {
    auto note = noteWith(QStringLiteral("Failing"), {"alpha"});
    auto pane = paneFor(note);
    settleWrites(note->id());
    failNote_.set(note->id());
    pane->saveChain().intake(draftOf({"first"}), pane->loadGeneration(), note);
    EXPECT_ANY_THROW(run(pane->flushSaveChainAsync()));
    // The draft store finishes on the test's clock; it must not announce a save either.
    advanceUntil(*clock_, [] { return false; }, 200, 3000);
    EXPECT_TRUE(host.saw(QStringLiteral("error:Save failed: ")));
    EXPECT_FALSE(host.saw(QStringLiteral("saved")));
    EXPECT_FALSE(pane->lastSaveError().isEmpty());
    EXPECT_TRUE(pane->saveChain().lastWriteFailed());
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"alpha"});

    host.statuses.clear();
    pane->saveChain().intake(draftOf({"second"}), pane->loadGeneration(), note);
    failNote_.set(QString());
    run(pane->flushSaveChainAsync());
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"second"});
    EXPECT_TRUE(pane->lastSaveError().isEmpty());
    EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
    // A retry of the failed older write that ends after the newer one must not come back.
    advanceUntil(*clock_, [] { return false; }, 500, 30000);
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"second"});
}

// Ctrl+S, whose write fails, sends no "saved"; once the disk is back Ctrl+S writes and says so.
TEST_F(PaneWritesTest, ManualSaveSaysSavedOnlyAfterTheWrite) {
    auto note = noteWith(QStringLiteral("Manual"), {"alpha"});
    auto pane = paneFor(note);
    settleWrites(note->id());
    failNote_.set(note->id());
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" beta")));
    run(pane->manualSave());
    EXPECT_TRUE(host.saw(QStringLiteral("error:Save failed: ")));
    EXPECT_FALSE(host.saw(QStringLiteral("saved")));
    failNote_.set(QString());
    host.statuses.clear();
    run(pane->manualSave());
    EXPECT_TRUE(host.saw(QStringLiteral("saved")));
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"alpha beta"});
}

namespace {
QStringList triggersOf(const QString& vault, const QString& id) {
    QStringList out;
    for (const SnapshotMeta& s : run(VaultSession::require().history().getHistory(vault, id)).snapshots) out << s.trigger;
    return out;
}
}  // namespace

// Ctrl+S ends with a "manual" snapshot; closing a pane with edits since takes an "exit" one;
// closing a pane nobody typed in takes none.
TEST_F(PaneWritesTest, HistorySnapshotsOnSaveAndOnClose) {
    auto note = noteWith(QStringLiteral("History"), {"alpha"});
    auto pane = paneFor(note);
    settleWrites(note->id());
    // The note's writes take checkpoints of their own ("periodic"); the pane's are counted apart.
    auto count = [&](const QString& trigger) { return int(triggersOf(vault_, note->id()).count(trigger)); };
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" one")));
    run(pane->manualSave());
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return count(QStringLiteral("manual")) == 1; }, 100, 5000));
    EXPECT_EQ(triggersOf(vault_, note->id()).front(), "manual");
    EXPECT_FALSE(pane->history().isDirty());

    clock_->advance(60'000);  // past the spacing of snapshots
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" two")));
    pane->richEditor()->flushAfterFrame();
    pane->controller().flushDraftNow();
    EXPECT_TRUE(pane->history().isDirty());
    pane.reset();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return count(QStringLiteral("exit")) == 1; }, 100, 5000));
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().hasPendingPrimaryJson(note->id()); }, 100, 5000));
    ASSERT_TRUE(settle([&] { return !notes().isNoteBusy(note->id()); }));  // the write on its worker
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"alpha one two"});

    clock_->advance(60'000);
    auto clean = paneFor(note);
    clean.reset();
    advanceUntil(*clock_, [] { return false; }, 200, 2000);
    EXPECT_EQ(count(QStringLiteral("exit")), 1);
}

// Ctrl+S on a note shown as Markdown (no rich draft, the stored document read only) keeps the
// stored document as a "manual" snapshot; a second Ctrl+S stores nothing new and is counted on it.
TEST_F(PaneWritesTest, CtrlSInSourceModeKeepsTheStoredDocumentInTheHistory) {
    auto note = noteWith(QStringLiteral("Source"), {"alpha", "beta"});
    AppSettings markdown;
    markdown.previewMode = QStringLiteral("markdown");
    auto pane = paneFor(note, markdown);
    ASSERT_FALSE(pane->isWysiwyg());
    ASSERT_EQ(pane->history().lastDraftMap(), nullptr);
    auto manual = [&] {
        std::vector<SnapshotMeta> out;
        for (const SnapshotMeta& s : run((*session_)->history().getHistory(vault_, note->id())).snapshots)
            if (s.trigger == QLatin1String("manual")) out.push_back(s);
        return out;
    };
    pane->activateWindow();
    pane->sourceEdit()->setFocus();
    QTest::keyClick(pane->sourceEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return manual().size() == 1; }, 100, 5000));
    const json::Object content = run((*session_)->history().loadSnapshot(manual()[0].filename, note->id(), vault_));
    EXPECT_EQ(textsOf(content), (QStringList{"alpha", "beta"}));

    clock_->advance(60'000);
    QTest::keyClick(pane->sourceEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !manual().empty() && manual()[0].manualSaveCount == 2; }, 100, 5000));
    EXPECT_EQ(manual().size(), 1u);
}

// A draft store still waiting when the pane and then the vault close is cancelled. The stored
// draft is only a recovery copy: the pane's document was written as it closed, so the text is on
// disk and the window hears of no failed save.
TEST_F(PaneWritesTest, ADraftStoreCancelledAtCloseLosesNothingAndIsNoSaveFailure) {
    auto note = noteWith(QStringLiteral("Closing"), {"alpha"});
    const QString id = note->id();
    auto pane = paneFor(note);
    settleWrites(id);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" late")));
    pane->richEditor()->flushAfterFrame();
    ASSERT_TRUE(pane->controller().flushDraftNow());
    pane.reset();
    log::Capture lines;
    closeSession();
    drain(50);
    // A cancel on purpose is told at debug level, not as a failure.
    EXPECT_FALSE(lines.contains(QStringLiteral("Draft payload save failed")));
    EXPECT_TRUE(lines.contains(QStringLiteral("not kept, its vault closed or locked")));
    const SignalState& state = SignalService::instance().current();
    EXPECT_NE(state.type, SignalType::error) << state.message.value_or(QString()).toStdString();
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    const std::optional<json::Object> doc = run(reopened->notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{QStringLiteral("alpha late")});
}

// What was typed last and not yet handed on reaches the note it was typed into when the pane
// closes or goes to another note: the editor's last draft is taken, and a large one, whose map
// is still being parsed on a worker then, is waited for rather than dropped.
TEST_F(PaneWritesTest, WhatWasTypedLastReachesItsNoteWhenThePaneClosesOrSwitches) {
    const QString pad(400, QLatin1Char('w'));
    const struct {
        const char* name;
        int lines;  // a large note's draft is parsed on a worker
        bool close;
    } cases[] = {
        {"closing a small note", 1, true},
        {"closing a large note", 700, true},
        {"switching from a small note", 1, false},
        {"switching from a large note", 700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = noteWith(QStringLiteral("Typed"), lines(c.lines, pad));
        const QString id = note->id();
        auto pane = paneFor(note);
        settleWrites(id);
        clock_->advance(NoteService::kMinGapMs);
        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" last")));
        pane->richEditor()->flushAfterFrame();
        auto other = noteWith(QStringLiteral("Other"), {"beta"});
        if (c.close)
            pane.reset();
        else
            run(pane->setNote(other));
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(id); }, 100, 10000));
        const QStringList stored = textsOf(onDisk(id));
        ASSERT_EQ(stored.size(), c.lines);
        EXPECT_TRUE(stored.back().endsWith(QStringLiteral(" last"))) << stored.back().right(20).toStdString();
        if (pane) {
            EXPECT_EQ(textsOf(onDisk(other->id())), QStringList{"beta"});
            pane.reset();
            ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(other->id()); }, 100, 10000));
        }
    }
}

// Ctrl+S while the timed write of the note is still on its way waits for that write and says
// "saved" only once the text is on disk; when that write fails there, Ctrl+S writes the text
// itself rather than calling a failed write saved.
TEST_F(PaneWritesTest, CtrlSWaitsForTheNotesWriteInFlightAndSaysSavedOnlyOnceTheTextIsOnDisk) {
    for (const bool heldWriteFails : {false, true}) {
        SCOPED_TRACE(heldWriteFails ? "the held write fails" : "the held write lands");
        auto note = noteWith(QStringLiteral("Held"), {"alpha"});
        const QString id = note->id();
        auto pane = paneFor(note);
        settleWrites(id);
        HeldWrite held;
        clock_->advance(NoteService::kMinGapMs);
        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" beta")));
        pane->richEditor()->flushAfterFrame();
        pane->controller().flushDraftNow();
        ASSERT_TRUE(notes().hasPendingPrimaryJson(id));
        held.arm(QStringLiteral("notes/%1.json.enc").arg(id));
        clock_->advance(NoteService::kDebounceMs);  // the timed write starts and is held
        ASSERT_TRUE(held.waitHeld());
        ASSERT_FALSE(notes().hasPendingPrimaryJson(id));

        bool done = false;
        auto save = [&]() -> QCoro::Task<void> {
            co_await pane->manualSave();
            done = true;
        };
        auto task = save();
        drain(50);
        EXPECT_FALSE(done);  // its "saved" comes at its end
        held.release(heldWriteFails);
        ASSERT_TRUE(settle([&] { return done && !notes().isNoteBusy(id); }));
        EXPECT_TRUE(host.saw(QStringLiteral("saved")));
        EXPECT_FALSE(pane->saveChain().lastWriteFailed());
        notes().clearAllPrimaryJsonCache();
        EXPECT_EQ(textsOf(onDisk(id)), QStringList{"alpha beta"});
        pane.reset();
        drain(20);
    }
}

// A flush skips only when the note's last write holds exactly what the pane has (or the pane
// holds nothing of its own): a save of another document of the note that landed after the
// pane's (a pane of the note gone earlier) and a fresh read cache make no difference.
TEST_F(PaneWritesTest, AFlushSkipsOnlyWhenTheNotesLastWriteIsThePanesDocument) {
    const struct {
        const char* name;
        bool typed;         // the pane holds an edit of its own
        bool olderWritten;  // then the note's document as it was is written over it
        QStringList stored;
        int writes;
    } cases[] = {
        {"an edit written over by an older document", true, true, {"alpha beta"}, 1},
        {"an edit already written", true, false, {"alpha beta"}, 0},
        {"no edit, the note written by another since", false, true, {"alpha"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = noteWith(QStringLiteral("Skipped"), {"alpha"});
        const QString id = note->id();
        auto pane = paneFor(note);
        settleWrites(id);
        clock_->advance(NoteService::kMinGapMs);
        if (c.typed) {
            ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" beta")));
            pane->richEditor()->flushAfterFrame();
            run(pane->flushSaveChainAsync());
            ASSERT_EQ(textsOf(onDisk(id)), QStringList{"alpha beta"});
        }
        if (c.olderWritten) {
            notes().savePrimaryJsonDebounced(docMap({"alpha"}), note, id);
            run(notes().flushPrimaryJson(id));
            ASSERT_EQ(textsOf(onDisk(id)), QStringList{"alpha"});
        }
        ASSERT_TRUE(notes().cachedPrimaryJson(id).has_value());
        ASSERT_FALSE(notes().isNoteBusy(id));
        drain(20);
        writes_ = 0;
        run(pane->flushSaveChainAsync());
        drain(20);
        EXPECT_EQ(textsOf(onDisk(id)), c.stored);
        EXPECT_EQ(writes_.load(), c.writes);
        pane.reset();
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(id); }, 100, 10000));
        EXPECT_EQ(textsOf(onDisk(id)), c.stored);
    }
}

// A flush while a write of the note is still on its way ends only once the pane's text is on
// disk: when that write of it fails there, or when what was on its way was an older document of
// the note, the flush writes the pane's text after it rather than end before.
TEST_F(PaneWritesTest, AFlushWaitsForTheWriteOnItsWayAndEndsWithThePanesText) {
    for (const bool olderOnItsWay : {false, true}) {
        SCOPED_TRACE(olderOnItsWay ? "an older document on its way" : "the pane's text on its way, failing");
        auto note = noteWith(QStringLiteral("On its way"), {"alpha"});
        const QString id = note->id();
        auto pane = paneFor(note);
        settleWrites(id);
        clock_->advance(NoteService::kMinGapMs);
        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" beta")));
        pane->richEditor()->flushAfterFrame();
        HeldWrite held;
        std::optional<QCoro::Task<void>> older;
        if (olderOnItsWay) {
            run(pane->flushSaveChainAsync());
            held.arm(QStringLiteral("notes/%1.json.enc").arg(id));
            notes().savePrimaryJsonDebounced(docMap({"alpha"}), note, id);
            older.emplace(notes().flushPrimaryJson(id));
        } else {
            pane->controller().flushDraftNow();
            held.arm(QStringLiteral("notes/%1.json.enc").arg(id));
            clock_->advance(NoteService::kDebounceMs);  // the timed write starts and is held
        }
        ASSERT_TRUE(held.waitHeld());
        ASSERT_FALSE(notes().hasPendingPrimaryJson(id));

        bool done = false;
        auto flush = [&]() -> QCoro::Task<void> {
            co_await pane->flushSaveChainAsync();
            done = true;
        };
        auto task = flush();
        drain(50);
        EXPECT_FALSE(done);
        held.release(!olderOnItsWay);
        ASSERT_TRUE(settle([&] { return done && !notes().isNoteBusy(id); }));
        EXPECT_FALSE(pane->saveChain().lastWriteFailed());
        EXPECT_EQ(textsOf(onDisk(id)), QStringList{"alpha beta"});
        pane.reset();
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(id); }, 100, 10000));
    }
}

// A pane its owner dropped while it was still loading (a tab switched past) is deleted later:
// by then a newer pane of the note has written what was typed into it, and the dropped pane
// writes nothing over that, neither the document it loaded nor a draft of it.
TEST_F(PaneWritesTest, APaneDroppedWhileLoadingWritesNothingOverANewerPanesText) {
    auto note = noteWith(QStringLiteral("Dropped"), {"alpha"});
    const QString id = note->id();
    EditorPane::Inputs in;
    in.session = paneSession();
    in.host = &host;
    in.settings = [] { return AppSettings{}; };
    auto dropped = std::make_unique<EditorPane>(note, in);
    dropped->resize(800, 600);
    dropped->show();
    auto loading = dropped->load();
    dropped->retire();

    auto pane = paneFor(note);
    settleWrites(id);
    clock_->advance(NoteService::kMinGapMs);
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" new")));
    pane->richEditor()->flushAfterFrame();
    run(pane->flushSaveChainAsync());
    ASSERT_EQ(textsOf(onDisk(id)), QStringList{"alpha new"});

    dropped.reset();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(id); }, 100, 10000));
    drain(20);
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"alpha new"});
}
