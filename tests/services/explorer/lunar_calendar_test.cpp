#include "services/explorer/lunar_calendar.h"

#include "platform/lunar_calendar.h"
#include "scoped_time_zone.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace skerrow::explorer;

TEST(LunarCalendarTest, SolarTermsFallOnTheirDaysInChinaTime) {
    const std::pair<QDate, const char*> terms[] = {
        {{2024, 1, 6}, "小寒"},  {{2024, 1, 20}, "大寒"}, {{2024, 2, 4}, "立春"},  {{2024, 2, 19}, "雨水"},
        {{2024, 3, 5}, "惊蛰"},  {{2024, 3, 20}, "春分"}, {{2024, 4, 4}, "清明"},  {{2024, 6, 21}, "夏至"},
        {{2024, 8, 7}, "立秋"},  {{2024, 9, 22}, "秋分"}, {{2024, 12, 21}, "冬至"}, {{2021, 2, 3}, "立春"},
        {{2025, 4, 4}, "清明"},  {{2025, 12, 21}, "冬至"}, {{2000, 6, 21}, "夏至"},
    };
    for (const auto& [date, name] : terms) EXPECT_EQ(solarTermName(date), QString::fromUtf8(name)) << date.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(solarTermName(QDate(2024, 4, 5)).isEmpty());
    EXPECT_TRUE(solarTermName(QDate(2024, 12, 22)).isEmpty());
    EXPECT_TRUE(solarTermName(QDate(1850, 4, 4)).isEmpty());
    // Every year of the range has its 24 terms, two in each month.
    for (int y : {1900, 1950, 2024, 2100}) {
        int n = 0;
        for (QDate d(y, 1, 1); d.year() == y; d = d.addDays(1)) n += !solarTermName(d).isEmpty();
        EXPECT_EQ(n, 24) << y;
    }
}

TEST(LunarCalendarTest, NamesOfDaysMonthsAndFestivals) {
    const std::pair<int, const char*> days[] = {{1, "初一"}, {5, "初五"}, {10, "初十"}, {11, "十一"}, {15, "十五"},
                                                {20, "二十"}, {21, "廿一"}, {25, "廿五"}, {29, "廿九"}, {30, "三十"}};
    for (const auto& [day, name] : days) EXPECT_EQ(lunarDayName(day), QString::fromUtf8(name)) << day;
    EXPECT_EQ(lunarMonthName(1, false), QStringLiteral("正月"));
    EXPECT_EQ(lunarMonthName(11, false), QStringLiteral("冬月"));
    EXPECT_EQ(lunarMonthName(12, false), QStringLiteral("腊月"));
    EXPECT_EQ(lunarMonthName(2, true), QStringLiteral("闰二月"));
    const std::pair<QDate, const char*> festivals[] = {
        {{2024, 2, 10}, "春节"},  {{2024, 2, 24}, "元宵节"}, {{2024, 6, 10}, "端午节"}, {{2024, 9, 17}, "中秋节"},
        {{2024, 2, 9}, "除夕"},   {{2025, 1, 28}, "除夕"},   {{2024, 10, 11}, "重阳节"}, {{2024, 8, 10}, "七夕节"},
    };
    for (const auto& [date, name] : festivals) EXPECT_EQ(lunarFestival(date), QString::fromUtf8(name)) << date.toString(Qt::ISODate).toStdString();
    // The fifth day of the leap fifth month of 2009 is no Dragon Boat festival.
    ASSERT_EQ(skerrow::lunar::fromSolar(QDate(2009, 6, 27)), (skerrow::lunar::LunarDate{2009, 5, true, 5}));
    EXPECT_TRUE(lunarFestival(QDate(2009, 6, 27)).isEmpty());
}

TEST(LunarCalendarTest, UsHolidaysByDateAndByWeekday) {
    const std::pair<QDate, const char*> holidays[] = {
        {{2025, 1, 1}, "New Year"},    {{2025, 2, 14}, "Valentine"},  {{2025, 3, 17}, "St.Patrick"},
        {{2021, 6, 19}, "Juneteenth"}, {{2020, 6, 19}, "Juneteenth"}, {{2024, 7, 4}, "July 4"},
        {{2024, 10, 31}, "Halloween"}, {{2024, 11, 11}, "Veterans"},  {{2024, 12, 24}, "Xmas Eve"},
        {{2024, 12, 25}, "Christmas"}, {{2024, 12, 31}, "NewYearEve"}, {{2025, 1, 20}, "MLK Day"},
        {{2025, 2, 17}, "Presidents"}, {{2024, 5, 12}, "Mother's"},   {{2024, 5, 27}, "Memorial"},
        {{2026, 5, 25}, "Memorial"},   {{2024, 6, 16}, "Father's"},   {{2024, 9, 2}, "Labor Day"},
        {{2024, 10, 14}, "Columbus"},  {{2024, 11, 28}, "ThanksGv"},  {{2025, 11, 27}, "ThanksGv"},
    };
    for (const auto& [date, name] : holidays) EXPECT_EQ(usHolidayName(date), QString::fromLatin1(name)) << date.toString(Qt::ISODate).toStdString();
    // Week 4's Thursday is the fourth, never the last; a fifth Monday of May is the last.
    EXPECT_TRUE(usHolidayName(QDate(2024, 11, 21)).isEmpty());
    EXPECT_TRUE(usHolidayName(QDate(2024, 5, 20)).isEmpty());
    EXPECT_TRUE(usHolidayName(QDate(2024, 3, 18)).isEmpty());
}

// The label's order: a US holiday (when on), then with lunar labels the festival, the solar
// term, the month's name on its first day and the day's name.
TEST(LunarCalendarTest, DayLabelPicksOneTextInOrderAndOnlyFestivalsTermsAndHolidaysStandOut) {
    struct Case {
        QDate date;
        bool lunar, us;
        const char* label;
        bool emphasised;
    };
    const Case cases[] = {
        {{2024, 12, 25}, true, true, "Christmas", true},  {{2024, 12, 25}, false, false, "", false},
        {{2024, 12, 25}, true, false, "廿五", false},     {{2024, 2, 10}, true, false, "春节", true},
        {{2024, 4, 4}, true, false, "清明", true},        {{2024, 3, 10}, true, false, "二月", false},
        {{2025, 7, 25}, true, false, "闰六月", false},    {{2024, 3, 14}, true, false, "初五", false},
        {{2024, 3, 24}, true, false, "十五", false},      {{2024, 4, 8}, true, false, "三十", false},
        {{2024, 2, 9}, true, false, "除夕", true},        {{2024, 2, 24}, true, false, "元宵节", true},
        {{2024, 7, 4}, false, true, "July 4", true},      {{2024, 7, 5}, false, true, "", false},
        {{1850, 7, 5}, true, false, "", false},
    };
    for (const Case& c : cases) {
        const QString label = calendarDayLabel(c.date, c.lunar, c.us);
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(calendarLabelEmphasised(label), c.emphasised) << label.toStdString();
    }
}

// Over a whole year's days, a lunar label stands out exactly on a festival or a solar term: days
// 11 to 20 of every month were drawn as festivals.
TEST(LunarCalendarTest, EveryOtherLunarLabelOfTheYearIsPlain) {
    int marked = 0;
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
        const bool expected = !lunarFestival(d).isEmpty() || !solarTermName(d).isEmpty();
        const QString label = calendarDayLabel(d, true, false);
        EXPECT_EQ(calendarLabelEmphasised(label), expected) << d.toString(Qt::ISODate).toStdString() << " " << label.toStdString();
        marked += expected ? 1 : 0;
    }
    EXPECT_GE(marked, 24 + 10);
}

// Labels come from a per-month cache: whatever order the days are asked in, across months pushed
// out of the cache and back, each label is the one worked out afresh for that day alone.
TEST(LunarCalendarTest, CachedLabelsAreTheLabelsWorkedOutAfresh) {
    std::map<QDate, QString> fresh;
    for (QDate d(2023, 12, 1); d < QDate(2026, 3, 1); d = d.addDays(1)) {
        clearCalendarLabelCache();
        fresh[d] = calendarDayLabel(d, true, false);
    }
    std::vector<QDate> days;
    for (const auto& [d, label] : fresh) days.push_back(d);
    std::mt19937 random(133);
    for (int round = 0; round < 3; ++round) {
        if (round > 0) std::shuffle(days.begin(), days.end(), random);
        for (QDate d : days) ASSERT_EQ(calendarDayLabel(d, true, false), fresh[d]) << d.toString(Qt::ISODate).toStdString();
    }
    // Holidays are never taken for cached lunar labels, nor the other way round.
    EXPECT_EQ(calendarDayLabel(QDate(2024, 12, 25), true, true), QStringLiteral("Christmas"));
    EXPECT_EQ(calendarDayLabel(QDate(2024, 12, 25), true, false), QStringLiteral("廿五"));
}

// The lunar labels are China's days whatever the machine's zone; a solar term on
// China's day even where the moment falls on another day locally.
TEST(LunarCalendarTest, LabelsDoNotFollowTheMachinesZone) {
    for (const char* zone : {"Asia/Shanghai", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        const skerrow::test::ScopedTimeZone tz(zone);
        clearCalendarLabelCache();
        SCOPED_TRACE(zone);
        EXPECT_EQ(calendarDayLabel(QDate(2027, 2, 6), true, false), QStringLiteral("春节"));
        EXPECT_EQ(calendarDayLabel(QDate(2027, 2, 5), true, false), QStringLiteral("除夕"));
        EXPECT_EQ(calendarDayLabel(QDate(2030, 2, 3), true, false), QStringLiteral("春节"));
        EXPECT_EQ(calendarDayLabel(QDate(1987, 7, 26), true, false), QStringLiteral("闰六月"));
        EXPECT_EQ(calendarDayLabel(QDate(2018, 11, 8), true, false), QStringLiteral("十月"));
        EXPECT_EQ(solarTermName(QDate(2024, 6, 21)), QStringLiteral("夏至"));  // 04:51 China time, 20 June in UTC
        EXPECT_EQ(solarTermName(QDate(2024, 12, 21)), QStringLiteral("冬至"));  // 17:20 China time, 22nd east of UTC+14:40
    }
}
