#include "widgets/reminders/reminder_text.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::reminder_text;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

const char* text(const std::optional<QDate>& d) {
    static std::string s;
    s = d ? d->toString(Qt::ISODate).toStdString() : "none";
    return s.c_str();
}

}  // namespace

// The chip's label across the spring-forward night in Berlin (Sunday 28 March 2027) and in a
// zone without summer time: days are counted between calendar dates.
TEST(ReminderTextTest, ChipLabelsInBothLanguagesAndZones) {
    for (const char* zone : {"Europe/Berlin", "Asia/Shanghai", "America/New_York"}) {
        test::ScopedTimeZone tz(zone);
        const qint64 now = at(2027, 3, 27, 22);  // Saturday evening, before the night
        struct Case {
            qint64 ms;
            bool allDay;
            const char* en;
            const char* zh;
        } cases[] = {
            {at(2027, 3, 27, 23, 30), false, "Today 23:30", "今天 23:30"},
            {at(2027, 3, 28, 9), false, "Tomorrow 09:00", "明天 09:00"},
            {at(2027, 3, 28, 0, 5), true, "All day · Tomorrow", "全天 · 明天"},
            {at(2027, 3, 26, 18, 30), false, "Yesterday 18:30", "昨天 18:30"},
            {at(2027, 3, 31, 7, 5), false, "Wed 07:05", "周三 07:05"},
            {at(2027, 4, 3, 8), false, "4/3 08:00", "4月3日 08:00"},  // 7 days: the date form
            {at(2024, 12, 31, 8), false, "2024/12/31 08:00", "2024/12/31 08:00"},
        };
        for (const char* lang : {"en", "zh"}) {
            ScopedLocalization l10n(QString::fromLatin1(lang));
            for (const Case& c : cases)
                EXPECT_EQ(formatChipNaturalTime(c.ms, c.allDay, now), QString::fromUtf8(lang[0] == 'e' ? c.en : c.zh)) << zone;
        }
    }
}

TEST(ReminderTextTest, DaysBetweenAndNextMonday) {
    test::ScopedTimeZone tz("Europe/Berlin");
    // 23 hours between the two midnights of the spring-forward night still make one day.
    EXPECT_EQ(daysBetween(at(2027, 3, 29, 0, 30), at(2027, 3, 28, 0, 30)), 1);
    EXPECT_EQ(daysBetween(at(2027, 3, 28, 23, 59), at(2027, 3, 28, 0, 0)), 0);
    EXPECT_EQ(daysBetween(at(2027, 10, 30, 12), at(2027, 11, 1, 0, 1)), -2);
    EXPECT_EQ(nextMonday(at(2027, 3, 22, 8)), QDateTime(QDate(2027, 3, 29), QTime(9, 0)));   // a Monday: a week on
    EXPECT_EQ(nextMonday(at(2027, 3, 28, 23, 30)), QDateTime(QDate(2027, 3, 29), QTime(9, 0)));  // a Sunday
    EXPECT_EQ(nextMonday(at(2027, 3, 24, 12)), QDateTime(QDate(2027, 3, 29), QTime(9, 0)));
}

TEST(ReminderTextTest, TypedDates) {
    const QDate today(2026, 6, 10);
    struct Case {
        const char* typed;
        std::optional<QDate> want;
    } cases[] = {
        {"12/25", QDate(2026, 12, 25)},
        {"2025-1-9", QDate(2025, 1, 9)},
        {"1-9-2025", QDate(2025, 1, 9)},
        {"12/25/2024", QDate(2024, 12, 25)},
        {"2027/3/15", QDate(2027, 3, 15)},
        {"03-15-27", QDate(27, 3, 15)},  // a year as written
        {"13/1", std::nullopt},
        {"0/5", std::nullopt},
        {"3/32", std::nullopt},
        {"2025/1", std::nullopt},  // two parts are month and day: 2025 is no month
        {"1/2/3/4", std::nullopt},
        {"3//5", std::nullopt},
        {"15", std::nullopt},
        {"", std::nullopt},
        {"2/30", std::nullopt},  // not carried into March
        {"2/29", std::nullopt},  // 2026 is a common year
        {"2028/2/29", QDate(2028, 2, 29)},
        {"4/31", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(text(parseDate(QString::fromLatin1(c.typed), today)), text(c.want)) << c.typed;
}

TEST(ReminderTextTest, TypedTimes) {
    struct Case {
        const char* typed;
        std::optional<QTime> want;
    } cases[] = {
        {"9", QTime(9, 0)},           {"9pm", QTime(21, 0)},     {"7:5pm", QTime(19, 5)},   {"12am", QTime(0, 0)},
        {"12pm", QTime(12, 0)},       {"13pm", QTime(13, 0)},    {"09:30:45", QTime(9, 30)}, {" 9 : 5 ", QTime(9, 5)},
        {"21PM", QTime(21, 0)},       {"9 am", QTime(9, 0)},     {"24", std::nullopt},      {"9:60", std::nullopt},
        {":30", std::nullopt},        {"12:", std::nullopt},     {"pm", std::nullopt},      {"", std::nullopt},
        {"24:00", std::nullopt},      {"9a", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QTime> got = parseTime(QString::fromLatin1(c.typed));
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.typed;
        if (got && c.want) {
            EXPECT_EQ(*got, *c.want) << c.typed;
        }
    }
}

// The picker's summary: its own day words ("Day after tomorrow"), the 12-hour clock, the
// Chinese period words, all day without a time part.
TEST(ReminderTextTest, SummaryPartsInBothLanguages) {
    test::ScopedTimeZone tz("Europe/Berlin");
    const QDate today(2027, 3, 27);
    auto dt = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    struct Case {
        QDateTime at;
        bool allDay;
        const char* en;
        const char* zh;
    } cases[] = {
        {dt(2027, 3, 27, 15, 20), false, "Today, 3:20 PM", "今天, 下午 3:20"},
        {dt(2027, 3, 28, 9, 5), false, "Tomorrow, 9:05 AM", "明天, 上午 9:05"},
        {dt(2027, 3, 29, 0, 30), false, "Day after tomorrow, 12:30 AM", "后天, 凌晨 12:30"},
        {dt(2027, 3, 30, 12, 0), false, "Tue, 12:00 PM", "周二, 下午 12:00"},
        {dt(2027, 3, 26, 19, 0), false, "Yesterday, 7:00 PM", "昨天, 晚上 7:00"},
        {dt(2027, 3, 25, 8, 0), false, "3/25, 8:00 AM", "3月25日, 上午 8:00"},  // two days back: a date
        {dt(2027, 4, 6, 8, 0), false, "4/6, 8:00 AM", "4月6日, 上午 8:00"},
        {dt(2028, 3, 15, 8, 0), false, "2028/3/15, 8:00 AM", "2028年3月15日, 上午 8:00"},
        {dt(2027, 3, 27, 15, 20), true, "Today · All day", "今天 · 全天"},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n(QString::fromLatin1(lang));
        for (const Case& c : cases)
            EXPECT_EQ(formatTimeSummaryParts(c.at, c.allDay, today).text(), QString::fromUtf8(lang[0] == 'e' ? c.en : c.zh));
        EXPECT_FALSE(formatTimeSummaryParts(dt(2027, 3, 27, 15, 20), true, today).timePart);
    }
}

TEST(ReminderTextTest, EditableFormsAndLunarText) {
    EXPECT_EQ(editableDate(QDate(2026, 3, 5), QDate(2026, 1, 1)), "3/5");
    EXPECT_EQ(editableDate(QDate(2027, 3, 15), QDate(2026, 1, 1)), "2027/3/15");
    EXPECT_EQ(editableTime(QTime(9, 5)), "09:05");
    ScopedLocalization l10n(QStringLiteral("zh"));
    EXPECT_EQ(lunarDateText(1, false, 1), QStringLiteral("农历正月初一"));
    EXPECT_EQ(lunarDateText(4, true, 15), QStringLiteral("农历闰四月十五"));
    EXPECT_EQ(lunarDateText(12, false, 30), QStringLiteral("农历腊月三十"));
    EXPECT_FALSE(lunarDateText(1, false, 31));
}
