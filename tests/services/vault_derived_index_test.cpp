#include "services/session/vault_derived_index.h"

#include "config/error_messages.h"
#include "core/derived/derived_service.h"
#include "core/document/doc_conversions.h"
#include "note_service_fixture.h"
#include "services/notes/note_resolver.h"
#include "services/session/knowledge_service.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

using Upkeep = VaultDerivedIndex::Upkeep;

// Each test's vault session starts without a derived index; bind() binds it.
class DerivedVaultTest : public NoteServiceTest {
protected:
    DerivedService& derived() const { return (*session_)->derived(); }

    // A note written through the note service, as the editor saves it.
    QString writeNote(const QString& title, const QStringList& texts) {
        auto e = newNote(title);
        notes().savePrimaryJsonDebounced(docMap(texts), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        return e->id();
    }
    QStringList found(const QString& query) {
        QStringList ids;
        for (const SearchResult& r : derived().searchNotes(query)) ids << r.noteId;
        return ids;
    }
    Upkeep bind(const std::shared_ptr<EncryptedRepo>& repo) {
        return run(VaultDerivedIndex::initDerivedServices(**session_, repo, true));
    }
    std::optional<DerivedIndex> storedIndex(EncryptedRepo& repo) {
        const std::optional<QByteArray> blob = repo.readVaultBlob(DerivedService::kBlobKey);
        if (!blob) return std::nullopt;
        return DerivedIndex::fromJson(json::parseUtf8(*blob).as_object());
    }
    QString blobPath(const QString& vault) const { return vault + QStringLiteral("/derived_index.enc.json"); }
};

}  // namespace

TEST_F(DerivedVaultTest, TheIndexFollowsWritesTrashRestoreAndDelete) {
    EXPECT_EQ(bind(repo_), Upkeep::rebuilding);  // a new vault has no stored index
    const QString id = writeNote(QStringLiteral("Garden plan"), {QStringLiteral("water the tomatoes")});
    EXPECT_TRUE(found(QStringLiteral("tomatoes")).isEmpty());  // the update waits for its debounce
    clock_->advance(DerivedService::kUpdateDebounceMs);
    ASSERT_TRUE(settle([&] { return found(QStringLiteral("tomatoes")) == QStringList{id}; }));
    EXPECT_EQ(derived().searchNotes(QStringLiteral("garden plan")).at(0).score, 30);

    clock_->advance(DerivedService::kSaveDebounceMs);
    ASSERT_TRUE(settle([&] {
        auto stored = storedIndex(*repo_);
        return stored && stored->search.contains(id);
    }));
    EXPECT_FALSE(readFile(blobPath(vault_)).contains("tomatoes"));  // encrypted in the vault

    run(notes().moveToTrash(id));
    EXPECT_TRUE(found(QStringLiteral("tomatoes")).isEmpty());  // at once
    EXPECT_TRUE(settle([&] { return !storedIndex(*repo_)->search.contains(id); }));  // saved without a debounce
    run(notes().restoreFromTrash(id));
    clock_->advance(DerivedService::kUpdateDebounceMs);
    ASSERT_TRUE(settle([&] { return found(QStringLiteral("tomatoes")) == QStringList{id}; }));

    // A note locked with a note password is never indexed.
    run(repo_->setNotePassword(id, QStringLiteral("np"), std::nullopt));
    run(derived().updateNote(id));
    EXPECT_TRUE(found(QStringLiteral("tomatoes")).isEmpty());
    run(repo_->clearNotePassword(id, QStringLiteral("np")));
    run(derived().updateNote(id));
    EXPECT_EQ(found(QStringLiteral("tomatoes")), QStringList{id});

    run(notes().deleteForever(id));
    EXPECT_TRUE(found(QStringLiteral("tomatoes")).isEmpty());
    EXPECT_TRUE(settle([&] { return !storedIndex(*repo_)->search.contains(id); }));
}

TEST_F(DerivedVaultTest, ADamagedStoredIndexIsRebuiltWithEveryNote) {
    const QString a = writeNote(QStringLiteral("First"), {QStringLiteral("apple orchard")});
    const QString b = writeNote(QStringLiteral("Second"), {QStringLiteral("apple pie")});
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    ASSERT_TRUE(storedIndex(*repo_));
    EXPECT_EQ(bind(repo_), Upkeep::loaded);  // whole, though its notes link nowhere
    EXPECT_EQ(found(QStringLiteral("apple")).size(), 2);
    const QByteArray good = readFile(blobPath(vault_));

    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QByteArray wrongTypes;
    const struct {
        const char* name;
        std::function<void()> damage;
        bool setAside;  // it did not read: its file is kept beside the rebuilt one
    } cases[] = {
        {"bit flip", [&] { writeFile(blobPath(vault_), flipped); }, true},
        {"cut short", [&] { writeFile(blobPath(vault_), good.left(good.size() / 3)); }, true},
        {"empty file", [&] { writeFile(blobPath(vault_), QByteArray()); }, true},
        {"wrong types", [&] { run(repo_->writeVaultBlob(DerivedService::kBlobKey, R"({"backlinks":{"x":"y"}})")); }, true},
        {"a note missing", [&] {
             run(repo_->writeVaultBlob(DerivedService::kBlobKey,
                                       R"({"version":1,"built_at":1,"backlinks":{"z":[{"note_id":"q"}]},"search":{}})"));
         }, false},
    };
    const QDir folder(vault_);
    const QStringList copies{QStringLiteral("derived_index.enc.json.damaged-*")};
    for (const auto& c : cases) {
        derived().reset();
        c.damage();
        const QByteArray damaged = readFile(blobPath(vault_));
        EXPECT_EQ(bind(repo_), Upkeep::rebuilding) << c.name;
        const QStringList kept = folder.entryList(copies, QDir::Files);
        ASSERT_EQ(kept.size(), c.setAside ? 1 : 0) << c.name;
        if (c.setAside) {
            EXPECT_EQ(readFile(folder.filePath(kept.first())), damaged) << c.name;
            QFile::remove(folder.filePath(kept.first()));
        }
        QStringList ids = found(QStringLiteral("apple"));
        ids.sort();
        QStringList expected{a, b};
        expected.sort();
        EXPECT_EQ(ids, expected) << c.name;
        EXPECT_TRUE(storedIndex(*repo_)) << c.name;  // the rebuilt index is stored again
    }
}

TEST_F(DerivedVaultTest, AStoredIndexMissingSomeNotesIsRebuiltOnOpening) {
    const QString a = writeNote(QStringLiteral("First"), {QStringLiteral("quince jam")});
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    // A note written while the index was not kept (an older program, a crash before its save).
    derived().reset();
    const QString b = writeNote(QStringLiteral("Second"), {QStringLiteral("quince tart")});
    const std::optional<DerivedIndex> stored = storedIndex(*repo_);
    ASSERT_TRUE(stored && stored->search.contains(a) && !stored->search.contains(b));
    EXPECT_EQ(bind(repo_), Upkeep::rebuilding);
    QStringList ids = found(QStringLiteral("quince"));
    ids.sort();
    QStringList expected{a, b};
    expected.sort();
    EXPECT_EQ(ids, expected);
}

TEST_F(DerivedVaultTest, ANoteTrashedBeforeItsDelayedUpdateStaysOutOfSearch) {
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    const QString id = writeNote(QStringLiteral("Errands"), {QStringLiteral("buy lanterns")});  // updates in 1.5 s
    clock_->advance(DerivedService::kUpdateDebounceMs / 2);
    run(notes().moveToTrash(id));
    EXPECT_TRUE(found(QStringLiteral("lanterns")).isEmpty());
    int afterTrash = 0;
    const auto connection = QObject::connect(&derived().updates(), &DerivedIndexEvents::updates,
                                             [&](const DerivedIndexEvent& e) { afterTrash += e.noteId == id ? 1 : 0; });
    clock_->advance(DerivedService::kUpdateDebounceMs);  // the delayed update of the edit runs now
    ASSERT_TRUE(settle([&] { return afterTrash > 0; }));
    QObject::disconnect(connection);
    EXPECT_TRUE(found(QStringLiteral("lanterns")).isEmpty());
    EXPECT_EQ(derived().getSearchEntry(id), nullptr);
}

TEST_F(DerivedVaultTest, NotesWrittenAfterTheLastSaveAreDerivedAgainOnOpening) {
    const QString linker = writeNote(QStringLiteral("Linker"), {QStringLiteral("points somewhere")});
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    // The application ends before the index is saved again: the note's newer text is only in the note.
    derived().reset();
    clock_->advance(5000);
    auto entry = std::make_shared<NoteEntry>(QDir(vault_).filePath("notes/" + linker + ".md.enc"),
                                             NoteMeta(QStringLiteral("Linker"), false, NoteKind::note, 1, {}), QString());
    notes().savePrimaryJsonDebounced(docMap({QStringLiteral("rewritten words")}), entry, linker);
    run(notes().flushPrimaryJson(linker));
    EXPECT_EQ(bind(repo_), Upkeep::refreshed);
    EXPECT_EQ(found(QStringLiteral("rewritten")), QStringList{linker});
    EXPECT_TRUE(found(QStringLiteral("somewhere")).isEmpty());
}

TEST_F(DerivedVaultTest, OpeningAnotherVaultLeavesNothingOfThePreviousOne) {
    const QString secret = writeNote(QStringLiteral("Alpha"), {QStringLiteral("alpha secret words")});
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    const DerivedService::Callbacks oldCallbacks = VaultDerivedIndex::callbacksFor(**session_, repo_);
    // Pending work of the first vault: an update and a save.
    derived().updateNoteDebounced(secret);
    run(derived().updateNote(secret));
    ASSERT_TRUE(derived().savePending());
    const QByteArray firstBlob = readFile(blobPath(vault_));

    const QString second = tmp_.file(QStringLiteral("vault2"));
    copyTree(preparedVault(), second);
    auto repo2 = openVault(second);
    (*session_)->files().injectRepo(repo2);
    auto e = std::make_shared<NoteEntry>(QDir(second).filePath("notes/x.md.enc"),
                                         NoteMeta(QStringLiteral("Beta"), false, NoteKind::note, 1, {}), QString());
    const IndexRecord r = run(repo2->create("note", {}, QStringLiteral("Beta")));
    NoteService secondNotes(NoteService::Parts{repo2});  // the second vault's own note service
    secondNotes.savePrimaryJsonDebounced(docMap({QStringLiteral("beta words")}), e, r.id);
    run(secondNotes.flushPrimaryJson(r.id));

    EXPECT_EQ(bind(repo2), Upkeep::rebuilding);
    clock_->advance(20'000);
    drain(50);
    EXPECT_TRUE(found(QStringLiteral("alpha")).isEmpty());
    EXPECT_EQ(found(QStringLiteral("words")), QStringList{r.id});
    const auto stored2 = storedIndex(*repo2);
    ASSERT_TRUE(stored2);
    EXPECT_FALSE(stored2->search.contains(secret));
    EXPECT_EQ(stored2->search.keys(), std::vector<QString>{r.id});
    EXPECT_EQ(readFile(blobPath(vault_)), firstBlob);  // the first vault's pending save was dropped

    // The first vault's callbacks refuse now that it is not the open vault.
    EXPECT_EQ(errorOf<StateError>(oldCallbacks.blobWriter(DerivedService::kBlobKey, QByteArrayLiteral("{}"))),
              QStringLiteral("FileService not initialized"));
    EXPECT_FALSE(run(oldCallbacks.noteLoader(secret)));
    EXPECT_TRUE(run(oldCallbacks.noteIdsLoader()).isEmpty());
}

// Callbacks kept past their session's close reach nothing of the vault: the reader and the
// writer report the locked vault, the loaders give nothing.
TEST_F(DerivedVaultTest, CallbacksKeptPastTheirSessionsCloseReportTheLockedVault) {
    const QString id = writeNote(QStringLiteral("Kept"), {QStringLiteral("kept words")});
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    const DerivedService::Callbacks kept = VaultDerivedIndex::callbacksFor(**session_, repo_);
    ASSERT_TRUE(run(kept.noteLoader(id)));
    ASSERT_EQ(run(kept.noteIdsLoader()), QStringList{id});
    EXPECT_TRUE(session_->close().complete());

    EXPECT_EQ(codeOf(kept.blobWriter(DerivedService::kBlobKey, QByteArrayLiteral("{}"))), ErrorCode::locked);
    EXPECT_EQ(codeOf(kept.blobReader(DerivedService::kBlobKey)), ErrorCode::locked);
    EXPECT_FALSE(run(kept.noteLoader(id)));
    EXPECT_TRUE(run(kept.noteIdsLoader()).isEmpty());
    try {
        run(kept.blobReader(DerivedService::kBlobKey));
    } catch (const StateError& e) {
        EXPECT_EQ(userMessage(e), QStringLiteral("Vault not unlocked"));
    }
}

// A note just written is indexed with its wiki links pointing at the notes the vault's titles name.
TEST_F(DerivedVaultTest, AWrittenNotesWikiLinksPointAtTheNotesTheirTitlesName) {
    const std::shared_ptr<NoteEntry> target = newNote(QStringLiteral("Link target"));
    const QString source = writeNote(QStringLiteral("Source"), {QStringLiteral("x")});
    NoteResolver& resolver = (*session_)->resolver();
    resolver.updateNote(target, target->id());
    const json::Object doc = json::parseObject(QStringLiteral(
        R"({"doc":{"blocks":{"b":{"content":{"text":"[[link target]]","spans":[{"kind":"wiki","data":{"target":"link target"}}]}}}}})"));
    const std::optional<json::Object> index = VaultDerivedIndex::indexDocumentOf(**session_, *repo_, source, doc);
    resolver.rebuild({});
    ASSERT_TRUE(index);
    const json::Object& ref = index->at("refs").at("declared").as_object().begin()->value().as_object();
    EXPECT_EQ(json::getString(ref.at("target").as_object(), "note_id"), target->id());
}

// The link views follow the link index's listeners: a saved note's new link reaches them once
// the derived index holds it, without a rescan of the list; a save with the same links does not
// stir them (they would redraw after every save, and a redraw that saves would never end).
TEST_F(DerivedVaultTest, ASavedNotesNewLinkIsToldToTheLinkViews) {
    const std::shared_ptr<NoteEntry> target = newNote(QStringLiteral("Physics"));
    (*session_)->resolver().updateNote(target, target->id());
    bind(repo_);
    auto source = newNote(QStringLiteral("Typist"));
    drain();  // the rebuild's own news first
    auto linksFrom = [&](const QString& noteId) {
        int n = 0;
        for (const auto& [key, entries] : derived().index().backlinks)
            for (const BacklinkIndexEntry& e : entries) n += e.noteId == noteId ? 1 : 0;
        return n;
    };
    int told = 0, linksWhenTold = 0;
    KnowledgeService& knowledge = (*session_)->knowledge();
    const int listener = knowledge.addListener([&] {
        ++told;
        linksWhenTold = linksFrom(source->id());
    });
    const json::Object doc = json::parseObject(QStringLiteral(
        R"({"root":["b"],"blocks":{"b":{"id":"b","type":"paragraph","attrs":{},"content":{"text":"See Physics","spans":[{"kind":"wiki","start":4,"end":10,"data":{"target":"Physics"}}]}}}})"));
    notes().savePrimaryJsonDebounced(doc, source, source->id());
    run(notes().flushPrimaryJson(source->id()));
    EXPECT_EQ(told, 0);  // the derived index waits for its debounce
    clock_->advance(DerivedService::kUpdateDebounceMs);
    EXPECT_TRUE(settle([&] { return linksWhenTold == 1; }, 60000));

    told = 0;
    json::Object again = doc;
    again["blocks"].as_object()["b"].as_object()["content"].as_object()["text"] = "See Physics tomorrow";
    notes().savePrimaryJsonDebounced(again, source, source->id());
    run(notes().flushPrimaryJson(source->id()));
    clock_->advance(DerivedService::kUpdateDebounceMs);
    ASSERT_TRUE(settle([&] { return found(QStringLiteral("tomorrow")) == QStringList{source->id()}; }, 60000));
    drain();
    EXPECT_EQ(told, 0);
    knowledge.removeListener(listener);
}

TEST(HomePageIndexDocuments, PrimaryDocumentWithWikiLinks) {
    const json::Object doc = json::parseObject(QStringLiteral(R"({
        "meta":{"title":"Source","created_at":10},
        "tags":{"assignments":[{"tag_id":"t1"},{"tag_id":""}],"tag_ids":["old"]},
        "doc":{"root":["b1"],"blocks":{"b1":{"id":"b1","type":"paragraph","content":{
            "text":"See [[Target Note]] and [[Missing]] here",
            "spans":[{"type":"wiki","start":4,"end":18,"data":{"target":"Target Note","targetNoteId":"tid"}},
                     {"kind":"wikilink","data":{"target":"Missing"}},
                     {"type":"bold"},{"type":"wiki","data":{"target":""}}]}}}},
        "resources":{"images":{}}})"));
    const json::Object out = docconv::primaryJsonToIndexJson(QStringLiteral("src"), doc);
    EXPECT_EQ(json::write(out.at("meta")), QStringLiteral(R"({"title":"Source","created_at":10,"updated_at":10})"));
    EXPECT_EQ(json::write(out.at("tags")), QStringLiteral(R"({"tag_ids":["t1"]})"));
    EXPECT_EQ(json::write(out.at("refs")),
              QStringLiteral(R"({"declared":{"ref_src_0":{"target":{"note_id":"tid","block_id":null},"mode":"reference",)"
                             R"("context":"See [[Target Note]] and [[Missing]] here"},"ref_src_1":{"target":{"note_id":"Missing",)"
                             R"("block_id":null},"mode":"reference","context":"See [[Target Note]] and [[Missing]] here"}}})"));
    EXPECT_EQ(out.at("doc"), doc.at("doc"));
    EXPECT_EQ(out.at("resources"), doc.at("resources"));
}

TEST(HomePageIndexDocuments, LegacyMarkdownNote) {
    ScopedManualClock clock(5000);
    const json::Object out = docconv::markdownToIndexJson(
        QStringLiteral("---\ntitle: \"Old note\"\ntags: [a, 'b', ]\ncreated_ms: 42\n---\n\n  Body text  \n"));
    EXPECT_EQ(json::write(out),
              QStringLiteral(R"({"meta":{"title":"Old note","created_at":42,"updated_at":5000},"tags":{"tag_ids":["a","b"]},)"
                             R"("doc":{"blocks":[{"type":"paragraph","content":{"text":"Body text"}}]},)"
                             R"("refs":{"declared":{}},"resources":{}})"));
    EXPECT_EQ(json::write(docconv::markdownToIndexJson(QStringLiteral("just text")).at("meta")),
              QStringLiteral(R"({"title":"Untitled","created_at":5000,"updated_at":5000})"));
}

TEST(HomePageIndexDocuments, ReferenceContexts) {
    const QString pad = QString(60, QLatin1Char('a'));
    struct Case {
        QString text, target;
        std::optional<QString> context;
    } cases[] = {
        {QStringLiteral("go to [[X]]  now"), QStringLiteral("X"), QStringLiteral("go to [[X]] now")},
        {pad + QStringLiteral(" [[X]] ") + pad, QStringLiteral("X"),
         QStringLiteral("…") + QString(49, QLatin1Char('a')) + QStringLiteral(" [[X]] ") + QString(49, QLatin1Char('a')) +
             QStringLiteral("…")},
        {QStringLiteral("mentions X plainly"), QStringLiteral("X"), QStringLiteral("mentions X plainly")},
        {QStringLiteral("  no link here  "), QStringLiteral("Y"), QStringLiteral("no link here")},
        {QString(130, QLatin1Char('b')), QStringLiteral("Y"), std::nullopt},
        {QString(), QStringLiteral("Y"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docconv::extractRefContext(c.text, c.target), c.context) << c.text.toStdString();
}

// The rebuild at opening is the search bar's indexing: the link index hears it note by note and
// it ends with the rebuild.
TEST_F(DerivedVaultTest, TheRebuildAtOpeningReportsItsProgressUntilItEnds) {
    writeNote(QStringLiteral("First"), {QStringLiteral("one")});
    writeNote(QStringLiteral("Second"), {QStringLiteral("two")});
    KnowledgeService& knowledge = (*session_)->knowledge();
    std::vector<std::optional<KnowledgeService::Progress>> heard;
    const int listener = knowledge.addProgressListener([&] { heard.push_back(knowledge.progress()); });
    ASSERT_EQ(bind(repo_), Upkeep::rebuilding);
    using P = KnowledgeService::Progress;
    EXPECT_EQ(heard, (std::vector<std::optional<P>>{P{1, 2}, P{2, 2}, std::nullopt}));
    EXPECT_FALSE(knowledge.progress());
    heard.clear();
    // A current index is loaded, not rebuilt: the bar counts the load from nothing and ends with it.
    EXPECT_EQ(bind(repo_), Upkeep::loaded);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.front(), (P{0, 2}));
    EXPECT_EQ(heard.back(), std::nullopt);
    EXPECT_FALSE(knowledge.progress());
    knowledge.removeProgressListener(listener);
}
