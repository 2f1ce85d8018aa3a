#include "models/reminder_history.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ReminderHistoryEntry entry(const QString& note, qint64 at, const QString& action = "dismissed") {
    ReminderHistoryEntry e;
    e.noteId = note;
    e.title = "T " + note;
    e.remindAtMs = 100;
    e.actionAtMs = at;
    e.action = action;
    return e;
}

}  // namespace

TEST(ReminderHistory, ReadsMissingMembersWithTheirDefaults) {
    const auto read = reminder_history::parse(R"([{"noteId":"n1","actionAtMs":5},
        {"noteId":"n2","title":"T","remindAtMs":7.9,"actionAtMs":9,"action":"snoozed","newRemindAtMs":7}, {}])");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ((*read)[0].action, "dismissed");
    EXPECT_EQ((*read)[0].remindAtMs, 0);
    EXPECT_FALSE((*read)[0].newRemindAtMs);
    EXPECT_EQ((*read)[1].remindAtMs, 7);
    EXPECT_EQ((*read)[1].newRemindAtMs, 7);
    EXPECT_EQ((*read)[1].action, "snoozed");
    EXPECT_EQ((*read)[2].noteId, "");
}

TEST(ReminderHistory, RefusesWhatIsNotAListOfEntries) {
    for (const QString& text : {QString("{not json"), QString(R"({"noteId":"n"})"), QString("[1, 2]"), QString()}) {
        QString error;
        EXPECT_FALSE(reminder_history::parse(text, &error)) << text.toStdString();
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
    }
    EXPECT_TRUE(reminder_history::parse("[]"));
}

TEST(ReminderHistory, EncodesIndentedAndReadsBack) {
    QList<ReminderHistoryEntry> list{entry("a", 1, "auto_advanced"), entry("b", 2)};
    list[0].newRemindAtMs = 200;
    const QString text = reminder_history::encode(list);
    EXPECT_TRUE(text.contains("\n  {\n    \"noteId\": \"a\"")) << text.toStdString();
    EXPECT_EQ(text.count("newRemindAtMs"), 1);  // only where set
    EXPECT_LT(text.indexOf("\"title\""), text.indexOf("\"remindAtMs\""));
    EXPECT_EQ(reminder_history::parse(text), list);
}

TEST(ReminderHistory, RecentIsNewestFirstForTheNoteAndCapped) {
    QList<ReminderHistoryEntry> list;
    for (int i = 0; i < 15; ++i) list.push_back(entry("n", (i * 7) % 15));
    list.push_back(entry("other", 100));
    const auto ten = reminder_history::recent(list, 10, "n");
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.front().actionAtMs, 14);
    EXPECT_EQ(ten.back().actionAtMs, 5);
    for (const auto& e : ten) EXPECT_EQ(e.noteId, "n");
    EXPECT_EQ(reminder_history::recent(list, 200).size(), 16);
    EXPECT_EQ(reminder_history::recent(list, 200).front().noteId, "other");
    EXPECT_TRUE(reminder_history::recent(list, 0).isEmpty());
    EXPECT_EQ(list.front().actionAtMs, 0);  // the held order is untouched
}
