#include "core/ai/knowledge/knowledge_transaction.h"

#include "qstring_printer.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::knowledge;

TEST(KnowledgeTransactionTest, TheUndoWindowOnTheClock) {
    ScopedManualClock clock;
    KnowledgeApplyTransaction tx;
    EXPECT_EQ(tx.id().size(), 36);
    EXPECT_FALSE(tx.canUndo());  // open
    tx.markApplied();
    EXPECT_TRUE(tx.canUndo());
    clock->advance(200'000);
    tx.markApplied();  // the full window again from here
    clock->advance(299'999);
    EXPECT_TRUE(tx.canUndo());
    clock->advance(1);
    EXPECT_FALSE(tx.canUndo());  // expired
    EXPECT_TRUE(tx.applied());
    EXPECT_EQ(clock->pendingTimers(), 0);

    tx.markApplied();
    tx.cancelTimer();  // undone
    EXPECT_FALSE(tx.canUndo());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(KnowledgeTransactionTest, AClockThatJumpsClosesTheWindow) {
    ScopedManualClock clock;
    KnowledgeApplyTransaction tx;
    tx.markApplied();
    clock->setNowMs(clock->nowMs() + KnowledgeApplyTransaction::kUndoWindowMs);  // no timer fired
    EXPECT_FALSE(tx.canUndo());
}

TEST(KnowledgeTransactionTest, RecordsAsJson) {
    json::Object before;
    before["title"] = "Untitled";
    json::Object after;
    after["title"] = "Plan";
    const ChangeRecord title(ChangeField::noteTitle, before, after, QStringLiteral("n1"));
    const json::Object o = title.toJson();
    QStringList keys;
    for (const auto& m : o) keys << QString::fromUtf8(m.key().data(), qsizetype(m.key().size()));
    EXPECT_EQ(keys, (QStringList{"id", "noteId", "field", "oldValue", "newValue"}));
    EXPECT_EQ(json::getString(o, "field"), "noteTitle");
    EXPECT_EQ(json::getString(*json::optObject(o, "newValue"), "title"), "Plan");
    const ChangeRecord style(ChangeField::tagStyle, {}, {}, std::nullopt, QStringLiteral("t1"));
    EXPECT_EQ(json::getString(style.toJson(), "tagId"), "t1");
    EXPECT_FALSE(style.toJson().contains("noteId"));
    EXPECT_NE(title.id, style.id);
}
