#include "services/reminders/reminder_recurrence.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

const char* const kZones[] = {"Asia/Shanghai", "Europe/Berlin", "America/New_York"};
constexpr auto kFormat = "yyyy-MM-dd HH:mm:ss.zzz";

qint64 localMs(const char* text) {
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QString::fromLatin1(kFormat));
    EXPECT_TRUE(t.isValid()) << text;
    return t.toMSecsSinceEpoch();
}

struct Case {
    const char* what;
    const char* from;  // local wall-clock time
    const char* pattern;
    std::optional<QString> days;
    const char* expected;  // local wall-clock time; nullptr: nothing
};

// Expectations are wall-clock times, the same in every zone; the dates sit on the summer-time
// changes of Berlin (29 March, 25 October 2026) and New York (8 March, 1 November 2026).
const Case kCases[] = {
    {"daily keeps seconds over the spring change", "2026-03-28 10:00:30.500", "daily", {}, "2026-03-29 10:00:30.500"},
    {"daily over New York's spring change", "2026-03-07 22:15:00.000", "daily", {}, "2026-03-08 22:15:00.000"},
    {"weekly over the autumn change", "2026-10-20 08:00:00.000", "weekly", {}, "2026-10-27 08:00:00.000"},
    {"biweekly over New York's autumn change", "2026-10-25 07:45:12.250", "biweekly", {}, "2026-11-08 07:45:12.250"},
    {"monthly drops seconds, 31st to 28 February", "2026-01-31 10:30:45.500", "monthly", {}, "2026-02-28 10:30:00.000"},
    {"monthly 31st to 29 February of a leap year", "2024-01-31 10:30:00.000", "monthly", {}, "2024-02-29 10:30:00.000"},
    {"monthly 31st to 30 April over the spring change",
     "2026-03-31 07:05:00.000",
     "monthly",
     {},
     "2026-04-30 07:05:00.000"},
    {"monthly December to January", "2025-12-15 18:00:00.000", "monthly", {}, "2026-01-15 18:00:00.000"},
    {"yearly 29 February to 28 February", "2024-02-29 09:00:00.000", "yearly", {}, "2025-02-28 09:00:00.000"},
    {"weekdays Friday to Monday", "2026-01-02 09:00:10.000", "weekdays", {}, "2026-01-05 09:00:00.000"},
    {"weekdays Saturday to Monday over the spring change",
     "2026-03-28 09:00:00.000",
     "weekdays",
     {},
     "2026-03-30 09:00:00.000"},
    {"weekdays Sunday to Monday", "2026-01-04 09:00:00.000", "weekdays", {}, "2026-01-05 09:00:00.000"},
    {"custom Wednesday to Friday", "2026-01-07 12:00:00.000", "custom", QString("1,3,5"), "2026-01-09 12:00:00.000"},
    {"custom same weekday a week on", "2026-01-07 12:00:00.000", "custom", QString("3"), "2026-01-14 12:00:00.000"},
    {"custom spaces and junk parts", "2026-01-07 12:00:00.000", "custom", QString(" 1 , x, 5 "),
     "2026-01-09 12:00:00.000"},
    {"custom without a number", "2026-01-07 12:00:00.000", "custom", QString("x,y"), nullptr},
    {"custom empty list", "2026-01-07 12:00:00.000", "custom", QString(""), nullptr},
    {"custom absent list", "2026-01-07 12:00:00.000", "custom", std::nullopt, nullptr},
    {"custom numbers out of range", "2026-01-07 12:00:00.000", "custom", QString("0,8"), nullptr},
    {"unknown pattern", "2026-01-07 12:00:00.000", "hourly", {}, nullptr},
    {"lunar Spring Festival 2023 to 2024", "2023-01-22 08:00:00.000", "lunar_yearly", {}, "2024-02-10 08:00:00.000"},
    {"lunar Spring Festival 2024 to 2025", "2024-02-10 08:00:30.000", "lunar_yearly", {}, "2025-01-29 08:00:00.000"},
    {"lunar Spring Festival 2025 to 2026", "2025-01-29 08:00:00.000", "lunar_yearly", {}, "2026-02-17 08:00:00.000"},
    {"lunar Mid-Autumn 2025 to 2026", "2025-10-06 20:00:00.000", "lunar_yearly", {}, "2026-09-25 20:00:00.000"},
    // Day 30 of the twelfth month (New Year's Eve 2024); the next twelfth month has 29 days.
    {"lunar day 30 missing gives day 29", "2024-02-09 19:00:00.000", "lunar_yearly", {}, "2025-01-28 19:00:00.000"},
    // First day of the leap second month of 2023; 2024 has no leap month.
    {"lunar leap month missing gives the ordinary month",
     "2023-03-22 07:00:00.000",
     "lunar_yearly",
     {},
     "2024-03-10 07:00:00.000"},
};

TEST(ReminderRecurrenceTest, EveryPatternInEveryZone) {
    for (const char* zone : kZones) {
        const test::ScopedTimeZone tz(zone);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.what);
            const auto next = computeNextOccurrence(localMs(c.from), QString::fromLatin1(c.pattern), c.days);
            if (!c.expected) {
                EXPECT_FALSE(next.has_value()) << next->toString(QString::fromLatin1(kFormat)).toStdString();
                continue;
            }
            ASSERT_TRUE(next.has_value());
            EXPECT_EQ(next->toString(QString::fromLatin1(kFormat)), QString::fromLatin1(c.expected));
        }
    }
}

// A wall time the summer-time change skips moves on by the gap, as a day step does, and the
// repeats go on.
TEST(ReminderRecurrenceTest, TimesInTheSpringGapMoveOnByTheGap) {
    struct GapCase {
        const char* zone;
        const char* from;
        const char* pattern;
        std::optional<QString> days;
        const char* expected;
    };
    const GapCase cases[] = {
        {"Europe/Berlin", "2026-03-22 02:30:00.000", "custom", QString("7"), "2026-03-29 03:30:00.000"},
        {"Europe/Berlin", "2025-03-29 02:30:00.000", "yearly", {}, "2026-03-29 03:30:00.000"},
        {"Europe/Berlin", "2026-03-28 02:30:15.000", "daily", {}, "2026-03-29 03:30:15.000"},
        {"America/New_York", "2026-03-01 02:30:00.000", "custom", QString("7"), "2026-03-08 03:30:00.000"},
        {"America/New_York", "2026-02-08 02:30:00.000", "monthly", {}, "2026-03-08 03:30:00.000"},
    };
    for (const GapCase& c : cases) {
        const test::ScopedTimeZone tz(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + c.pattern);
        const auto next = computeNextOccurrence(localMs(c.from), QString::fromLatin1(c.pattern), c.days);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->toString(QString::fromLatin1(kFormat)), QString::fromLatin1(c.expected));
    }
}

TEST(ReminderRecurrenceTest, EndBoundIsInclusive) {
    for (const char* zone : kZones) {
        const test::ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        const qint64 from = localMs("2026-03-28 10:00:00.000");
        const qint64 candidate = localMs("2026-03-29 10:00:00.000");
        const auto atBound = computeNextOccurrence(from, "daily", std::nullopt, candidate);
        ASSERT_TRUE(atBound.has_value());
        EXPECT_EQ(atBound->toMSecsSinceEpoch(), candidate);
        EXPECT_FALSE(computeNextOccurrence(from, "daily", std::nullopt, candidate - 1).has_value());
        EXPECT_FALSE(computeNextOccurrence(localMs("2026-01-31 10:00:00.000"), "monthly", std::nullopt,
                                           localMs("2026-02-28 09:59:59.999"))
                         .has_value());
    }
}

// Each step starts from the occurrence given: a monthly reminder moved to the 28th stays there.
TEST(ReminderRecurrenceTest, ChainedMonthlyStepsKeepTheReducedDay) {
    const test::ScopedTimeZone tz("Europe/Berlin");
    qint64 at = localMs("2026-01-31 10:30:00.000");
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        const auto next = computeNextOccurrence(at, "monthly");
        ASSERT_TRUE(next.has_value());
        seen << next->toString("MM-dd");
        at = next->toMSecsSinceEpoch();
    }
    EXPECT_EQ(seen, QStringList({"02-28", "03-28", "04-28"}));
}

StandaloneReminder dailyFromMarchFirst() {
    StandaloneReminder r;
    r.id = "r1";
    r.title = "Stretch";
    r.startAtMs = localMs("2026-03-01 09:00:00.000");
    r.recurringPattern = "daily";
    r.createdAtMs = 1;
    r.updatedAtMs = 1;
    return r;
}

OccurrenceException exceptionAt(const char* occurrence, const char* action, const char* actionAt,
                                const char* snoozedUntil = nullptr, const char* rescheduledTo = nullptr) {
    OccurrenceException e{.occurrenceStartMs = localMs(occurrence), .action = action, .actionAtMs = localMs(actionAt)};
    if (snoozedUntil) e.snoozedUntilMs = localMs(snoozedUntil);
    if (rescheduledTo) e.rescheduledToMs = localMs(rescheduledTo);
    return e;
}

// A repeating reminder notifies for the occurrence due next from now, not only its first one,
// with the exceptions the agenda wrote; Berlin's summer time starts on 29 March 2026.
TEST(ReminderRecurrenceTest, NextPendingOccurrenceHonoursExceptions) {
    const test::ScopedTimeZone tz("Europe/Berlin");
    struct PendingCase {
        const char* what;
        QList<OccurrenceException> exceptions;
        const char* now;
        const char* occurrence;  // nullptr: nothing pending
        const char* notifyAt;
    };
    const PendingCase cases[] = {
        {"the occurrence of today",
         {},
         "2026-03-29 08:00:00.000",
         "2026-03-29 09:00:00.000",
         "2026-03-29 09:00:00.000"},
        {"exactly at its time", {}, "2026-03-29 09:00:00.000", "2026-03-29 09:00:00.000", "2026-03-29 09:00:00.000"},
        {"past today's: tomorrow's",
         {},
         "2026-03-29 09:00:00.001",
         "2026-03-30 09:00:00.000",
         "2026-03-30 09:00:00.000"},
        {"a skipped occurrence is passed over",
         {exceptionAt("2026-03-29 09:00:00.000", "skipped", "2026-03-28 10:00:00.000")},
         "2026-03-29 08:00:00.000",
         "2026-03-30 09:00:00.000",
         "2026-03-30 09:00:00.000"},
        {"a completed occurrence is passed over",
         {exceptionAt("2026-03-29 09:00:00.000", "completed", "2026-03-29 07:00:00.000")},
         "2026-03-29 08:00:00.000",
         "2026-03-30 09:00:00.000",
         "2026-03-30 09:00:00.000"},
        {"yesterday's snoozed into the future",
         {exceptionAt("2026-03-28 09:00:00.000", "snoozed", "2026-03-28 09:05:00.000", "2026-03-29 08:30:00.000")},
         "2026-03-29 08:00:00.000",
         "2026-03-28 09:00:00.000",
         "2026-03-29 08:30:00.000"},
        {"the later snooze wins whatever its time",
         {exceptionAt("2026-03-29 09:00:00.000", "snoozed", "2026-03-29 09:10:00.000", "2026-03-29 09:20:00.000"),
          exceptionAt("2026-03-29 09:00:00.000", "snoozed", "2026-03-29 09:01:00.000", "2026-03-29 11:00:00.000")},
         "2026-03-29 09:15:00.000",
         "2026-03-29 09:00:00.000",
         "2026-03-29 09:20:00.000"},
        {"a snooze already over does not hold the occurrence back",
         {exceptionAt("2026-03-29 09:00:00.000", "snoozed", "2026-03-29 09:01:00.000", "2026-03-29 09:10:00.000")},
         "2026-03-29 10:00:00.000",
         "2026-03-30 09:00:00.000",
         "2026-03-30 09:00:00.000"},
        {"a rescheduled occurrence notifies at its new time",
         {exceptionAt("2026-03-29 09:00:00.000", "snoozed", "2026-03-28 12:00:00.000", nullptr,
                      "2026-03-29 18:00:00.000")},
         "2026-03-29 12:00:00.000",
         "2026-03-29 09:00:00.000",
         "2026-03-29 18:00:00.000"},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.what);
        StandaloneReminder r = dailyFromMarchFirst();
        r.exceptions = c.exceptions;
        const StandaloneReminder before = r;
        const auto pending = nextPendingOccurrence(r, localMs(c.now));
        EXPECT_EQ(r, before);
        if (!pending) {
            ADD_FAILURE() << "nothing pending";
            continue;
        }
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(pending->occurrenceStartMs).toString(kFormat), c.occurrence);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(pending->notifyAtMs).toString(kFormat), c.notifyAt);
    }
}

TEST(ReminderRecurrenceTest, NothingPendingOnceOverOrEnded) {
    const test::ScopedTimeZone tz("America/New_York");
    const qint64 now = localMs("2026-03-29 10:00:00.000");

    StandaloneReminder once = dailyFromMarchFirst();
    once.recurringPattern.reset();
    EXPECT_FALSE(nextPendingOccurrence(once, now).has_value());
    once.startAtMs = localMs("2026-03-29 11:00:00.000");
    const auto ahead = nextPendingOccurrence(once, now);
    ASSERT_TRUE(ahead.has_value());
    EXPECT_EQ(ahead->occurrenceStartMs, once.startAtMs);

    StandaloneReminder ended = dailyFromMarchFirst();
    ended.recurringEndMs = localMs("2026-03-29 09:00:00.000");
    EXPECT_FALSE(nextPendingOccurrence(ended, now).has_value());

    StandaloneReminder done = dailyFromMarchFirst();
    done.status = ReminderStatus::completed;
    EXPECT_FALSE(nextPendingOccurrence(done, now).has_value());
}

// A daily reminder two centuries old with as many skipped occurrences as a record may hold:
// the walk looks at each occurrence once, and asking for the following ones goes on from
// there instead of walking the centuries again.
TEST(ReminderRecurrenceTest, AWalkLooksAtEachOccurrenceOnce) {
    const test::ScopedTimeZone tz("Europe/Berlin");
    StandaloneReminder old = dailyFromMarchFirst();
    old.startAtMs = localMs("1826-03-01 09:00:00.000");
    for (int i = 0; i < StandaloneReminder::kMaxExceptions; ++i)
        old.exceptions.push_back(
            {.occurrenceStartMs = QDateTime::fromMSecsSinceEpoch(old.startAtMs).addDays(2 * i).toMSecsSinceEpoch(),
             .action = "skipped",
             .actionAtMs = old.startAtMs});
    const qint64 now = localMs("2026-03-29 10:00:00.000");
    const qint64 days = QDateTime::fromMSecsSinceEpoch(old.startAtMs).daysTo(QDateTime::fromMSecsSinceEpoch(now));
    OccurrenceWalk walk(old);
    qint64 t = now;
    QStringList seen;
    for (int n = 0; n < 7; ++n) {
        const std::optional<PendingOccurrence> occ = walk.next(t);
        ASSERT_TRUE(occ.has_value());
        seen << QDateTime::fromMSecsSinceEpoch(occ->occurrenceStartMs).toString(kFormat);
        t = occ->notifyAtMs + 1;
    }
    EXPECT_EQ(seen.front(), "2026-03-30 09:00:00.000");
    EXPECT_EQ(seen.back(), "2026-04-05 09:00:00.000");
    // One look at each day up to today's, and one at each of the six passed over after it.
    EXPECT_EQ(walk.steps(), days + 1 + 6);
    // The one-question form gives what the walk gave first.
    EXPECT_EQ(nextPendingOccurrence(old, now)->occurrenceStartMs, localMs("2026-03-30 09:00:00.000"));
    // The skipped ones are passed over where they lie.
    old.startAtMs = localMs("2026-03-29 09:00:00.000");
    old.exceptions = {{.occurrenceStartMs = localMs("2026-03-30 09:00:00.000"), .action = "skipped", .actionAtMs = 1}};
    EXPECT_EQ(nextPendingOccurrence(old, now)->occurrenceStartMs, localMs("2026-03-31 09:00:00.000"));
}

}  // namespace
}  // namespace skerrow
