#include "core/tags/tag_rename.h"

#include "core/tags/tag_service_v2.h"
#include "tag_service_test_access.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagRenameTest : public test::TagServiceFixture {
protected:
    void SetUp() override {
        TagServiceFixture::SetUp();
        load();
        // area > proj > ui, ui also under home; the note rewrite records its calls.
        run(service().createTag(s("area"), s("area")));
        run(service().createTag(s("home"), s("home")));
        run(service().createTag(s("proj"), s("proj"), {s("area")}));
        run(service().createTag(s("ui"), s("ui"), {s("home"), s("proj")}));
        run(service().updateTagAliases(s("proj"), {s("p")}));
        run(service().updateTagDescription(s("proj"), s("the project")));
        run(service().markTagUsed(s("proj")));
        run(service().setStyle(s("proj"), TagStyle::semanticStyle(SemanticColor::work)));
        service().onRenameTagInNotes = [this](QString oldId, QString newId) -> QCoro::Task<TagRenameInNotesResult> {
            calls << oldId + s(">") + newId;
            co_return TagRenameInNotesResult{failNotes ? 0 : 3, failNotes, failNotes ? s("disk full") : QString()};
        };
        service().onRemoveTagFromNotes = [](QString) -> QCoro::Task<TagRemovalResult> {
            co_return TagRemovalResult{0, 0};
        };
    }

    QStringList calls;
    int failNotes = 0;
};

}  // namespace

TEST_F(TagRenameTest, ReKeysTheTagKeepingItsFieldsStyleAndChildren) {
    const qint64 usedAt = *service().getTag(s("proj"))->lastUsedAt;
    const TagRenameOutcome out = run(TagRename::run(service(), s("proj"), s("  project ")));
    EXPECT_EQ(out.status, TagRenameStatus::renamed);
    EXPECT_EQ(out.notesRenamed, 3);
    EXPECT_EQ(calls, QStringList{s("proj>project")});

    const auto project = service().getTag(s("project"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, s("project"));
    EXPECT_EQ(project->parents, QStringList{s("area")});
    EXPECT_EQ(project->aliases, QStringList{s("p")});
    EXPECT_EQ(project->description, s("the project"));
    EXPECT_EQ(project->lastUsedAt, usedAt);
    EXPECT_EQ(service().getStyle(s("project")), TagStyle::semanticStyle(SemanticColor::work));
    // The new tag becomes the child's primary parent.
    EXPECT_EQ(service().getTag(s("ui"))->parents, (QStringList{s("project"), s("home")}));
    EXPECT_TRUE(service().graph().deletedTagIds().contains(s("proj")));
    EXPECT_FALSE(service().graph().tagIds().contains(s("proj")));

    // Read back from the files.
    load();
    EXPECT_EQ(service().getTag(s("project"))->aliases, QStringList{s("p")});
    EXPECT_EQ(service().getTag(s("ui"))->parents, (QStringList{s("project"), s("home")}));
}

TEST_F(TagRenameTest, RefusalsChangeNothing) {
    run(service().createTag(s("gone"), s("gone"), {s("home")}));
    run(service().updateTagDescription(s("gone"), s("kept in the bin")));
    ASSERT_TRUE(run(service().deleteTag(s("gone"))));
    const QByteArray graphBefore = doc(s("tag_graph_v2"));

    struct Case {
        const char* from;
        const char* to;
        TagRenameStatus status;
    };
    const Case cases[] = {
        {"proj", "ui", TagRenameStatus::exists},      {"proj", "gone", TagRenameStatus::binned},
        {"proj", "proj", TagRenameStatus::unchanged}, {"proj", "  ", TagRenameStatus::unchanged},
        {"nobody", "x", TagRenameStatus::missing},    {"gone", "x", TagRenameStatus::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(run(TagRename::run(service(), s(c.from), s(c.to))).status, c.status);
    }
    EXPECT_TRUE(calls.isEmpty());
    settle();
    EXPECT_EQ(doc(s("tag_graph_v2")), graphBefore);
    // The binned tag keeps what it had.
    const TagNode* gone = service().graph().node(s("gone"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->description, s("kept in the bin"));
}

TEST_F(TagRenameTest, ANoteRewriteThatFailsChangesNothingAndSaysWhy) {
    failNotes = 2;
    const QByteArray graphBefore = doc(s("tag_graph_v2"));
    const TagRenameOutcome out = run(TagRename::run(service(), s("proj"), s("project")));
    EXPECT_EQ(out.status, TagRenameStatus::failed);
    EXPECT_EQ(out.error, s("disk full"));
    EXPECT_FALSE(service().getTag(s("project")));
    EXPECT_TRUE(service().graph().tagIds().contains(s("proj")));
    EXPECT_EQ(service().getTag(s("ui"))->parents, (QStringList{s("home"), s("proj")}));
    settle();
    EXPECT_EQ(doc(s("tag_graph_v2")), graphBefore);
}

TEST_F(TagRenameTest, ARefusedDeleteOfTheOldTagIsReported) {
    service().onRemoveTagFromNotes = [](QString) -> QCoro::Task<TagRemovalResult> { co_return TagRemovalResult{0, 1}; };
    const TagRenameOutcome out = run(TagRename::run(service(), s("proj"), s("project")));
    EXPECT_EQ(out.status, TagRenameStatus::oldKept);
    EXPECT_TRUE(service().getTag(s("project")));
    EXPECT_TRUE(service().graph().tagIds().contains(s("proj")));
}

TEST_F(TagRenameTest, CreateOrReuseTakesLiveRestoresBinnedOrCreates) {
    run(service().createTag(s("old"), s("old"), {s("area")}));
    run(service().updateTagAliases(s("old"), {s("o")}));
    ASSERT_TRUE(run(service().deleteTag(s("old"))));

    const CreatedTag live = run(createOrReuseTag(service(), s(" proj ")));
    EXPECT_EQ(live.id, s("proj"));
    EXPECT_EQ(live.how, TagCreation::existing);
    EXPECT_EQ(service().getTag(s("proj"))->aliases, QStringList{s("p")});

    const CreatedTag binned = run(createOrReuseTag(service(), s("old")));
    EXPECT_EQ(binned.how, TagCreation::restored);
    const auto restored = service().getTag(s("old"));
    ASSERT_TRUE(restored && restored->isLive());
    EXPECT_EQ(restored->parents, QStringList{s("area")});
    EXPECT_EQ(restored->aliases, QStringList{s("o")});

    const CreatedTag fresh = run(createOrReuseTag(service(), s("work")));
    EXPECT_EQ(fresh.how, TagCreation::created);
    EXPECT_EQ(service().getTag(s("work"))->name, s("work"));

    EXPECT_TRUE(run(createOrReuseTag(service(), s("   "))).id.isEmpty());
}
