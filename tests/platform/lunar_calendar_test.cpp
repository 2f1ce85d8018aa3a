#include "platform/lunar_calendar.h"

#include "scoped_time_zone.h"

#include <gtest/gtest.h>

namespace skerrow::lunar {
namespace {

TEST(LunarCalendarTest, KnownDatesReadAndConvertBack) {
    struct Known {
        QDate solar;
        int month;
        bool leap;
        int day;
    };
    const Known known[] = {
        {QDate(2023, 1, 22), 1, false, 1},    // Spring Festival
        {QDate(2024, 2, 10), 1, false, 1},    // Spring Festival
        {QDate(2025, 1, 29), 1, false, 1},    // Spring Festival
        {QDate(2026, 2, 17), 1, false, 1},    // Spring Festival
        {QDate(2024, 2, 9), 12, false, 30},   // New Year's Eve
        {QDate(2025, 1, 28), 12, false, 29},  // New Year's Eve
        {QDate(2023, 3, 22), 2, true, 1},     // leap second month
        {QDate(2025, 10, 6), 8, false, 15},   // Mid-Autumn
    };
    // The day must not depend on the program's zone.
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "Pacific/Honolulu"}) {
        const test::ScopedTimeZone tz(zone);
        for (const Known& k : known) {
            SCOPED_TRACE(std::string(zone) + " " + k.solar.toString(Qt::ISODate).toStdString());
            const auto lunar = fromSolar(k.solar);
            ASSERT_TRUE(lunar.has_value());
            EXPECT_EQ(lunar->month, k.month);
            EXPECT_EQ(lunar->isLeapMonth, k.leap);
            EXPECT_EQ(lunar->day, k.day);
            EXPECT_EQ(toSolar(*lunar), k.solar);
        }
    }
}

TEST(LunarCalendarTest, YearCountsOnAtTheNewYear) {
    const auto eve = fromSolar(QDate(2024, 2, 9));
    const auto newYear = fromSolar(QDate(2024, 2, 10));
    const auto nextNewYear = fromSolar(QDate(2025, 1, 29));
    ASSERT_TRUE(eve && newYear && nextNewYear);
    EXPECT_EQ(newYear->year, eve->year + 1);
    EXPECT_EQ(nextNewYear->year, newYear->year + 1);
}

TEST(LunarCalendarTest, DatesThatDoNotExistGiveNothing) {
    const auto base = fromSolar(QDate(2024, 2, 10));
    ASSERT_TRUE(base.has_value());
    const int y2024 = base->year;
    struct Missing {
        const char* what;
        LunarDate date;
    };
    const Missing missing[] = {
        {"leap second month in 2024", {y2024, 2, true, 1}},
        {"leap sixth month in 2026", {y2024 + 2, 6, true, 1}},
        {"day 30 of the twelfth month of 2024", {y2024, 12, false, 30}},
        {"month 13", {y2024, 13, false, 1}},
        {"day 0", {y2024, 1, false, 0}},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.what);
        EXPECT_FALSE(toSolar(m.date).has_value()) << toSolar(m.date)->toString(Qt::ISODate).toStdString();
    }
    // The leap sixth month of 2025 exists.
    EXPECT_TRUE(toSolar({y2024 + 1, 6, true, 1}).has_value());
}

}  // namespace
}  // namespace skerrow::lunar
