#include "core/ai/knowledge/knowledge_apply.h"

#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

TEST(KnowledgeApplyTest, BatchTagsOfANote) {
    const struct {
        QStringList tags, add, remove, expected;
    } cases[] = {
        {{"a", "b"}, {"c"}, {}, {"a", "b", "c"}},
        {{"a", "b"}, {"a"}, {}, {"a", "b"}},           // already there
        {{"a", "b"}, {}, {"a", "x"}, {"b"}},           // a removal it lacks is nothing
        {{"a"}, {" c ", "", "c"}, {"a"}, {"c"}},       // names trimmed, once each
        {{}, {}, {"a"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(batchTagsOf(c.tags, c.add, c.remove), c.expected) << c.tags.join(',').toStdString();
}

namespace {
// The note door's tags, with the note password entered this session.
KnowledgeApplicator::TagWriter writerOf(TestVault& vault) {
    return [&vault](QString id, QStringList tags) {
        return vault.session().notes().tag(
            {.noteId = id, .tagNames = tags, .notePassword = vault.session().files().getCachedNpPassword(id)});
    };
}
}  // namespace

TEST(KnowledgeApplyTest, AppliesWritesOnlyChangedNotesAndUndoesWithinItsWindow) {
    ScopedManualClock clock;
    TestVault vault;
    const QString a = vault.add({.title = "A", .tags = {"work", "old"}, .updatedMs = 1000});
    const QString b = vault.add({.title = "B", .tags = {"plan"}, .updatedMs = 2000});
    const QString locked = vault.add({.title = "L", .tags = {"old"}, .notePassword = QStringLiteral("np")});
    vault.session().files().cacheNpPassword(locked, "np");
    auto tags = [&](const QString& id) { return vault.store().findRecord(id)->tags; };

    KnowledgeApplicator applicator(writerOf(vault));
    auto tx = std::make_shared<KnowledgeApplyTransaction>();
    EXPECT_FALSE(tx->canUndo());
    run(applicator.applyBatchTags(tx, {{a, tags(a)}, {b, tags(b)}, {locked, tags(locked)}}, {"plan"}, {"old"}));
    EXPECT_EQ(tags(a), (QStringList{"work", "plan"}));
    EXPECT_EQ(tags(b), QStringList{"plan"});
    EXPECT_EQ(tags(locked), QStringList{"plan"});
    ASSERT_EQ(tx->changes().size(), 2u);  // B already had it and lost nothing
    EXPECT_EQ(tx->changes()[0].noteId, a);
    EXPECT_TRUE(tx->canUndo());

    clock->advance(KnowledgeApplyTransaction::kUndoWindowMs - 1);
    EXPECT_TRUE(run(applicator.undoTransaction(tx)));
    EXPECT_EQ(tags(a), (QStringList{"work", "old"}));
    EXPECT_EQ(tags(locked), QStringList{"old"});
    EXPECT_FALSE(tx->canUndo());  // once
    EXPECT_FALSE(run(applicator.undoTransaction(tx)));
}

TEST(KnowledgeApplyTest, AnExpiredWindowUndoesNothing) {
    ScopedManualClock clock;
    TestVault vault;
    const QString a = vault.add({.title = "A", .tags = {"x"}});
    KnowledgeApplicator applicator(writerOf(vault));
    auto tx = std::make_shared<KnowledgeApplyTransaction>();
    run(applicator.applyBatchTags(tx, {{a, {"x"}}}, {"y"}, {}));
    clock->advance(KnowledgeApplyTransaction::kUndoWindowMs);
    log::Capture lines;
    EXPECT_FALSE(run(applicator.undoTransaction(tx)));
    EXPECT_TRUE(lines.contains("[KnowledgeApplicator] Cannot undo: timer expired or not applied"));
    EXPECT_EQ(vault.store().findRecord(a)->tags, (QStringList{"x", "y"}));
}

TEST(KnowledgeApplyTest, AFailedUndoIsLoggedAndTheRestIsUndone) {
    ScopedManualClock clock;
    TestVault vault;
    const QString a = vault.add({.title = "A", .tags = {"x"}});
    const QString gone = vault.add({.title = "Gone", .tags = {"x"}});
    KnowledgeApplicator applicator(writerOf(vault));
    auto tx = std::make_shared<KnowledgeApplyTransaction>();
    run(applicator.applyBatchTags(tx, {{a, {"x"}}, {gone, {"x"}}}, {}, {"x"}));
    EXPECT_TRUE(vault.store().findRecord(a)->tags.isEmpty());  // the last tag goes too
    run(vault.store().deleteForever(gone));
    log::Capture lines;
    EXPECT_TRUE(run(applicator.undoTransaction(tx)));
    EXPECT_TRUE(lines.contains(QStringLiteral("[KnowledgeApplicator] Undo failed for ") + gone));
    EXPECT_EQ(vault.store().findRecord(a)->tags, QStringList{"x"});
}
