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

namespace {

StandaloneReminder fullReminder() {
    StandaloneReminder r;
    r.id = "r3";
    r.title = "Pay rent";
    r.description = "flat";
    r.startAtMs = 100;
    r.endAtMs = 200;
    r.recurringPattern = "monthly";
    r.linkedNoteId = "n1";
    r.linkedNoteTitleSnapshot = "Home";
    r.source = ReminderSource::linkedNote;
    r.status = ReminderStatus::completed;
    r.completedAtMs = 150;
    r.dismissedAtMs = 160;
    r.exceptions = {{.occurrenceStartMs = 100, .action = "skipped", .actionAtMs = 101}};
    r.color = "#ff0000";
    r.createdAtMs = 1;
    r.updatedAtMs = 2;
    return r;
}

}  // namespace

TEST(ReminderModelTest, CopyWithChangesOnlyWhatIsGiven) {
    const StandaloneReminder source = fullReminder();
    EXPECT_EQ(source.copyWith(), source);

    const StandaloneReminder copy = source.copyWith({.title = QString("Pay the rent"),
                                                     .startAtMs = 300,
                                                     .alertsBefore = QList<int>{0, 15},
                                                     .status = ReminderStatus::active,
                                                     .dismissedMs = 400,
                                                     .updatedMs = 5});
    StandaloneReminder expected = source;
    expected.title = "Pay the rent";
    expected.startAtMs = 300;
    expected.alertsBefore = {0, 15};
    expected.status = ReminderStatus::active;
    expected.dismissedAtMs = 400;
    expected.updatedAtMs = 5;
    EXPECT_EQ(copy, expected);
}

TEST(ReminderModelTest, CopyWithClearsTimesAndClearWinsOverANewDismissal) {
    const StandaloneReminder source = fullReminder();
    const StandaloneReminder copy =
        source.copyWith({.dismissedMs = 400, .clearCompletedMs = true, .clearDismissedMs = true});
    EXPECT_FALSE(copy.completedAtMs.has_value());
    EXPECT_FALSE(copy.dismissedAtMs.has_value());
    EXPECT_EQ(source.completedAtMs, 150);
    EXPECT_EQ(source.dismissedAtMs, 160);
}

TEST(ReminderModelTest, AddingToACopysExceptionsLeavesTheSourceAlone) {
    const StandaloneReminder source = fullReminder();
    StandaloneReminder snapshot = source.copyWith();
    snapshot.exceptions.push_back({.occurrenceStartMs = 200, .action = "dismissed", .actionAtMs = 201});
    EXPECT_EQ(source.exceptions.size(), 1);
    EXPECT_EQ(snapshot.exceptions.size(), 2);
}
