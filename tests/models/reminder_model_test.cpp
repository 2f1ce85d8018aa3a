#include "models/reminder_model.h"

#include "qstring_printer.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(ReminderModelTest, AbsentKeysTakeTheirDefaults) {
    const StandaloneReminder r = StandaloneReminder::fromJson(json::parseObject(
        R"({"id":"r1","start_at":1700000000000.9,"created_at":1,"updated_at":2,"source":"odd"})"));
    EXPECT_EQ(r.id, "r1");
    EXPECT_EQ(r.title, "");
    EXPECT_EQ(r.startAtMs, 1700000000000);  // numbers are truncated
    EXPECT_FALSE(r.isAllDay);
    EXPECT_EQ(r.alertsBefore, QList<int>{0});
    EXPECT_EQ(r.source, ReminderSource::standalone);
    EXPECT_EQ(r.status, ReminderStatus::active);
    EXPECT_TRUE(r.exceptions.isEmpty());
    EXPECT_FALSE(r.isRecurring());
}

TEST(ReminderModelTest, RequiredKeysAndWrongTypesAreRefused) {
    for (const char* text : {R"({"id":"r","created_at":1,"updated_at":2})",             // no start_at
                             R"({"start_at":1,"created_at":1,"updated_at":2})",          // no id
                             R"({"id":"r","start_at":"soon","created_at":1,"updated_at":2})",
                             R"({"id":"r","start_at":1,"created_at":1,"updated_at":2,"alerts_before":["x"]})",
                             // minutes no integer holds: refused, never converted unchecked
                             R"({"id":"r","start_at":1,"created_at":1,"updated_at":2,"alerts_before":[6e115]})",
                             R"({"id":"r","start_at":1,"created_at":1,"updated_at":2,"alerts_before":[-2147483649]})",
                             R"({"id":"r","start_at":1,"created_at":1,"updated_at":2,"exceptions":[{"action":"x"}]})"}) {
        EXPECT_THROW(StandaloneReminder::fromJson(json::parseObject(QString::fromUtf8(text))), AppError) << text;
    }
}

TEST(ReminderModelTest, WritesKeysInOrderLeavingUnsetOnesOut) {
    StandaloneReminder r;
    r.id = "r2";
    r.title = "Call";
    r.startAtMs = 10;
    r.linkedNoteId = "n1";
    r.source = ReminderSource::linkedNote;
    r.status = ReminderStatus::dismissed;
    r.alertsBefore = {5, 15};
    r.createdAtMs = 1;
    r.updatedAtMs = 2;
    EXPECT_EQ(json::write(r.toJson()),
              R"({"id":"r2","title":"Call","start_at":10,"is_all_day":false,"alerts_before":[5,15],)"
              R"("linked_note_id":"n1","source":"linkedNote","status":"dismissed","created_at":1,"updated_at":2})");
    r.exceptions.push_back({.occurrenceStartMs = 10, .action = "snoozed", .actionAtMs = 11, .snoozedUntilMs = 20});
    EXPECT_EQ(StandaloneReminder::fromJson(r.toJson()), r);
}
