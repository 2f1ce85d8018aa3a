#include "services/explorer/note_catalog.h"

#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"
#include "services/explorer/pin_order_store.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestNote;
using skerrow::test::TestVault;

namespace {

QStringList titles(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->meta.title;
    return out;
}

class NoteCatalogTest : public ::testing::Test {
protected:
    std::shared_ptr<NoteCatalog> catalog(NoteCatalog::Hooks hooks = {}) {
        pins->setVaultDir(vault.path());
        if (!hooks.rebuildResolver)
            hooks.rebuildResolver = [this](const EntryList& notes) { vault.session().resolver().rebuild(notes); };
        return NoteCatalog::create(vault.storeShared(), vault.path(), pins, std::move(hooks));
    }
    TestVault vault;
    std::shared_ptr<PinOrderStore> pins = std::make_shared<PinOrderStore>();
};

}  // namespace

TEST_F(NoteCatalogTest, EmptyVaultGivesAnEmptyListAndStatistics) {
    auto c = catalog();
    run(c->scan());
    EXPECT_TRUE(c->notes().empty());
    EXPECT_TRUE(c->allTags().isEmpty());
    EXPECT_TRUE(c->tagFreq().isEmpty());
}

TEST_F(NoteCatalogTest, EntriesAreMaskedPlaceholdersBuiltFromTheIndex) {
    const QString id = vault.add({.title = "Plan", .body = "secret words", .tags = {"work"}, .kind = "todo",
                                  .hidden = true, .createdMs = 1000, .updatedMs = 2000});
    // Tag names the list never shows, written straight into the record.
    EncryptedRepo::MutatorList edit;
    edit.emplace_back(id, [](IndexRecord& r) { r.tags = {"", "  ", " Today ", "work", "今天"}; });
    run(vault.store().batchUpdateMeta(std::move(edit), true));
    auto c = catalog();
    run(c->scan());
    ASSERT_EQ(c->notes().size(), 1u);
    const NoteEntry& e = *c->notes().front();
    EXPECT_EQ(e.noteId(), NoteId(id));
    EXPECT_EQ(e.vaultDir(), QDir::cleanPath(vault.path()));
    EXPECT_TRUE(e.masked);
    EXPECT_EQ(e.text, "(Encrypted)");
    EXPECT_FALSE(e.dirty);
    EXPECT_EQ(e.meta.legacyTags(), QStringList{"work"});
    EXPECT_EQ(e.meta.kind, migrateKind("todo"));
    EXPECT_TRUE(e.meta.hidden);
    EXPECT_EQ(e.meta.createdMs, 1000);
    EXPECT_EQ(e.meta.updatedMs, 2000);
    EXPECT_TRUE(e.meta.enc);
    EXPECT_EQ(e.meta.alg, "aes-gcm");
    EXPECT_EQ(vault.session().resolver().resolveToId("plan"), id);
}

TEST_F(NoteCatalogTest, ScanOrderAndTagStatistics) {
    vault.add({.title = "old", .tags = {"b"}, .updatedMs = 100});
    vault.add({.title = "new", .tags = {"C", "a"}, .updatedMs = 300});
    const QString p3 = vault.add({.title = "pin3", .tags = {"a"}, .pinned = true, .updatedMs = 50});
    vault.add({.title = "pin-none", .pinned = true, .updatedMs = 400});
    const QString p0 = vault.add({.title = "pin0", .pinned = true, .updatedMs = 10});
    pins->setVaultDir(vault.path());
    pins->setPinned(vault.path() + "/notes/" + p0 + ".md.enc", true);
    pins->setPinned(vault.path() + "/notes/" + p3 + ".md.enc", true);
    auto c = catalog({.styledTagIds = [] { return QStringList{"Styled"}; }});
    run(c->scan());
    EXPECT_EQ(titles(c->notes()), (QStringList{"pin0", "pin3", "pin-none", "new", "old"}));
    EXPECT_EQ(c->allTags(), (QStringList{"a", "b", "C", "Styled"}));
    EXPECT_EQ(c->tagFreq().value("a"), 2);
    EXPECT_EQ(c->tagFreq().value("C"), 1);
    EXPECT_FALSE(c->tagFreq().contains("Styled"));
    c->updateTagsIncremental({"zz", "a"});
    EXPECT_EQ(c->allTags().last(), "zz");
    EXPECT_EQ(c->tagFreq().value("a"), 3);
}

TEST_F(NoteCatalogTest, OrphansArePrunedOnlyWithoutSyncAndEachDropIsAnnounced) {
    vault.add({.title = "kept"});
    const QString gone = vault.add({.title = "gone"});
    ASSERT_TRUE(QFile::remove(vault.path() + "/notes/" + gone + ".json.enc"));
    std::vector<NoteChange> heard;
    const int listening =
        vault.session().subscribeNoteChanged([&](const NoteChange& change) { heard.push_back(change); });
    bool sync = true;
    auto c = catalog({.syncRunning = [&] { return sync; },
                      .pruneOrphans = [&] { return vault.session().notes().pruneOrphanedRecords(); }});
    run(c->scan());
    EXPECT_EQ(c->notes().size(), 2u);
    EXPECT_TRUE(heard.empty());
    sync = false;
    run(c->scan());
    EXPECT_EQ(titles(c->notes()), QStringList{"kept"});
    // Through the note door: the search index and history hear the record go.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.front().noteId, gone);
    EXPECT_EQ(heard.front().kind, NoteChangeKind::deleted);
    vault.session().unsubscribeNoteChanged(listening);
}

TEST_F(NoteCatalogTest, ScansAskedForDuringAScanJoinOneMoreScan) {
    std::shared_ptr<NoteCatalog> c;
    std::vector<QCoro::Task<void>> joined;
    int lists = 0;
    c = catalog({.beforeList = [&] {
        if (++lists == 1) {
            // Asked while the first scan runs: one more scan serves both.
            joined.push_back(c->scan());
            joined.push_back(c->scan());
            vault.add({.title = "late"});
        }
    }});
    vault.add({.title = "first"});
    run(c->scan());
    for (auto& t : joined) run(std::move(t));
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(c->scanGeneration(), 2u);
    EXPECT_FALSE(c->scanning());
    EXPECT_EQ(c->notes().size(), 2u);  // the newest listing won
}

TEST_F(NoteCatalogTest, HeldEntriesStayUntilTheIndexListsThem) {
    auto c = catalog();
    run(c->scan());
    auto writing = std::make_shared<NoteEntry>(vault.path() + "/notes/inflight.md.enc",
                                               NoteMeta("Being written", false, NoteKind::note, 1, {}), QString());
    c->hold(writing);
    EXPECT_EQ(titles(c->notes()), QStringList{"Being written"});
    run(c->scan());
    EXPECT_EQ(titles(c->notes()), QStringList{"Being written"});  // not in the index yet, still listed
    c->release(NoteId(QStringLiteral("inflight")));
    run(c->scan());
    EXPECT_TRUE(c->notes().empty());
}

// A note the creation service is still writing is listed by every scan until the index has it.
TEST_F(NoteCatalogTest, NotesBeingPersistedStayListed) {
    vault.add({.title = "Old", .updatedMs = 10});
    NoteCreationService& creation = vault.session().creation();
    NoteCreationResult made = creation.createInMemory("note", *vault.store().masterKey(), {}, "Fresh", vault.path());
    const QString id = made.record.id;
    QList<IndexRecord> persisting = {made.record};
    auto c = catalog({.persisting = [&] { return persisting; }});
    run(c->scan());
    EXPECT_EQ(titles(c->notes()), (QStringList{"Fresh", "Old"}));
    EXPECT_TRUE(c->find(id)->masked);

    auto writing = creation.persistToStorage(std::move(made));
    EXPECT_EQ(creation.persistingRecords().size(), 1);
    run(std::move(writing));
    EXPECT_TRUE(creation.persistingRecords().isEmpty());
    persisting.clear();
    run(c->scan());
    EXPECT_EQ(titles(c->notes()), (QStringList{"Fresh", "Old"}));  // now from the index, once
}

// Renaming and removing a tag change the index records and the listed entries.
TEST_F(NoteCatalogTest, TagRewritesChangeTheIndexAndTheList) {
    const QString id = vault.add({.title = "Tagged", .body = "hello", .tags = {"old", "keep", "drop"}});
    auto c = catalog();
    run(c->scan());
    TagServiceV2& tags = vault.session().tags();
    c->installTagRewriter(vault.sessionShared());
    EXPECT_EQ(run(tags.onRenameTagInNotes("old", "new")).renamed, 1);
    const TagRemovalResult removed = run(tags.onRemoveTagFromNotes("drop"));
    EXPECT_EQ(removed.removed, 1);
    EXPECT_EQ(removed.failed, 0);
    EXPECT_EQ(vault.store().records().first().tags, (QStringList{"new", "keep"}));
    EXPECT_EQ(entryTags(*c->find(id), vault.session().tagNames()), (QStringList{"new", "keep"}));
}
