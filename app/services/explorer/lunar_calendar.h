#pragma once

// Day labels of the calendar month: the Chinese lunar date of a Gregorian day (from a table of
// the lunar years 1900 to 2100), the 24 solar terms, the lunar festivals and the US holidays,
// and the one label a day cell shows. Pure functions; dates outside the table have no lunar
// label.

#include <QDate>
#include <QString>
#include <optional>

namespace skerrow::explorer {

struct LunarDate {
    int year = 0;   // the Gregorian year in which the lunar year begins
    int month = 0;  // 1 to 12
    bool leap = false;
    int day = 0;    // 1 to 30
    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// From 1900-01-31 (first day of lunar 1900) to the last day of lunar 2100; none outside.
std::optional<LunarDate> toLunar(const QDate& date);
// Days of a lunar month (29 or 30); 0 when the table has no such month.
int lunarMonthDays(int year, int month, bool leap);
// The leap month of a lunar year, 0 when none (or outside the table).
int lunarLeapMonth(int year);

// "初一" to "三十".
QString lunarDayName(int day);
// "正月", "二月" ... "冬月", "腊月"; a leap month "闰" first.
QString lunarMonthName(int month, bool leap);
// The solar term that falls on the day (China time), such as "清明"; empty when none.
QString solarTermName(const QDate& date);
// The lunar festival of the day, such as "中秋节", "除夕"; empty when none.
QString lunarFestival(const QDate& date);
// The US holiday of the day, a short name such as "Thanksgiving"; empty when none.
QString usHolidayName(const QDate& date);

// What a day cell shows under its number: the US holiday when those labels are on and the day
// has one; else nothing without lunar labels; else the lunar festival (a name of 5 or more
// characters cut to its first 3), else the solar term, else the month's name on the first day
// of a lunar month, else the lunar day.
QString calendarDayLabel(const QDate& date, bool lunar, bool usHolidays);
// Labels of 2 or more characters stand out, except the plain day names beginning 初, 廿 or 三.
bool calendarLabelEmphasised(const QString& label);

}  // namespace skerrow::explorer
