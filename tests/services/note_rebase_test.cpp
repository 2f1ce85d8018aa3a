// A save taken onto a stored document that moved on under it: the editor's edits and the
// stored changes both stay, a block changed on both sides keeps the editor's version, and the
// note service never writes a save over a file another writer replaced (sync): it merges the
// save into it, or keeps the replaced file as a conflict copy with its record first.

#include "note_service_fixture.h"
#include "sync_replace.h"

#include "core/sync/conflict_store.h"
#include "services/notes/note_rebase.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// A body whose blocks b0, b1, ... hold these texts.
json::Object body(const QStringList& texts) { return docMap(texts); }

QStringList texts(const json::Object& b) {
    json::Object wrapped;
    wrapped["doc"] = b;
    return textsOf(wrapped);
}

struct RebaseCase {
    const char* name;
    QStringList base, local, stored;
    QStringList expected;
    bool conflicted;
    bool tookStored;
};

}  // namespace

TEST(NoteRebase, TakesBothSidesEditsAndKeepsTheEditorsBlockWhereBothChanged) {
    const RebaseCase cases[] = {
        {"different blocks", {"a", "b", "c"}, {"a", "b typed", "c"}, {"a from A", "b", "c"}, {"a from A", "b typed", "c"}, false, true},
        {"nothing stored changed", {"a", "b"}, {"a", "b typed"}, {"a", "b"}, {"a", "b typed"}, false, false},
        {"nothing typed", {"a", "b"}, {"a", "b"}, {"a", "b from A"}, {"a", "b from A"}, false, true},
        {"same edit on both", {"a", "b"}, {"a", "b2"}, {"a", "b2"}, {"a", "b2"}, false, false},
        {"one block both ways", {"a", "b"}, {"a", "b mine"}, {"a", "b theirs"}, {"a", "b mine"}, true, false},
        {"a block added there", {"a"}, {"a typed"}, {"a", "new there"}, {"a typed", "new there"}, false, true},
    };
    for (const RebaseCase& c : cases) {
        const json::Object base = body(c.base);
        const NoteRebase r = rebaseOnStored(&base, body(c.local), body(c.stored));
        EXPECT_EQ(texts(r.body), c.expected) << c.name;
        EXPECT_EQ(r.conflicted, c.conflicted) << c.name;
        EXPECT_EQ(r.tookStored, c.tookStored) << c.name;
    }
}

TEST(NoteRebase, AnEmptyAttrsIsNoChangeAndAnUnknownBaseKeepsTheEditorsBlocks) {
    json::Object stored = body({"a", "b"});
    // The store's copy of an unchanged block has no "attrs"; the editor writes an empty one.
    stored["blocks"].as_object()["b0"].as_object().erase("attrs");
    stored["blocks"].as_object()["b1"].as_object()["content"].as_object()["text"] = "b from A";
    const json::Object base = body({"a", "b"});
    const NoteRebase r = rebaseOnStored(&base, body({"a typed", "b"}), stored);
    EXPECT_EQ(texts(r.body), (QStringList{"a typed", "b from A"}));
    EXPECT_FALSE(r.conflicted);

    // Without the base every differing block counts as changed on both sides.
    const NoteRebase blind = rebaseOnStored(nullptr, body({"a typed", "b"}), body({"a", "b from A"}));
    EXPECT_EQ(texts(blind.body), (QStringList{"a typed", "b"}));
    EXPECT_TRUE(blind.conflicted);
}

namespace {

// The note's file replaced behind the service's back, as a sync download does.
void replaceBehindTheService(EncryptedRepo& repo, const QString& id, const QStringList& texts) {
    json::Object other = *run(repo.readPrimaryJson(id));
    other["doc"] = docMap(texts);
    other["doc"].as_object()["payload_kind"] = "blocks_v2_primary";
    test::replaceAsSyncDoes(repo, id, other);
}

}  // namespace

TEST_F(NoteServiceTest, ASaveLandingOnAFileSyncReplacedMergesIntoItAndTellsTheEditors) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"first", "second"}), e, id);
    run(notes().flushPrimaryJson(id));
    QStringList told;
    const int listening = (*session_)->subscribeNoteChanged([&](const NoteChange& c) {
        if (c.kind == NoteChangeKind::synced && c.noteId == id) told << textsOf(*c.document).join(u'|');
    });

    // The user types on in the second block while sync puts the other device's first block there.
    notes().savePrimaryJsonDebounced(docMap({"first", "second typed"}), e, id);
    replaceBehindTheService(*repo_, id, {"first from A", "second"});
    run(notes().flushPrimaryJson(id));

    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{"first from A", "second typed"}));
    EXPECT_EQ(told, QStringList{"first from A|second typed"}) << "the editors were not told to take it in";
    EXPECT_TRUE(ConflictStore(repo_->rootPath()).load().isEmpty()) << "a clean merge made a conflict";
    (*session_)->unsubscribeNoteChanged(listening);

    // The file now is the service's own write: the next save goes as it is.
    notes().savePrimaryJsonDebounced(docMap({"first from A", "second typed more"}), e, id);
    run(notes().flushPrimaryJson(id));
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{"first from A", "second typed more"}));
}

TEST_F(NoteServiceTest, ABlockSyncChangedWhileItWasTypedInKeepsTheTypingAndTheStoredFileAsAConflictCopy) {
    auto e = newNote();
    const QString id = e->id();
    notes().savePrimaryJsonDebounced(docMap({"shared"}), e, id);
    run(notes().flushPrimaryJson(id));

    notes().savePrimaryJsonDebounced(docMap({"shared, typed here"}), e, id);
    replaceBehindTheService(*repo_, id, {"shared, changed there"});
    notes().storedReplaced(id);
    run(notes().flushPrimaryJson(id));

    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"shared, typed here"});
    const QList<ConflictRecord> records = ConflictStore(repo_->rootPath()).load();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front().originalPath, QStringLiteral("notes/%1.json.enc").arg(id));
    EXPECT_FALSE(records.front().resolved);
    const std::optional<json::Object> copy = repo_->decryptPrimaryJsonFile(id, records.front().conflictPath);
    ASSERT_TRUE(copy) << "the conflict copy does not open";
    EXPECT_EQ(textsOf(*copy), QStringList{"shared, changed there"});
}
