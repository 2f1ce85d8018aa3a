#include "services/note_tag_rewriter.h"

#include "core/tags/tag_service_v2.h"
#include "enc_store_fixture.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <memory>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class NoteTagRewriterTest : public StoreTest {
protected:
    void SetUp() override {
        TagServiceV2::instance().resetForTesting();
        vault = freshVaultCopy();
        repo = openVault(vault);
    }
    void TearDown() override { TagServiceV2::instance().resetForTesting(); }

    // A note in the index and in memory; with v2 its tags are assignments.
    NoteEntry* addNote(const QString& id, const QStringList& tags, bool v2) {
        IndexRecord r;
        r.id = id;
        r.title = id;
        r.tags = tags;
        r.updated = 1234;
        repo->insertIndexRecord(r);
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
        auto reopened = openVault(vault);
        QMap<QString, IndexRecord> out;
        for (const auto& r : run(reopened->list())) out.insert(r.id, r);
        return out;
    }

    QString vault;
    std::shared_ptr<EncryptedRepo> repo;
    std::vector<std::unique_ptr<NoteEntry>> entries;
};

}  // namespace

TEST_F(NoteTagRewriterTest, RenameRewritesIndexAndMemoryKeepingUpdatedTimes) {
    NoteEntry* a = addNote(s("a"), {s("old"), s("x")}, false);
    NoteEntry* b = addNote(s("b"), {s("x"), s("new"), s("old")}, true);
    addNote(s("c"), {s("x")}, false);
    NoteTagRewriter rewriter(*repo);
    EXPECT_EQ(run(rewriter.renameTagInNotes(s("old"), s("new"), all())), 2);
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
    EXPECT_EQ(run(rewriter.renameTagInNotes(s("absent"), s("y"), all())), 0);
}

TEST_F(NoteTagRewriterTest, RemoveReportsRemovedAndFailedNotes) {
    NoteEntry* a = addNote(s("a"), {s("gone"), s("x")}, true);
    addNote(s("b"), {s("x")}, false);
    NoteTagRewriter rewriter(*repo);
    const TagRemovalResult none = run(rewriter.removeTagFromNotes(s("nothing"), all()));
    EXPECT_EQ(none.removed + none.failed, 0);
    const TagRemovalResult r = run(rewriter.removeTagFromNotes(s("gone"), all()));
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(a->meta.tagsV2->staticTagIds(), QStringList{s("x")});
    EXPECT_EQ(reopenedRecords()[s("a")].tags, QStringList{s("x")});

    // A store that cannot write: nothing changes in memory, every note is reported failed.
    auto locked = makeRepo();
    NoteTagRewriter failing(*locked);
    NoteEntry* c = addNote(s("c"), {s("t")}, false);
    const TagRemovalResult f = run(failing.removeTagFromNotes(s("t"), {c}));
    EXPECT_EQ(f.removed, 0);
    EXPECT_EQ(f.failed, 1);
    EXPECT_EQ(c->meta.legacyTags(), QStringList{s("t")});
    log::Capture capture;
    EXPECT_EQ(run(failing.renameTagInNotes(s("t"), s("u"), {c})), 0);
    EXPECT_TRUE(capture.contains(s("[TagRename] Failed to rename tag in notes: ")));
}
