#include "services/session/vault_session.h"

#include "core/cache/image_lru_cache.h"
#include "core/derived/derived_service.h"
#include "core/migration/migration_service.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_service_v2.h"
#include "held_write.h"
#include "note_service_fixture.h"
#include "services/notes/ink_stroke_store.h"
#include "services/notes/note_drafts.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_migration.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_derived_index.h"
#include "utils/worker.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QTimer>

namespace skerrow::test {
namespace {

class VaultSessionTest : public NoteServiceTest {
protected:
    QString writeNote(const QString& title, const QStringList& texts) {
        auto e = newNote(title);
        notes().savePrimaryJsonDebounced(docMap(texts), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        return e->id();
    }
    QStringList searched(VaultSession& session, const QString& query) {
        QStringList ids;
        for (const SearchResult& r : session.notes().search({query})) ids << r.noteId;
        return ids;
    }
    static QStringList historyFiles(const QString& vault, const QString& noteId) {
        QStringList names;
        QDirIterator it(vault + QStringLiteral("/history/") + noteId, {QStringLiteral("*.hist.enc")}, QDir::Files);
        while (it.hasNext()) names << QFileInfo(it.next()).fileName();
        return names;
    }
    static std::optional<DerivedIndex> storedIndex(const QString& vault) {
        TestVaultSession reader(vault, kVaultPassword, VaultSession::DerivedIndexStart::off);
        const std::optional<QByteArray> blob = reader->store().readVaultBlob(DerivedService::kBlobKey);
        if (!blob) return std::nullopt;
        return DerivedIndex::fromJson(json::parseUtf8(*blob).as_object());
    }
    static QList<InkStroke> oneStroke() {
        return {InkStroke{1, 0, InkTool::pen, 0xFF111111u, 2.5, InkPointList{{1, 2}, {3, 4}}, false}};
    }
};

TEST_F(VaultSessionTest, StartsInOrderAndStopsInReverseAfterDrainingWithTheStoreLast) {
    const QStringList expected{
        "start:store",     "start:images",   "start:files",      "start:notes",     "start:open-notes",
        "start:tags",      "start:derived",  "start:embeddings", "start:knowledge", "start:history",
        "start:ink",       "drain:notes",    "drain:tags",       "drain:ink",       "drain:topics",
        "drain:history",   "drain:derived",  "drain:embeddings", "drain:store",     "stop:ink",
        "stop:history",    "stop:knowledge", "stop:embeddings",  "stop:derived",    "stop:tags",
        "stop:open-notes", "stop:notes",     "stop:files",       "stop:images",     "stop:store"};
    ASSERT_EQ(VaultSession::current(), &**session_);
    EXPECT_EQ(session_->close().unfinished, QStringList());
    EXPECT_EQ(session_->steps(), expected);
    EXPECT_EQ(VaultSession::current(), nullptr);
    EXPECT_FALSE((*session_)->holdsStore(repo_));  // its file service let the store go
    try {
        VaultSession::require();
        ADD_FAILURE() << "a session is still open";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), ErrorCode::locked);
    }
}

TEST_F(VaultSessionTest, ASecondSessionWaitsForTheFirstToClose) {
    const QString other = tmp_.file(QStringLiteral("other"));
    copyTree(preparedVault(), other);
    EXPECT_THROW(TestVaultSession(other, kVaultPassword), StateError);
    EXPECT_EQ(VaultSession::current(), &**session_);  // the open one stays open and current
    // A wrong password leaves nothing current either.
    closeSession();
    EXPECT_THROW(TestVaultSession(other, QStringLiteral("wrong")), AppError);
    EXPECT_EQ(VaultSession::current(), nullptr);
}

TEST_F(VaultSessionTest, SwitchingUnlocksTheNewVaultBeforeTheOpenOneCloses) {
    const QString other = tmp_.file(QStringLiteral("other"));
    copyTree(preparedVault(), other);
    auto e = newNote(QStringLiteral("Kept"));
    notes().savePrimaryJsonDebounced(docMap({"still pending"}), e, e->id());
    auto switchTo = [&](const QString& password) {
        VaultSession::Options options;
        options.vaultPath = other;
        options.passwordPrompt = promptFrom(passwordScript(password));
        options.replaceCurrent = true;
        return run(VaultSession::open(std::move(options)));
    };
    // A refused password: the open vault stays open, current and untouched.
    EXPECT_THROW(switchTo(QStringLiteral("wrong")), AppError);
    EXPECT_EQ(VaultSession::current(), &**session_);
    EXPECT_TRUE(notes().hasPendingPrimaryJson(e->id()));
    EXPECT_FALSE(session_->steps().contains("drain:notes"));

    // The right one: the open vault closes (its pending save written) and the new one is current.
    std::shared_ptr<VaultSession> next = switchTo(kVaultPassword);
    EXPECT_EQ(VaultSession::current(), next.get());
    EXPECT_TRUE(session_->steps().contains("stop:store"));
    EXPECT_FALSE(repo_->isUnlocked());  // the closed vault's keys are gone
    run(next->close());
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_EQ(textsOf(*run(reopened->store().readPrimaryJson(e->id()))), QStringList{"still pending"});
}

TEST_F(VaultSessionTest, ClosingWritesEveryKindOfPendingWorkBeforeTheKeysGo) {
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    auto e = newNote(QStringLiteral("Pending"));
    const QString id = e->id();
    // A note save waiting for its debounce, a drawing waiting for its own, nothing flushed.
    notes().savePrimaryJsonDebounced(docMap({"last words"}), e, id);
    const QString drawing = (*session_)->ink().schedule(id, std::nullopt, oneStroke());
    ASSERT_TRUE(notes().hasPendingPrimaryJson(id));
    ASSERT_EQ((*session_)->ink().pendingCount(), 1);
    EXPECT_TRUE(historyFiles(vault_, id).isEmpty());
    // A tag save nobody waits for: it resumes into the tag service, which must still be there.
    (*session_)->tags().recordTagUsage(QStringLiteral("pending-tag"));

    const QStringList before = session_->steps();
    EXPECT_TRUE(session_->close().complete());
    EXPECT_FALSE(repo_->isUnlocked());  // after the drains, the keys went with the store
    repo_.reset();
    const QStringList steps = session_->steps().mid(before.size());
    // Every drain ran before any service stopped, and the store went last.
    EXPECT_EQ(steps.mid(0, 8), (QStringList{"drain:notes", "drain:tags", "drain:ink", "drain:topics", "drain:history",
                                            "drain:derived", "drain:embeddings", "drain:store"}));
    EXPECT_EQ(steps.last(), "stop:store");
    EXPECT_TRUE(readFile(vault_ + QStringLiteral("/tag_usage.json")).contains("pending-tag"));

    // What was pending is in the vault: the note, the drawing, the note's checkpoint, its index entry.
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_EQ(textsOf(*run(reopened->store().readPrimaryJson(id))), QStringList{"last words"});
    EXPECT_FALSE(run(reopened->store().readAttachment(id, drawing)).isEmpty());
    EXPECT_EQ(historyFiles(vault_, id).size(), 1);
    reopened.close();
    const std::optional<DerivedIndex> index = storedIndex(vault_);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->search.contains(id));
    EXPECT_TRUE(index->search.find(id)->plainText().contains(QStringLiteral("last words")));
}

// A trash move nobody waits for (a list's swipe, a menu entry) resumes into the note service
// after its first write: the close waits for it, so it ends inside the vault and not in a freed
// service.
TEST_F(VaultSessionTest, ClosingWaitsForATrashMoveStillRunning) {
    auto e = newNote(QStringLiteral("Going"));
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"edited just before"}), e, id);
    // Suspends on the pending save's write; the close starts while it waits.
    auto trashing = notes().moveToTrash(id);
    Q_UNUSED(trashing);
    EXPECT_TRUE(session_->close().complete());
    repo_.reset();

    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    QStringList listed;
    for (const IndexRecord& r : run(reopened->store().list())) listed << r.id;
    EXPECT_FALSE(listed.contains(id)) << "the note is in the trash";
    const std::optional<IndexRecord> record = reopened->store().findRecord(id);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->trashed);
    EXPECT_EQ(textsOf(*run(reopened->store().readPrimaryJson(id))), QStringList{"edited just before"});
}

TEST_F(VaultSessionTest, ClosingStopsARebuildInFlightWhichTheNextOpeningRunsAgain) {
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    const QStringList ids{writeNote(QStringLiteral("One"), {"first words"}),
                          writeNote(QStringLiteral("Two"), {"second words"}),
                          writeNote(QStringLiteral("Three"), {"third words"})};
    DerivedService& derived = (*session_)->derived();
    run(derived.flushPending());
    const std::optional<QByteArray> blob = repo_->readVaultBlob(DerivedService::kBlobKey);
    ASSERT_TRUE(blob);
    ASSERT_EQ(DerivedIndex::fromJson(json::parseUtf8(*blob).as_object()).search.size(), 3);

    // The store's own loader, held at each note until the close has stopped the rebuild.
    auto released = std::make_shared<bool>(false);
    auto loads = std::make_shared<int>(0);
    DerivedService::Callbacks callbacks = VaultDerivedIndex::callbacksFor(**session_, repo_);
    DerivedService::NoteLoader storeLoader = callbacks.noteLoader;
    callbacks.noteLoader = [storeLoader, released, loads](QString id) -> QCoro::Task<std::optional<json::Object>> {
        ++*loads;
        while (!*released) co_await yieldToEventLoop();
        co_return co_await storeLoader(id);
    };
    run(derived.init(callbacks));
    auto rebuild = derived.rebuildAll();
    ASSERT_TRUE(derived.isRebuilding());
    QTimer release;
    // The service goes with the closed session: its event object tells when.
    const QPointer<DerivedIndexEvents> serviceAlive = &derived.updates();
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (serviceAlive && derived.isRebuilding()) return;
        *released = true;
        release.stop();
    });
    release.start(1);

    EXPECT_TRUE(session_->close().complete());
    run(std::move(rebuild));
    EXPECT_LE(*loads, 1);  // no note was read after the stop
    // Neither the rebuilt index nor a part of it was written: the stored one asks for a rebuild.
    std::optional<DerivedIndex> stored = storedIndex(vault_);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->search.isEmpty());

    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::awaited);
    EXPECT_EQ(reopened->derived().index().search.size(), 3);
    EXPECT_EQ(searched(*reopened, QStringLiteral("second")), QStringList{ids[1]});
    reopened.close();
    stored = storedIndex(vault_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->search.size(), 3);
}

TEST_F(VaultSessionTest, TheQuitPathClosesTheSameWayInANestedLoop) {
    auto e = newNote(QStringLiteral("Quit"));
    notes().savePrimaryJsonDebounced(docMap({"saved on quit"}), e, e->id());
    EXPECT_TRUE((*session_)->closeBeforeQuit());
    EXPECT_EQ(VaultSession::current(), nullptr);
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_EQ(textsOf(*run(reopened->store().readPrimaryJson(e->id()))), QStringList{"saved on quit"});
    EXPECT_EQ(historyFiles(vault_, e->id()).size(), 1);
}

TEST_F(VaultSessionTest, TwoSessionsOneAfterAnotherShareNothing) {
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    auto locked = newNote(QStringLiteral("Alpha"));
    const QString secret = locked->id();
    run(repo_->setNotePassword(secret, QStringLiteral("np"), std::nullopt));
    notes().savePrimaryJsonDebounced(docMap({"alpha secret words"}), locked, secret);
    run(notes().flushPrimaryJson(secret));
    (*session_)->files().cacheNpPassword(secret, QStringLiteral("np"));
    (*session_)->images().put(ImageLruCache::cacheKey(secret, QStringLiteral("img")), "bytes");
    const QString plain = writeNote(QStringLiteral("Plain"), {"alpha plain words"});
    run((*session_)->derived().flushPending());
    ASSERT_EQ(searched(**session_, QStringLiteral("alpha")), QStringList{plain});
    ASSERT_TRUE(notes().cachedPrimaryJson(plain));
    closeSession();

    const QString second = tmp_.file(QStringLiteral("second"));
    copyTree(preparedVault(), second);
    TestVaultSession next(second, kVaultPassword);
    EXPECT_TRUE(searched(*next, QStringLiteral("alpha")).isEmpty());
    EXPECT_EQ(next->derived().index().search.size(), 0);
    EXPECT_FALSE(next->files().getCachedNpPassword(secret));
    EXPECT_EQ(next->images().size(), 0);
    EXPECT_FALSE(next->noteService().cachedPrimaryJson(plain));
    EXPECT_EQ(&VaultSession::require().noteService(), &next->noteService());
    EXPECT_EQ(&VaultSession::require().store(), &next->store());
    EXPECT_EQ(next->revision(), 0u);
}

// The reminders, reminder history, tag domains and migration state are the session's own: a
// window still holding a closed vault's session reaches that vault's (unbound at its close),
// never the next vault's, and a late write through it is refused and lands in neither vault.
TEST_F(VaultSessionTest, RemindersAndTagDomainsBelongToTheirSessionAlone) {
    std::shared_ptr<VaultSession> first = session_->shared();
    run(first->reminders().init(vault_, repo_));
    run(first->reminderHistory().init(vault_, repo_));
    StandaloneReminder dentist;
    dentist.id = QStringLiteral("dentist");
    dentist.title = QStringLiteral("Dentist");
    dentist.startAtMs = 5;
    run(first->reminders().create(dentist));
    run(first->reminderHistory().record(QStringLiteral("created"), QStringLiteral("n1"), 5, QStringLiteral("Dentist")));
    run(first->tags().domains().setDomains(
        {TagDomain{.id = QStringLiteral("work"), .tagIds = {QStringLiteral("job")}}}));
    const std::shared_ptr<TagDomainService> firstDomains = first->tags().domainsShared();
    const QString second = tmp_.file(QStringLiteral("second"));
    copyTree(preparedVault(), second);
    closeSession();
    EXPECT_FALSE(first->reminders().isReady());
    EXPECT_FALSE(first->reminderHistory().bound());

    TestVaultSession next(second, kVaultPassword, VaultSession::DerivedIndexStart::off);
    run(next->reminders().init(second, next->storeShared()));
    run(next->reminderHistory().init(second, next->storeShared()));
    EXPECT_EQ(next->reminders().count(), 0);
    EXPECT_TRUE(next->reminderHistory().getRecent(10).isEmpty());
    EXPECT_FALSE(next->tags().domains().hasDomains());
    EXPECT_NE(&next->tags().domains(), firstDomains.get());
    EXPECT_EQ(firstDomains->domains().size(), 1);
    // The closed vault's migration status reads no other vault, and its runs hold up none.
    EXPECT_THROW(run(first->migration().getStatus()), StateError);
    EXPECT_EQ(run(next->migration().getStatus()).total, run(next->store().list()).size());
    EXPECT_NE(&next->noteMigration(), &first->noteMigration());

    StandaloneReminder late = dentist;
    late.id = QStringLiteral("late");
    EXPECT_THROW(run(first->reminders().create(late)), StateError);
    run(first->reminderHistory().record(QStringLiteral("created"), QStringLiteral("n1"), 6, QStringLiteral("Late")));
    EXPECT_FALSE(next->reminders().get(QStringLiteral("late")));
    EXPECT_TRUE(next->reminderHistory().getRecent(10).isEmpty());
    EXPECT_EQ(QDir(second + QStringLiteral("/reminders")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(vault_ + QStringLiteral("/reminders")).entryList(QDir::Files),
              QStringList{QStringLiteral("dentist.json.enc")});
}

// A note's index record lists its tags by the names of its own vault: a note service over
// another vault whose tag of the same id has another name, while this session is the open one,
// names that vault's tag, and neither vault's names answer for the other's.
TEST_F(VaultSessionTest, EachVaultNamesItsNotesTagsByItsOwnTags) {
    const QString id = QStringLiteral("t-1");
    std::shared_ptr<VaultSession> first = session_->shared();
    run(first->tags().createTag(QStringLiteral("Work"), id));
    const QString second = tmp_.file(QStringLiteral("second"));
    copyTree(preparedVault(), second);
    auto repo2 = openVault(second);
    TempDir tagFolder;
    TagServiceV2 tags2;
    run(tags2.loadForVault(tagFolder.path()));
    run(tags2.createTag(QStringLiteral("Home"), id));
    run(tags2.createTag(QStringLiteral("Garden"), QStringLiteral("t-2")));
    NoteService secondNotes(NoteService::Parts{repo2, nullptr, &tags2});

    auto writeTagged = [](EncryptedRepo& repo, NoteService& service, const QString& vault, const QStringList& tagIds) {
        const IndexRecord r = run(repo.create("note", {}, QStringLiteral("Tagged")));
        NoteTags tags;
        for (const QString& tagId : tagIds) tags.addUserTag(tagId);
        NoteMetaOptions options;
        options.tagsV2 = tags;
        auto e = std::make_shared<NoteEntry>(QDir(vault).filePath("notes/" + r.id + ".md.enc"),
                                             NoteMeta(QStringLiteral("Tagged"), false, NoteKind::note, r.created, {}, options),
                                             QString());
        service.savePrimaryJsonDebounced(docMap({"tagged"}), e, r.id);
        run(service.flushPrimaryJson(r.id));
        return repo.findRecord(r.id)->tags;
    };
    EXPECT_EQ(writeTagged(*repo_, notes(), vault_, {id}), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(writeTagged(*repo2, secondNotes, second, {id, QStringLiteral("t-2")}),
              (QStringList{QStringLiteral("Home"), QStringLiteral("Garden")}));
    EXPECT_EQ(first->tagNames().displayName(id), QStringLiteral("Work"));
    EXPECT_EQ(first->tagNames().displayName(QStringLiteral("t-2")), QStringLiteral("t-2"));

    // Closed, the session's tag service is gone from its names: ids stand for themselves.
    closeSession();
    EXPECT_EQ(first->tagNames().displayName(id), id);
}

// A note's legacy text, its fingerprint and its draft's base name its tags by its own vault's
// tags: a tag of the same id named otherwise in another vault gives another text, and a draft
// made through the other vault's note service is not taken for this one's.
TEST_F(VaultSessionTest, EachVaultNamesTheTagsOfItsNotesTextAndDraftBase) {
    const QString id = QStringLiteral("t-1");
    run((*session_)->tags().createTag(QStringLiteral("Work"), id));
    const QString second = tmp_.file(QStringLiteral("second"));
    copyTree(preparedVault(), second);
    auto repo2 = openVault(second);
    TempDir tagFolder;
    TagServiceV2 tags2;
    run(tags2.loadForVault(tagFolder.path()));
    run(tags2.createTag(QStringLiteral("Home"), id));
    NoteService secondNotes(NoteService::Parts{repo2, nullptr, &tags2});

    const IndexRecord r = run(repo2->create("note", {}, QStringLiteral("Tagged")));
    NoteTags tags;
    tags.addUserTag(id);
    NoteMetaOptions options;
    options.tagsV2 = tags;
    auto e = std::make_shared<NoteEntry>(QDir(second).filePath("notes/" + r.id + ".md.enc"),
                                         NoteMeta(QStringLiteral("Tagged"), false, NoteKind::note, r.created, {}, options),
                                         QStringLiteral("body"));
    EXPECT_TRUE(secondNotes.serialize(e->meta, e->text).contains(QStringLiteral("\ntags: [\"Home\"]\n")));
    EXPECT_TRUE(notes().serialize(e->meta, e->text).contains(QStringLiteral("\ntags: [\"Work\"]\n")));
    EXPECT_NE(secondNotes.computeFingerprint(*e), notes().computeFingerprint(*e));

    // The draft's base is named on the way to its worker, by the service that saves it.
    bool saved = false;
    auto saving = [&]() -> QCoro::Task<void> {
        co_await secondNotes.saveDraftPayloadJson(e, QStringLiteral(R"({"doc":{"type":"doc"}})"), false);
        saved = true;
    };
    auto task = saving();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return saved; }, 100));
    const std::optional<QString> draft = run(secondNotes.tryReadDraftPayloadJson(e, false));
    ASSERT_TRUE(draft);
    EXPECT_EQ(json::getString(json::parseObject(*draft), "base_markdown_hash"), secondNotes.computeBaseMarkdownHash(*e));
    EXPECT_TRUE(secondNotes.isDraftMatchingBase(*draft, *e));
    EXPECT_FALSE(notes().isDraftMatchingBase(*draft, *e));
    run(tags2.renameTag(id, QStringLiteral("House")));
    EXPECT_FALSE(secondNotes.isDraftMatchingBase(*draft, *e));
    secondNotes.deleteDraft(*e);
}

TEST_F(VaultSessionTest, OneNoteChangedEventPerCommittedWriteWithAGrowingRevision) {
    std::vector<NoteChange> heard;
    (*session_)->subscribeNoteChanged([&](const NoteChange& c) { heard.push_back(c); });
    auto e = newNote(QStringLiteral("Events"));
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"one"}), e, id);
    run(notes().flushPrimaryJson(id));
    notes().savePrimaryJsonDebounced(docMap({"one"}), e, id);  // unchanged: no write, no event
    run(notes().flushPrimaryJson(id));
    clock_->advance(NoteService::kMinGapMs);
    notes().savePrimaryJsonDebounced(docMap({"two"}), e, id);
    run(notes().flushPrimaryJson(id));
    run((*session_)->notes().append({id, QStringLiteral("three"), {}}));
    run(notes().moveToTrash(id));

    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].kind, NoteChangeKind::written);
    EXPECT_EQ(heard[0].noteId, id);
    ASSERT_TRUE(heard[0].document);
    EXPECT_EQ(textsOf(*heard[0].document), QStringList{"one"});
    EXPECT_EQ(textsOf(*heard[1].document), QStringList{"two"});
    EXPECT_EQ(heard[2].kind, NoteChangeKind::written);
    EXPECT_EQ(textsOf(*heard[2].document), (QStringList{"two", "three"}));
    EXPECT_EQ(heard[3].kind, NoteChangeKind::trashed);
    EXPECT_FALSE(heard[3].document);
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].revision, i + 1);
    EXPECT_EQ((*session_)->revision(), 4u);
}

// A stored draft still being written when the vault locks or closes is waited for: the lock
// or the close goes on only once the draft is whole on disk, never under its write.
TEST_F(VaultSessionTest, LockingAndClosingWaitForADraftBeingWritten) {
    const QString draft = QStringLiteral(
        R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1,"doc":{"root":[],"blocks":{}}})");
    auto forLock = newNote(QStringLiteral("Locked under"));
    auto forClose = newNote(QStringLiteral("Closed under"));
    HeldWrite held;
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "locking");
        const std::shared_ptr<NoteEntry> e = closing ? forClose : forLock;
        const QString file = NoteDrafts::draftFileForNote(*e);
        held.arm(file);
        std::optional<bool> stored;
        auto save = [&]() -> QCoro::Task<void> {
            try {
                co_await notes().saveDraftPayloadJson(e, draft, false);
                stored = true;
            } catch (const std::exception&) {
                stored = false;
            }
        };
        auto saving = save();
        ASSERT_TRUE(advanceUntil(
            *clock_, [&] { return held.held(); }, 100, 5000));  // past the debounce

        bool ended = false;
        auto end = [&]() -> QCoro::Task<void> {
            if (closing)
                co_await (*session_)->close();
            else
                co_await (*session_)->lock();
            ended = true;
        };
        auto ending = end();
        drain(100);
        EXPECT_FALSE(ended);  // behind the draft's write
        held.release();
        ASSERT_TRUE(settle([&] { return ended; }));
        EXPECT_EQ(stored, std::optional<bool>(true));
        EXPECT_EQ(json::getString(json::parseObject(QString::fromUtf8(readFile(file))), "format"), "qvnote.draft");
    }
}

// Index saves nobody awaits end before the close answers, so none writes into a vault folder
// already let go: the store's own save for a record a reload kept, and a meta change (a kind
// picked in a pane's menu).
TEST_F(VaultSessionTest, ClosingWaitsForIndexSavesNobodyAwaits) {
    for (const bool metaChange : {false, true}) {
        SCOPED_TRACE(metaChange ? "meta change" : "store's own save");
        if (!session_) {
            session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
            repo_ = (*session_)->storeShared();
        }
        const QString title = metaChange ? QStringLiteral("Made a task") : QStringLiteral("Written late");
        const QString id = metaChange ? run(repo_->create("note", {}, title)).id : QString();
        HeldWrite held;
        held.arm(QDir(vault_).filePath(QStringLiteral("index.json.enc")));
        std::optional<QCoro::Task<void>> writing;
        std::optional<QCoro::Task<IndexRecord>> creating;
        if (metaChange) {
            EncryptedRepo::MutatorList list;
            list.emplace_back(id, [](IndexRecord& r) { r.kind = QStringLiteral("task"); });
            writing.emplace(repo_->batchUpdateMeta(std::move(list), true));
            ASSERT_TRUE(held.waitHeld());
        } else {
            creating.emplace(repo_->create("note", {}, title));
            ASSERT_TRUE(held.waitHeld());
            // The record is pending while its save is held: a lookup that reloads keeps it and
            // asks for a save of its own.
            EXPECT_ANY_THROW(repo_->legacyNoteFile(QStringLiteral("00000000-0000-4000-8000-000000000000")));
        }
        bool ended = false;
        auto end = [&]() -> QCoro::Task<void> {
            co_await (*session_)->close();
            ended = true;
        };
        auto ending = end();
        drain(100);
        EXPECT_FALSE(ended);  // behind the index save
        held.release();
        ASSERT_TRUE(settle([&] { return ended; }));
        repo_.reset();
        session_.reset();
        TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        bool found = false;
        for (const IndexRecord& r : run(reopened->store().list()))
            if (r.title == title) found = !metaChange || r.kind == QLatin1String("task");
        EXPECT_TRUE(found);
        reopened.close();
    }
}

// A draft still being stamped on a worker when the vault closes has ended, cancelled, by the
// time the close answers: it never resumes into the parts the close let go.
TEST_F(VaultSessionTest, ClosingWaitsForADraftStillBeingPreparedOnAWorker) {
    auto e = newNote(QStringLiteral("Long draft"));
    QString large = QStringLiteral(R"({"pad":[)");
    for (int i = 0; i < 200'000; ++i) large += QStringLiteral(R"("%1",)").arg(i);
    large += QStringLiteral(R"("end"]})");
    std::optional<bool> stored;
    auto save = [&]() -> QCoro::Task<void> {
        try {
            co_await notes().saveDraftPayloadJson(e, large, true);
            stored = true;
        } catch (const SaveCancelledError&) {
            stored = false;
        }
    };
    auto saving = save();
    ASSERT_FALSE(stored.has_value());  // on its worker
    std::optional<bool> endedWhenClosed;
    auto end = [&]() -> QCoro::Task<void> {
        co_await (*session_)->close();
        endedWhenClosed = stored.has_value();
    };
    auto ending = end();
    ASSERT_TRUE(settle([&] { return endedWhenClosed.has_value(); }));
    EXPECT_TRUE(*endedWhenClosed);
    EXPECT_EQ(stored, std::optional<bool>(false));  // its copy was still in its debounce
}

}  // namespace
}  // namespace skerrow::test
