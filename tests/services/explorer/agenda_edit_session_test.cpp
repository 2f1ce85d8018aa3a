#include "services/explorer/agenda_edit_session.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "services/store/index_record.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

qint64 at(int y, int m, int d, int h, int min, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch();
}

CalReminderItem noteRow(const QString& noteId, qint64 time) { return {.noteId = noteId, .title = noteId, .timeMs = time}; }

}  // namespace

TEST(AgendaEditSessionTest, NewRowsStartAtTheNextQuarterHour) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        qint64 now, expected;
    } cases[] = {
        {at(2027, 1, 4, 10, 14), at(2027, 1, 4, 10, 15)},
        {at(2027, 1, 4, 10, 15), at(2027, 1, 4, 10, 30)},
        {at(2027, 1, 4, 10, 59, 59), at(2027, 1, 4, 11, 0)},
        {at(2027, 1, 4, 23, 50), at(2027, 1, 5, 0, 0)},
        {at(2027, 12, 31, 23, 45), at(2028, 1, 1, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(nextQuarterHour(c.now), c.expected) << QDateTime::fromMSecsSinceEpoch(c.now).toString().toStdString();
    const EditRow row = EditableReminderRow::newRow(at(2027, 1, 4, 10, 14));
    EXPECT_EQ(row->kind, "new");
    EXPECT_TRUE(row->isNew && row->isModified && !row->isCompleted);
    EXPECT_EQ(row->id.size(), 36);
    EXPECT_NE(EditableReminderRow::newRow(0)->id, row->id);
}

TEST(AgendaEditSessionTest, CountsFollowDeletesTogglesAndBlankNewRows) {
    AgendaEditSession session(editRowsFor({noteRow("a", 1), noteRow("b", 2)}, {}, {}));
    EXPECT_FALSE(session.isDirty());

    const EditRow blank = session.addNewRow(0);
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(session.dirtyCount(), 1);
    EXPECT_TRUE(session.createdRows().isEmpty());  // a blank new row is counted, not saved
    blank->title = QStringLiteral("   ");
    EXPECT_TRUE(session.createdRows().isEmpty());
    blank->title = QStringLiteral("Call");
    EXPECT_EQ(session.createdRows().size(), 1);
    EXPECT_EQ(session.dirtyCount(), 1);  // new and modified: once

    session.toggleComplete("a_1");
    session.toggleComplete("a_1");
    EXPECT_FALSE(session.row("a_1")->isCompleted);
    EXPECT_EQ(session.modifiedRows().size(), 1);  // toggled back, still modified
    EXPECT_EQ(session.dirtyCount(), 2);

    session.deleteRow(blank->id);
    EXPECT_TRUE(session.deletedIds().isEmpty());  // a new row leaves no trace
    session.deleteRow("b_2");
    session.deleteRow("nothing");
    EXPECT_EQ(session.deletedIds(), QStringList({"b_2"}));
    EXPECT_EQ(session.rows().size(), 1);
    EXPECT_EQ(session.dirtyCount(), 2);
}

// A repeating note reminder's row starts from the note's stored rule, so editing its time keeps it.
TEST(AgendaEditSessionTest, RowsCarryTheirStoredRepeatRules) {
    IndexRecord daily;
    daily.id = QStringLiteral("n1");
    daily.setRecurringPattern(QStringLiteral("custom"));
    daily.setRecurringDays(QStringLiteral("1,3"));
    daily.setRecurringEndMs(99);
    StandaloneReminder weekly;
    weekly.id = QStringLiteral("r1");
    weekly.recurringPattern = QStringLiteral("weekly");
    const QList<CalReminderItem> rows = {noteRow("n1", 5),
                                         {.reminderId = "r1", .title = "w", .timeMs = 6, .isStandalone = true},
                                         {.reminderId = "gone", .title = "g", .timeMs = 7, .isStandalone = true},
                                         {.noteId = "n1", .title = "due", .timeMs = 8, .isDue = true}};
    const QList<EditRow> edit = editRowsFor(rows, {weekly}, {daily});
    ASSERT_EQ(edit.size(), 4);
    EXPECT_EQ(edit[0]->kind, "note");
    EXPECT_EQ(edit[0]->recurringPattern, "custom");
    EXPECT_EQ(edit[0]->recurringDays, "1,3");
    EXPECT_EQ(edit[0]->recurringEndMs, 99);
    EXPECT_EQ(edit[1]->kind, "standalone");
    EXPECT_EQ(edit[1]->recurringPattern, "weekly");
    EXPECT_FALSE(edit[2]->recurringPattern);  // the store lacks it
    EXPECT_EQ(edit[3]->kind, "task_due");
    EXPECT_FALSE(edit[3]->recurringPattern);  // a due row has no rule
    EXPECT_EQ(edit[3]->id, "n1_8");
}
