#include "services/explorer/lunar_calendar.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::explorer;

namespace {

struct Known {
    QDate date;
    LunarDate lunar;
};

}  // namespace

// Published dates: New Years, leap months (1987's sixth, 2033's eleventh), festivals.
TEST(LunarCalendarTest, KnownDatesConvertToTheirLunarDay) {
    const Known cases[] = {
        {{1900, 1, 31}, {1900, 1, false, 1}},  {{1949, 1, 29}, {1949, 1, false, 1}},
        {{2000, 2, 5}, {2000, 1, false, 1}},   {{2008, 2, 7}, {2008, 1, false, 1}},
        {{2020, 1, 25}, {2020, 1, false, 1}},  {{2023, 1, 22}, {2023, 1, false, 1}},
        {{2024, 2, 10}, {2024, 1, false, 1}},  {{2025, 1, 29}, {2025, 1, false, 1}},
        {{2026, 2, 17}, {2026, 1, false, 1}},  {{2027, 2, 6}, {2027, 1, false, 1}},
        {{2030, 2, 3}, {2030, 1, false, 1}},   {{2100, 2, 9}, {2100, 1, false, 1}},
        {{2020, 5, 23}, {2020, 4, true, 1}},   {{2023, 3, 22}, {2023, 2, true, 1}},
        {{2025, 7, 25}, {2025, 6, true, 1}},   {{2033, 12, 22}, {2033, 11, true, 1}},
        {{1987, 7, 26}, {1987, 6, true, 1}},   {{2024, 9, 17}, {2024, 8, false, 15}},
        {{2023, 9, 29}, {2023, 8, false, 15}}, {{2025, 10, 6}, {2025, 8, false, 15}},
        {{2024, 6, 10}, {2024, 5, false, 5}},  {{2024, 2, 9}, {2023, 12, false, 30}},
        {{2025, 1, 28}, {2024, 12, false, 29}}, {{2018, 11, 8}, {2018, 10, false, 1}},
        {{2018, 11, 7}, {2018, 9, false, 30}},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const std::optional<LunarDate> l = toLunar(c.date);
        ASSERT_TRUE(l);
        EXPECT_EQ(*l, c.lunar) << l->year << "/" << l->month << (l->leap ? "L" : "") << "/" << l->day;
    }
    EXPECT_EQ(lunarLeapMonth(2023), 2);
    EXPECT_EQ(lunarLeapMonth(2024), 0);
    EXPECT_EQ(lunarLeapMonth(2033), 11);
}

// Every day of the table follows the one before: the day goes up by one, or a new month begins
// after the last day of the old one, months in order with a leap month right after its own.
TEST(LunarCalendarTest, TheWholeRangeRunsDayByDayWithoutGaps) {
    QDate d(1900, 1, 31);
    std::optional<LunarDate> prev = toLunar(d);
    ASSERT_TRUE(prev);
    int days = 0, leapMonths = 0;
    for (d = d.addDays(1);; d = d.addDays(1), ++days) {
        const std::optional<LunarDate> cur = toLunar(d);
        if (!cur) break;
        if (cur->day != 1) {
            ASSERT_EQ(cur->day, prev->day + 1) << d.toString(Qt::ISODate).toStdString();
            ASSERT_TRUE(cur->month == prev->month && cur->leap == prev->leap && cur->year == prev->year);
        } else {
            ASSERT_EQ(prev->day, lunarMonthDays(prev->year, prev->month, prev->leap)) << d.toString(Qt::ISODate).toStdString();
            ASSERT_GE(prev->day, 29);
            if (cur->leap) {
                ++leapMonths;
                ASSERT_EQ(cur->month, prev->month);
                ASSERT_EQ(lunarLeapMonth(cur->year), cur->month);
            } else if (cur->month == 1) {
                ASSERT_EQ(cur->year, prev->year + 1);
                ASSERT_EQ(prev->month, 12);
            } else {
                ASSERT_EQ(cur->month, prev->month + 1) << d.toString(Qt::ISODate).toStdString();
            }
        }
        prev = cur;
    }
    // 201 lunar years of about 354 days, 7 leap months in every 19 years.
    EXPECT_GT(days, 201 * 354);
    EXPECT_GE(leapMonths, 73);
    EXPECT_LE(leapMonths, 75);
    EXPECT_EQ(prev->year, 2100);
    EXPECT_EQ(prev->month, 12);
    EXPECT_FALSE(toLunar(QDate(1900, 1, 30)));
    EXPECT_FALSE(toLunar(QDate(1850, 6, 1)));
    EXPECT_FALSE(toLunar(QDate(2150, 6, 1)));
    EXPECT_FALSE(toLunar(QDate()));
}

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
    ASSERT_EQ(toLunar(QDate(2009, 6, 27)), (LunarDate{2009, 5, true, 5}));
    EXPECT_TRUE(lunarFestival(QDate(2009, 6, 27)).isEmpty());
}

TEST(LunarCalendarTest, UsHolidaysByDateAndByWeekday) {
    const std::pair<QDate, const char*> holidays[] = {
        {{2025, 1, 1}, "New Year"},     {{2025, 1, 20}, "MLK Day"},      {{2025, 2, 17}, "Presidents"},
        {{2024, 5, 12}, "Mother's Day"}, {{2024, 5, 27}, "Memorial"},     {{2024, 6, 16}, "Father's Day"},
        {{2021, 6, 19}, "Juneteenth"},  {{2024, 7, 4}, "July 4th"},      {{2024, 9, 2}, "Labor Day"},
        {{2024, 10, 14}, "Columbus"},   {{2024, 11, 11}, "Veterans"},    {{2024, 11, 28}, "Thanksgiving"},
        {{2025, 11, 27}, "Thanksgiving"}, {{2024, 12, 25}, "Christmas"}, {{2026, 5, 25}, "Memorial"},
    };
    for (const auto& [date, name] : holidays) EXPECT_EQ(usHolidayName(date), QString::fromLatin1(name)) << date.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(usHolidayName(QDate(2020, 6, 19)).isEmpty());  // before Juneteenth was one
    EXPECT_TRUE(usHolidayName(QDate(2024, 11, 21)).isEmpty());
    EXPECT_TRUE(usHolidayName(QDate(2024, 5, 20)).isEmpty());
}

// The label's order: a US holiday (when on), then with lunar labels the festival, the solar
// term, the month's name on its first day and the day's name.
TEST(LunarCalendarTest, DayLabelPicksOneTextInOrderAndEmphasisFollowsItsFirstCharacter) {
    struct Case {
        QDate date;
        bool lunar, us;
        const char* label;
        bool emphasised;
    };
    const Case cases[] = {
        {{2024, 12, 25}, true, true, "Christmas", true},  {{2024, 12, 25}, false, false, "", false},
        {{2024, 12, 25}, true, false, "廿五", false},     {{2024, 2, 10}, true, false, "春节", true},
        {{2024, 4, 4}, true, false, "清明", true},        {{2024, 3, 10}, true, false, "二月", true},
        {{2025, 7, 25}, true, false, "闰六月", true},     {{2024, 3, 14}, true, false, "初五", false},
        {{2024, 3, 24}, true, false, "十五", true},       {{2024, 4, 8}, true, false, "三十", false},
        {{2024, 7, 4}, false, true, "July 4th", true},    {{2024, 7, 5}, false, true, "", false},
        {{1850, 7, 5}, true, false, "", false},
    };
    for (const Case& c : cases) {
        const QString label = calendarDayLabel(c.date, c.lunar, c.us);
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(calendarLabelEmphasised(label), c.emphasised) << label.toStdString();
    }
}
