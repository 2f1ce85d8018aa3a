#pragma once

// Day labels of the calendar month: the lunar day's names (from platform/lunar_calendar, the one
// lunar source), the 24 solar terms, the lunar festivals and the US holidays, and the one label a
// day cell shows. Dates outside the lunar table (lunar 1900 to 2100) have no lunar label.

#include <QDate>
#include <QString>

namespace skerrow::explorer {

// "初一" to "三十".
QString lunarDayName(int day);
// "正月", "二月" ... "冬月", "腊月"; a leap month "闰" first.
QString lunarMonthName(int month, bool leap);
// The solar term that falls on the day (China time), such as "清明"; empty when none.
QString solarTermName(const QDate& date);
// The lunar festival of the day, such as "中秋节", "除夕"; empty when none.
QString lunarFestival(const QDate& date);
// The US holiday of the day, a short name such as "ThanksGv"; empty when none.
QString usHolidayName(const QDate& date);

// What a day cell shows under its number: the US holiday when those labels are on and the day
// has one; else nothing without lunar labels; else the lunar festival (a name of 5 or more
// characters cut to its first 3), else the solar term, else the month's name on the first day
// of a lunar month, else the lunar day.
QString calendarDayLabel(const QDate& date, bool lunar, bool usHolidays);
// Festivals, solar terms and holidays stand out; the names of lunar days and months do not.
bool calendarLabelEmphasised(const QString& label);
// The lunar labels are cached per solar month, whole months at a time (a month view's 42 days
// touch at most three); this empties the cache, for measuring.
void clearCalendarLabelCache();

}  // namespace skerrow::explorer
