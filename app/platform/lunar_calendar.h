#pragma once

// The Chinese lunar calendar, the one source for the whole program (the reminder picker's hint,
// "lunar_yearly" repeats, the calendar's day labels): a solar date to its lunar year, month and
// day and back, from the published table of the lunar years 1900 to 2100, and the 24 solar terms
// computed from the sun's apparent longitude in China time (UTC+8).
//
// A solar date is a civil day as written, read as that day at 12:00 in China: neither
// conversion depends on the machine's time zone.

#include <QDate>
#include <QDateTime>
#include <optional>

namespace skerrow::lunar {

struct LunarDate {
    int year = 0;   // the solar year in which the lunar year begins
    int month = 1;  // 1 to 12
    bool isLeapMonth = false;
    int day = 1;  // 1 to 30
    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// From 1900-01-31 (the first day of lunar 1900) to the last day of lunar 2100; nothing outside
// or for an invalid date.
std::optional<LunarDate> fromSolar(QDate date);

// The solar date of a lunar date, or nothing when that lunar date does not exist (a leap month
// the year lacks, a day 30 in a month of 29 days, numbers or a year out of range).
std::optional<QDate> toSolar(const LunarDate& lunar);

// Days of a lunar month (29 or 30); 0 when there is no such month.
int monthDays(int year, int month, bool leap);
// The leap month of a lunar year, 0 when it has none (or lies outside the table).
int leapMonth(int year);

// Solar terms of a solar year, indexed 0 (Minor Cold, early January, 285°) to 23 (Winter
// Solstice, 270°), 15° of the sun's apparent longitude apart; years 1900 to 2100.
inline constexpr int kSolarTermCount = 24;
// The moment (UTC) the term begins; invalid outside the years or for a bad index.
QDateTime solarTermMoment(int year, int index);
// The day in China time on which the term begins; invalid outside the years or for a bad index.
QDate solarTermDate(int year, int index);
// The term that begins on the day (China time), or -1.
int solarTermOn(QDate date);

}  // namespace skerrow::lunar
