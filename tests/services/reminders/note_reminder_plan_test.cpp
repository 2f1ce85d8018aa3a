#include "services/reminders/note_reminder_plan.h"

#include "qstring_printer.h"
#include "services/store/index_record.h"
#include "scoped_time_zone.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kDay = 24 * 60 * kMin;
constexpr qint64 kNow = 1'700'000'000'000;

IndexRecord note(const QString& id, std::optional<qint64> at, std::optional<qint64> fired = std::nullopt) {
    IndexRecord r;
    r.id = id;
    r.title = "  " + id + " ";
    r.setRemindAtMs(at);
    r.setRemindFiredMs(fired);
    return r;
}

}  // namespace

TEST(NoteReminderPlan, ArmsWhatIsAheadAndShowsWhatWasMissedThisWeek) {
    IndexRecord trashed = note("trashed", kNow + kMin);
    trashed.trashed = true;
    IndexRecord untitled = note("", kNow + 2 * kMin);
    const QList<IndexRecord> records = {
        note("ahead", kNow + kMin),       note("none", std::nullopt),
        note("fired", kNow - kDay, kNow - kDay), note("two-days", kNow - 2 * kDay),
        note("eight-days", kNow - 8 * kDay), note("now", kNow),
        note("seven-days-23h", kNow - 8 * kDay + kMin),
        trashed,                          untitled,
    };
    const NoteReminderPlan plan = planNoteReminders(records, kNow);
    EXPECT_EQ(plan.arm, (QList<NoteReminderItem>{{"ahead", "ahead", kNow + kMin}, {"", "Untitled", kNow + 2 * kMin}}));
    EXPECT_EQ(plan.missed, (QList<NoteReminderItem>{{"two-days", "two-days", kNow - 2 * kDay},
                                                    {"now", "now", kNow},
                                                    {"seven-days-23h", "seven-days-23h", kNow - 8 * kDay + kMin}}));
    EXPECT_EQ(plan.stale, (QList<NoteReminderItem>{{"eight-days", "eight-days", kNow - 8 * kDay}}));
}

TEST(NoteReminderPlan, AFiredReminderIsMarkedOrMovesToItsNextRepeat) {
    const qint64 at = kNow - kMin;
    struct Case {
        const char* name;
        IndexRecord record;
        qint64 firedAt;  // the time the timer was armed for
        std::optional<NoteReminderAfterFire> expected;
    };
    IndexRecord daily = note("daily", at);
    daily.setRecurringPattern(QStringLiteral("daily"));
    IndexRecord dailyLate = note("late", at - 3 * kDay);
    dailyLate.setRecurringPattern(QStringLiteral("daily"));
    IndexRecord ended = note("ended", at);
    ended.setRecurringPattern(QStringLiteral("daily"));
    ended.setRecurringEndMs(at + kDay / 2);
    const Case cases[] = {
        {"single", note("n", at), at, NoteReminderAfterFire{at, kNow}},
        {"already fired elsewhere", note("n", at, at), at, std::nullopt},
        {"moved meanwhile", note("n", at + kMin), at, std::nullopt},
        {"cleared meanwhile", note("n", std::nullopt), at, std::nullopt},
        {"daily: the next day", daily, at, NoteReminderAfterFire{at + kDay, std::nullopt}},
        {"daily three days late: the next day after now", dailyLate, at - 3 * kDay,
         NoteReminderAfterFire{at + kDay, std::nullopt}},
        {"repeats ended: marked", ended, at, NoteReminderAfterFire{at, kNow}},
    };
    test::ScopedTimeZone zone("UTC");
    for (const Case& c : cases) {
        const std::optional<NoteReminderAfterFire> got = noteReminderAfterFire(c.record, c.firedAt, kNow);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->remindAtMs, c.expected->remindAtMs) << c.name;
        EXPECT_EQ(got->remindFiredMs, c.expected->remindFiredMs) << c.name;
    }
}

// A repeating reminder another client marked fired moves on to its first repeat after now (one
// step alone could stay in the past and never fire again); one whose repeats ended, or that does
// not repeat, stays as it is.
TEST(NoteReminderPlan, AFiredRepeatMovesOnToItsFirstRepeatAfterNow) {
    test::ScopedTimeZone zone("UTC");
    const qint64 yesterdayNine = kNow - kDay - kMin;  // a minute after "now" a day on
    IndexRecord daily = note("daily", yesterdayNine, yesterdayNine);
    daily.setRecurringPattern(QStringLiteral("daily"));
    IndexRecord weekAgo = note("week-ago", kNow - 7 * kDay - kMin, kNow - 7 * kDay);
    weekAgo.setRecurringPattern(QStringLiteral("daily"));
    IndexRecord ended = note("ended", yesterdayNine, yesterdayNine);
    ended.setRecurringPattern(QStringLiteral("daily"));
    ended.setRecurringEndMs(kNow - kMin);
    const NoteReminderPlan plan =
        planNoteReminders({daily, weekAgo, ended, note("single", yesterdayNine, yesterdayNine)}, kNow);
    EXPECT_EQ(plan.advance, (QList<NoteReminderItem>{{"daily", "daily", kNow + kDay - kMin},
                                                    {"week-ago", "week-ago", kNow + kDay - kMin}}));
    EXPECT_TRUE(plan.arm.isEmpty());
    EXPECT_TRUE(plan.missed.isEmpty());
}
