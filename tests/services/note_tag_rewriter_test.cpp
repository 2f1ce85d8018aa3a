#include "services/session/note_tag_rewriter.h"

#include "core/derived/derived_service.h"
#include "note_service_fixture.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <memory>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

// The rewrites go through the session's note catalogue.
class NoteTagRewriterTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();
        (*session_)->subscribeNoteChanged([this](const NoteChange& c) {
            heard << c.noteId + (c.kind == NoteChangeKind::metadata ? s(" metadata") : s(" other"));
        });
    }

    NoteCatalogue& catalogue() { return (*session_)->notes(); }

    // A note in the index and in memory; with v2 its tags are assignments.
    NoteEntry* addNote(const QString& id, const QStringList& tags, bool v2) {
        IndexRecord r;
        r.id = id;
        r.title = id;
        r.tags = tags;
        r.updated = 1234;
        repo_->insertIndexRecord(r);
        return addEntry(id, tags, v2);
    }
    NoteEntry* addEntry(const QString& id, const QStringList& tags, bool v2) {
        NoteMetaOptions options;
        if (v2) {
            NoteTags t;
            for (const QString& tag : tags) t.addUserTag(tag);
            options.tagsV2 = t;
        }
        entries.push_back(std::make_unique<NoteEntry>(QStringLiteral("notes/%1.md.enc").arg(id),
                                                      NoteMeta(id, false, NoteKind::note, 1, v2 ? QStringList() : tags,
                                                               options),
                                                      QString()));
        return entries.back().get();
    }
    QList<NoteEntry*> all() {
        QList<NoteEntry*> out;
        for (auto& e : entries) out.push_back(e.get());
        return out;
    }
    QMap<QString, IndexRecord> reopenedRecords() {
        auto reopened = openVault(vault_);
        QMap<QString, IndexRecord> out;
        for (const auto& r : run(reopened->list())) out.insert(r.id, r);
        return out;
    }

    QStringList heard;
    std::vector<std::unique_ptr<NoteEntry>> entries;
};

}  // namespace

TEST_F(NoteTagRewriterTest, RenameRewritesIndexAndMemoryKeepingUpdatedTimes) {
    NoteEntry* a = addNote(s("a"), {s("old"), s("x")}, false);
    NoteEntry* b = addNote(s("b"), {s("x"), s("new"), s("old")}, true);
    addNote(s("c"), {s("x")}, false);
    NoteTagRewriter rewriter(catalogue());
    EXPECT_EQ(run(rewriter.renameTagInNotes(s("old"), s("new"), all())).renamed, 2);
    EXPECT_EQ(a->meta.legacyTags(), (QStringList{s("new"), s("x")}));
    ASSERT_TRUE(b->meta.tagsV2);
    EXPECT_EQ(b->meta.tagsV2->staticTagIds(), (QStringList{s("x"), s("new")}));
    EXPECT_EQ(b->meta.tagsV2->assignments.size(), 2);
    EXPECT_TRUE(a->dirty);

    const auto records = reopenedRecords();
    EXPECT_EQ(records[s("a")].tags, (QStringList{s("new"), s("x")}));
    EXPECT_EQ(records[s("b")].tags, (QStringList{s("x"), s("new")}));
    EXPECT_EQ(records[s("c")].tags, QStringList{s("x")});
    EXPECT_EQ(records[s("a")].updated, 1234);
    EXPECT_EQ(run(rewriter.renameTagInNotes(s("absent"), s("y"), all())).renamed, 0);
}

TEST_F(NoteTagRewriterTest, RemoveReportsRemovedAndFailedNotes) {
    NoteEntry* a = addNote(s("a"), {s("gone"), s("x")}, true);
    addNote(s("b"), {s("x")}, false);
    NoteTagRewriter rewriter(catalogue());
    const TagRemovalResult none = run(rewriter.removeTagFromNotes(s("nothing"), all()));
    EXPECT_EQ(none.removed + none.failed, 0);
    const TagRemovalResult r = run(rewriter.removeTagFromNotes(s("gone"), all()));
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(a->meta.tagsV2->staticTagIds(), QStringList{s("x")});
    EXPECT_EQ(reopenedRecords()[s("a")].tags, QStringList{s("x")});

    // A store that cannot write: nothing changes in memory, every note is reported failed, and
    // nothing is announced.
    NoteEntry* c = addNote(s("c"), {s("t")}, false);
    heard.clear();
    repo_->lock();
    const TagRemovalResult f = run(rewriter.removeTagFromNotes(s("t"), {c}));
    EXPECT_EQ(f.removed, 0);
    EXPECT_EQ(f.failed, 1);
    EXPECT_EQ(c->meta.legacyTags(), QStringList{s("t")});
    log::Capture capture;
    const TagRenameInNotesResult refused = run(rewriter.renameTagInNotes(s("t"), s("u"), {c}));
    EXPECT_EQ(refused.renamed, 0);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(c->meta.legacyTags(), QStringList{s("t")});
    EXPECT_TRUE(capture.contains(s("[TagRename] Failed to rename tag in notes: ")));
    EXPECT_TRUE(heard.isEmpty());
}

// Each note changed is announced once as "metadata", so the derived index files the notes under
// the new tag at once, though their documents still hold the old one.
TEST_F(NoteTagRewriterTest, ARenameIsAnnouncedPerNoteAndTheIndexFollows) {
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    DerivedService& derived = (*session_)->derived();
    QStringList ids;
    for (const QStringList& tags : {QStringList{s("old")}, QStringList{s("x"), s("old")}, QStringList{s("x")}}) {
        notes::CreateRequest request;
        request.title = s("Tagged");
        request.markdown = s("wren words");
        request.tagNames = tags;
        ids << run(catalogue().create(std::move(request))).noteId;
        addEntry(ids.back(), tags, false);
    }
    run(derived.flushPending());
    auto filedUnder = [&](const QString& tagId) {
        QStringList notes;
        if (const std::vector<TagIndexEntry>* list = derived.index().tags.find(tagId))
            for (const TagIndexEntry& e : *list) notes << e.noteId;
        notes.sort();
        return notes;
    };
    QStringList tagged{ids[0], ids[1]};
    tagged.sort();
    ASSERT_EQ(filedUnder(s("old")), tagged);
    heard.clear();

    NoteTagRewriter rewriter(catalogue());
    EXPECT_EQ(run(rewriter.renameTagInNotes(s("old"), s("new"), all())).renamed, 2);
    QStringList expected{ids[0] + s(" metadata"), ids[1] + s(" metadata")};
    expected.sort();
    heard.sort();
    EXPECT_EQ(heard, expected);
    run(derived.flushPending());
    EXPECT_EQ(filedUnder(s("new")), tagged);
    EXPECT_TRUE(filedUnder(s("old")).isEmpty());
    EXPECT_EQ(derived.index().getTagsForNote(ids[1]), (QStringList{s("x"), s("new")}));

    EXPECT_EQ(run(rewriter.removeTagFromNotes(s("x"), all())).removed, 2);
    run(derived.flushPending());
    EXPECT_TRUE(filedUnder(s("x")).isEmpty());
    EXPECT_EQ(derived.index().getTagsForNote(ids[0]), QStringList{s("new")});
}
