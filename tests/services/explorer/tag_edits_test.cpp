#include "services/explorer/tag_edits.h"

#include "core/tags/tag_service_v2.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

class TagEditsTest : public ::testing::Test {
protected:
    TagEditsTest() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        engine.attach(vault.sessionShared());
    }
    ~TagEditsTest() override {
        engine.detach();
        AppPaths::setAppDataDirOverride({});
    }
    TagServiceV2& tags() { return vault.session().tags(); }
    std::optional<qint64> order(const QString& id) { return tags().graph().node(id)->sortOrder; }
    QStringList parents(const QString& id) { return tags().graph().node(id)->parents; }
    QStringList rootNames() {
        QStringList out;
        for (const TagTreeNode& n : buildTagGraphTree(engine.notes(), tags().graph(), "custom", engine.tagNames()).roots) out << n.name;
        return out;
    }

    test::TempDir settingsDir;
    TestVault vault;
    NoteListEngine engine;
};

}  // namespace

TEST_F(TagEditsTest, ANoteDroppedOnATagGetsItAtTheEndWithItsUpdatedTimeKept) {
    const QString id = vault.add({.title = "Trip", .tags = {"travel"}, .updatedMs = 5000});
    run(engine.scan());
    const Entry note = engine.find(id);
    EXPECT_FALSE(acceptsNoteDrop(*note, "travel", false, engine.tagNames()));   // it has it already
    EXPECT_FALSE(acceptsNoteDrop(*note, "(Untagged)", true, engine.tagNames())); // the untagged row takes no notes
    EXPECT_TRUE(acceptsNoteDrop(*note, "plans", false, engine.tagNames()));
    TagEdits edits(engine);
    run(edits.addTagToNote(id, "plans"));
    const IndexRecord record = *vault.store().findRecord(id);
    EXPECT_EQ(record.tags, (QStringList{"travel", "plans"}));
    EXPECT_EQ(record.updated, 5000);
    EXPECT_EQ(treeTagsOf(*engine.find(id), engine.tagNames()), (QStringList{"travel", "plans"}));
}

TEST_F(TagEditsTest, APlainDropReordersSiblingsAndNumbersThemByHundreds) {
    run(tags().createTag("Inbox", "Inbox"));
    run(tags().createTag("Ideas", "Ideas"));
    run(tags().createTag("Travel", "Travel"));
    run(tags().reorderSiblings({"Inbox", "Ideas"}));
    vault.add({.title = "n", .tags = {"Inbox", "Ideas", "Travel"}});
    run(engine.scan());
    EXPECT_EQ(rootNames(), (QStringList{"Inbox", "Ideas", "Travel"}));
    TagEdits edits(engine);
    ASSERT_TRUE(run(edits.reorder("Travel", "Inbox", true)));
    EXPECT_EQ(order("Travel"), 100);
    EXPECT_EQ(order("Inbox"), 200);
    EXPECT_EQ(order("Ideas"), 300);
    EXPECT_EQ(rootNames(), (QStringList{"Travel", "Inbox", "Ideas"}));
    ASSERT_TRUE(run(edits.reorder("Travel", "Ideas", false)));
    EXPECT_EQ(rootNames(), (QStringList{"Inbox", "Ideas", "Travel"}));
}

TEST_F(TagEditsTest, NestingReplacesTheParentsAndDescendantsAreRefused) {
    run(tags().createTag("Work", "Work"));
    run(tags().createTag("Home", "Home"));
    run(tags().createTag("Plans", "Plans", {"Work", "Home"}));
    run(tags().createTag("Q1", "Q1", {"Plans"}));
    run(engine.scan());
    const TagGraph& graph = tags().graph();
    EXPECT_FALSE(acceptsTagDrop(graph, "Plans", "Plans"));
    EXPECT_FALSE(acceptsTagDrop(graph, "Plans", "Q1"));   // its own child
    EXPECT_TRUE(acceptsTagDrop(graph, "Q1", "Home"));
    TagEdits edits(engine);
    // Different parents: a plain drop changes nothing.
    EXPECT_FALSE(run(edits.reorder("Q1", "Home", true)));
    EXPECT_EQ(parents("Q1"), QStringList{"Plans"});
    EXPECT_FALSE(run(edits.nest("Plans", "Q1")));
    ASSERT_TRUE(run(edits.nest("Plans", "Home")));
    EXPECT_EQ(parents("Plans"), QStringList{"Home"});
    ASSERT_TRUE(run(edits.makeRoot("Plans")));
    EXPECT_TRUE(parents("Plans").isEmpty());
    EXPECT_FALSE(run(edits.makeRoot("No such tag")));
}
