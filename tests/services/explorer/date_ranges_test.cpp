#include "services/explorer/date_ranges.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

// A zone with summer time for the test's length: Europe/Berlin changes on 31 March and
// 27 October 2024.

qint64 hoursOf(const DateRange& r) { return (r.end.toMSecsSinceEpoch() + 1 - r.start.toMSecsSinceEpoch()) / 3'600'000; }

}  // namespace

TEST(DateRangesTest, ADayEndsAtTheNextLocalMidnightLessAMillisecond) {
    const test::ScopedTimeZone berlin("Europe/Berlin");
    const struct {
        QDate day;
        qint64 hours;
    } cases[] = {
        {QDate(2024, 3, 7), 24},
        {QDate(2024, 3, 31), 23},   // clocks go forward
        {QDate(2024, 10, 27), 25},  // clocks go back
    };
    for (const auto& c : cases) {
        const DateRange r = dayRange(c.day);
        EXPECT_EQ(r.start, QDateTime(c.day, QTime(0, 0))) << c.day.toString().toStdString();
        EXPECT_EQ(r.end.addMSecs(1), QDateTime(c.day.addDays(1), QTime(0, 0))) << c.day.toString().toStdString();
        EXPECT_EQ(hoursOf(r), c.hours) << c.day.toString().toStdString();
    }
    EXPECT_EQ(rangeLabel(dayRange(QDate(2024, 3, 7))), QStringLiteral("2024-03-07 — 2024-03-07"));
}

TEST(DateRangesTest, SpansAndMonths) {
    const test::ScopedTimeZone berlin("Europe/Berlin");
    const DateRange span = spanRange(QDate(2024, 10, 28), QDate(2024, 10, 26));
    EXPECT_EQ(span.start, QDateTime(QDate(2024, 10, 26), QTime(0, 0)));
    EXPECT_EQ(span.end, QDateTime(QDate(2024, 10, 28), QTime(23, 59, 59, 999)));
    const DateRange december = monthRange(QDate(2024, 12, 31));
    EXPECT_EQ(december.start, QDateTime(QDate(2024, 12, 1), QTime(0, 0)));
    EXPECT_EQ(december.end, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
    EXPECT_EQ(hoursOf(monthRange(QDate(2024, 3, 15))), 31 * 24 - 1);
}
