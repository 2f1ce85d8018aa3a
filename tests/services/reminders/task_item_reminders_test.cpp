#include "services/reminders/task_item_reminders.h"

#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "models/primary_note_document.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kNow = 1'700'000'000'000;
constexpr qint64 kMin = 60'000;

json::Object task(const QString& id, const QString& text, bool checked, std::optional<qint64> due,
                  std::optional<qint64> lead) {
    json::Object attrs;
    attrs["checked"] = checked;
    attrs["indent"] = 0;
    if (due) attrs["dueDateMs"] = *due;
    if (lead) attrs["reminderMinutesBefore"] = *lead;
    return doc::textBlock(id, doc::block::todoItem, doc::FormatText{text, {}}, std::move(attrs), true);
}

json::Object primaryWith(std::vector<json::Object> blocks) {
    json::Object primary = primaryDocumentSkeleton("n1", "Plan", "note", 1, "p0");
    json::Object body = doc::bodyOf(std::move(blocks));
    body["payload_kind"] = kPrimaryPayloadKind;
    primary["doc"] = std::move(body);
    return primary;
}

}  // namespace

TEST(TaskItemRemindersTest, EachTaskWithADueTimeAndALeadIsReadAndTheComingOnesArmed) {
    struct Case {
        const char* what;
        json::Object block;
        bool read;
        bool armed;
    };
    const qint64 due = kNow + 60 * kMin;
    const std::vector<Case> cases = {
        {"open, alert ahead", task("t1", "Call the bank", false, due, 15), true, true},
        {"done", task("t2", "Done already", true, due, 15), true, false},
        {"alert passed, due still ahead", task("t3", "Soon", false, due, 90), true, false},
        {"no lead", task("t4", "Due only", false, due, std::nullopt), false, false},
        {"a lead of 0 reminds of nothing", task("t5", "Zero", false, due, 0), false, false},
        {"a lead without a due time", task("t6", "Lead only", false, std::nullopt, 15), false, false},
        {"a paragraph", doc::textBlock("p1", doc::block::paragraph, doc::FormatText{"text", {}}, json::Object()), false,
         false},
    };
    std::vector<json::Object> blocks;
    for (const Case& c : cases) blocks.push_back(c.block);
    const QList<TaskItemReminder> read = taskItemRemindersOf(primaryWith(blocks));
    const QList<TaskItemReminder> armed = taskItemRemindersToArm(read, kNow);
    for (const Case& c : cases) {
        const QString id = doc::blockId(c.block);
        EXPECT_EQ(taskItemReminderOf(read, id).has_value(), c.read) << c.what;
        EXPECT_EQ(taskItemReminderOf(armed, id).has_value(), c.armed) << c.what;
    }
    const std::optional<TaskItemReminder> first = taskItemReminderOf(armed, "t1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "Call the bank");
    EXPECT_EQ(first->alertAtMs(), due - 15 * kMin);
}

// A note kept as Markdown holds its task's reminder in a comment; the editor reads it so, and so
// is it armed.
TEST(TaskItemRemindersTest, AMarkdownTaskLineKeepsItsReminder) {
    const test::ScopedTimeZone tz("Asia/Shanghai");
    json::Object primary = primaryWith({doc::rawMarkdownBlock(doc::kMarkdownOnlyBlockId,
                                                              "# Plan\n\n- [ ] Pay rent <!-- due:2030-05-01T09:00:00.000 remind:30 -->\n"
                                                              "- [x] Old <!-- due:2030-05-01T09:00:00.000 remind:30 -->\n")});
    const QList<TaskItemReminder> read = taskItemRemindersOf(primary);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].text, "Pay rent");
    EXPECT_EQ(read[0].dueMs, QDateTime(QDate(2030, 5, 1), QTime(9, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(read[0].minutesBefore, 30);
    EXPECT_FALSE(read[0].done);
    EXPECT_TRUE(read[1].done);
    EXPECT_EQ(taskItemRemindersToArm(read, kNow).size(), 1);
}

TEST(TaskItemRemindersTest, ADocumentWithoutABodyHoldsNone) {
    json::Object primary = primaryWith({});
    primary.erase("doc");
    EXPECT_TRUE(taskItemRemindersOf(primary).isEmpty());
    EXPECT_TRUE(taskItemRemindersOf(json::Object()).isEmpty());
}
