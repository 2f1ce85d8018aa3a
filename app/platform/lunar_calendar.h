#pragma once

// The Chinese lunar calendar, as far as yearly lunar repeats need it: a solar date to its lunar
// year, month and day, and back. Dates only; the lunar day is reckoned for China's meridian.

#include <QDate>
#include <optional>

namespace skerrow::lunar {

struct LunarDate {
    int year = 0;   // continuous year count: one more for each lunar new year
    int month = 1;  // 1 to 12
    bool isLeapMonth = false;
    int day = 1;  // 1 to 30
    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// Nothing for an invalid date or when the calendar fails.
std::optional<LunarDate> fromSolar(QDate date);

// The solar date of a lunar date, or nothing when that lunar date does not exist (a leap month
// the year lacks, a day 30 in a month of 29 days, numbers out of range).
std::optional<QDate> toSolar(const LunarDate& lunar);

}  // namespace skerrow::lunar
