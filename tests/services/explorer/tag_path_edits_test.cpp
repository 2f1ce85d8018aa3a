#include "services/explorer/tag_path_edits.h"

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

QString key(QStringList parts) { return parts.join(kPathSeparator); }

class TagPathEditsTest : public ::testing::Test {
protected:
    TagPathEditsTest() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        engine.attach(vault.sessionShared());
    }
    ~TagPathEditsTest() override {
        engine.detach();
        AppPaths::setAppDataDirOverride({});
    }
    QStringList tags(const QString& id) { return vault.store().findRecord(id)->tags; }

    test::TempDir settingsDir;
    TestVault vault;
    NoteListEngine engine;
};

}  // namespace

TEST(TagPathRulesTest, WhatMayDropWhereAndWhatARenameLeaves) {
    EXPECT_FALSE(acceptsPathDrop("Work", "Work"));
    EXPECT_FALSE(acceptsPathDrop("Work", key({"Work", "Plans"})));  // into itself
    EXPECT_TRUE(acceptsPathDrop(key({"Work", "Plans"}), "Work"));
    EXPECT_TRUE(acceptsPathDrop("Work", "Work2"));
    const QStringList work = {"Work"}, home = {"Home", "Work"};
    EXPECT_EQ(renamedPath({"Work", "Plans", "x"}, work, home), (QStringList{"Home", "Work", "Plans", "x"}));
    EXPECT_EQ(renamedPath({"Work2"}, work, home), std::nullopt);
    EXPECT_EQ(renamedPath({"Plans"}, {"Work", "Plans"}, {"Work", "Goals"}), std::nullopt);
}

TEST_F(TagPathEditsTest, MovingAPathRewritesEveryNoteBeneathItHiddenOnesToo) {
    const QString a = vault.add({.title = "a", .tags = {"Work", "Plans"}, .updatedMs = 1000});
    const QString b = vault.add({.title = "b", .tags = {"Work"}, .hidden = true, .updatedMs = 2000});
    const QString c = vault.add({.title = "c", .tags = {"Work2"}});
    run(engine.scan());
    TagPathEdits edits(engine);
    int matched = 0;
    EXPECT_EQ(run(edits.movePath("Work", "Home", &matched)), TagPathEdits::MoveResult::moved);
    EXPECT_EQ(matched, 2);
    EXPECT_EQ(tags(a), (QStringList{"Home", "Work", "Plans"}));
    EXPECT_EQ(tags(b), (QStringList{"Home", "Work"}));
    EXPECT_EQ(tags(c), QStringList{"Work2"});
    EXPECT_EQ(vault.store().findRecord(a)->updated, 1000);
    EXPECT_EQ(treeTagsOf(*engine.find(a), engine.tagNames()), (QStringList{"Home", "Work", "Plans"}));
    EXPECT_EQ(run(edits.movePath("Home", key({"Home", "Work"}))), TagPathEdits::MoveResult::intoItself);
    EXPECT_EQ(tags(b), (QStringList{"Home", "Work"}));
    // A child dropped on its own parent changes nothing and still counts its notes.
    EXPECT_EQ(run(edits.movePath(key({"Home", "Work", "Plans"}), key({"Home", "Work"}), &matched)),
              TagPathEdits::MoveResult::moved);
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(run(edits.renamePath("Nowhere", "Else")), 0);
}

TEST_F(TagPathEditsTest, ANoteDroppedOnAPathTakesItAsItsWholeTagList) {
    const QString n = vault.add({.title = "n", .tags = {"Inbox", "Ideas", "Travel"}});
    run(engine.scan());
    EXPECT_FALSE(acceptsNoteOnPath(*engine.find(n), key({"Inbox", "Ideas", "Travel"}), engine.tagNames()));
    EXPECT_TRUE(acceptsNoteOnPath(*engine.find(n), key({"Work", "Plans"}), engine.tagNames()));
    TagPathEdits edits(engine);
    run(edits.moveNoteToPath(n, key({"Work", "Plans"})));
    EXPECT_EQ(tags(n), (QStringList{"Work", "Plans"}));
}

TEST_F(TagPathEditsTest, AFailedRenameReadsTheListAgainBeforeItIsTold) {
    const QString a = vault.add({.title = "a", .tags = {"Work"}});
    run(engine.scan());
    TagPathEdits edits(engine);
    const quint64 before = engine.catalog()->scanGeneration();
    vault.store().lock();  // the index refuses changes now
    EXPECT_ANY_THROW(run(edits.renamePath("Work", "Home")));
    EXPECT_GT(engine.catalog()->scanGeneration(), before);  // read again before the error
    EXPECT_EQ(treeTagsOf(*engine.find(a), engine.tagNames()), QStringList{"Work"});
    EXPECT_EQ(tags(a), QStringList{"Work"});
}
