#include "platform/lunar_calendar.h"

#include <QTimeZone>
#include <array>
#include <cmath>
#include <iterator>

namespace skerrow::lunar {

namespace {

struct LunarYear {
    quint8 month;  // solar month and day of the lunar year's first day
    quint8 day;
    quint8 leap;   // 0: no leap month
    quint16 bits;  // bit i: the i-th month of the year (leap month in its place) has 30 days
};

// Computed from the new moons and the solar terms in China time (Beijing mean time before 1929):
// a month begins on the day of a new moon, the month holding the winter solstice is the 11th, and
// in a year of 13 months the first month without a major solar term is the leap month.
// Lunar years 1900 to 2100: the Gregorian month and day of the first day of the first month,
// the leap month (0: none) and the month lengths, bit i set for a 30-day i-th month of the year
// in order, the leap month right after the month it repeats.
constexpr LunarYear kLunarYears[] = {
    {1, 31, 8, 0x16d2}, {2, 19, 0, 0x0752}, {2, 8, 0, 0x0ea5}, {1, 29, 5, 0x164a}, {2, 16, 0, 0x064b}, {2, 4, 0, 0x0a9b},
    {1, 25, 4, 0x155a}, {2, 13, 0, 0x056a}, {2, 2, 0, 0x0b59}, {1, 22, 2, 0x1752}, {2, 10, 0, 0x0752}, {1, 30, 6, 0x1b25},
    {2, 18, 0, 0x0b25}, {2, 6, 0, 0x0a4b}, {1, 26, 5, 0x14ab}, {2, 14, 0, 0x02ad}, {2, 3, 0, 0x056b}, {1, 23, 2, 0x0b69},
    {2, 11, 0, 0x0da9}, {2, 1, 7, 0x1d92}, {2, 20, 0, 0x0e92}, {2, 8, 0, 0x0d25}, {1, 28, 5, 0x1a4d}, {2, 16, 0, 0x0a56},
    {2, 5, 0, 0x02b6}, {1, 24, 4, 0x15b5}, {2, 13, 0, 0x06d4}, {2, 2, 0, 0x0ea9}, {1, 23, 2, 0x1e92}, {2, 10, 0, 0x0e92},
    {1, 30, 6, 0x0d26}, {2, 17, 0, 0x052b}, {2, 6, 0, 0x0a57}, {1, 26, 5, 0x12b6}, {2, 14, 0, 0x0b5a}, {2, 4, 0, 0x06d4},
    {1, 24, 3, 0x0ec9}, {2, 11, 0, 0x0749}, {1, 31, 7, 0x1693}, {2, 19, 0, 0x0a93}, {2, 8, 0, 0x052b}, {1, 27, 6, 0x0a5b},
    {2, 15, 0, 0x0aad}, {2, 5, 0, 0x056a}, {1, 25, 4, 0x1b55}, {2, 13, 0, 0x0ba4}, {2, 2, 0, 0x0b49}, {1, 22, 2, 0x1a93},
    {2, 10, 0, 0x0a95}, {1, 29, 7, 0x152d}, {2, 17, 0, 0x0536}, {2, 6, 0, 0x0aad}, {1, 27, 5, 0x15aa}, {2, 14, 0, 0x05b2},
    {2, 3, 0, 0x0da5}, {1, 24, 3, 0x1d4a}, {2, 12, 0, 0x0d4a}, {1, 31, 8, 0x0a95}, {2, 18, 0, 0x0a97}, {2, 8, 0, 0x0556},
    {1, 28, 6, 0x0ab5}, {2, 15, 0, 0x0ad5}, {2, 5, 0, 0x06d2}, {1, 25, 4, 0x0ea5}, {2, 13, 0, 0x0ea5}, {2, 2, 0, 0x064a},
    {1, 21, 3, 0x0c97}, {2, 9, 0, 0x0a9b}, {1, 30, 7, 0x155a}, {2, 17, 0, 0x056a}, {2, 6, 0, 0x0b69}, {1, 27, 5, 0x1752},
    {2, 15, 0, 0x0b52}, {2, 3, 0, 0x0b25}, {1, 23, 4, 0x164b}, {2, 11, 0, 0x0a4b}, {1, 31, 8, 0x14ab}, {2, 18, 0, 0x02ad},
    {2, 7, 0, 0x056d}, {1, 28, 6, 0x0b69}, {2, 16, 0, 0x0da9}, {2, 5, 0, 0x0d92}, {1, 25, 4, 0x1d25}, {2, 13, 0, 0x0d25},
    {2, 2, 10, 0x1a4d}, {2, 20, 0, 0x0a56}, {2, 9, 0, 0x02b6}, {1, 29, 6, 0x05b5}, {2, 17, 0, 0x06d5}, {2, 6, 0, 0x0ea9},
    {1, 27, 5, 0x1e92}, {2, 15, 0, 0x0e92}, {2, 4, 0, 0x0d26}, {1, 23, 3, 0x0a56}, {2, 10, 0, 0x0a57}, {1, 31, 8, 0x14d6},
    {2, 19, 0, 0x035a}, {2, 7, 0, 0x06d5}, {1, 28, 5, 0x16c9}, {2, 16, 0, 0x0749}, {2, 5, 0, 0x0693}, {1, 24, 4, 0x152b},
    {2, 12, 0, 0x052b}, {2, 1, 0, 0x0a5b}, {1, 22, 2, 0x155a}, {2, 9, 0, 0x056a}, {1, 29, 7, 0x1b55}, {2, 18, 0, 0x0ba4},
    {2, 7, 0, 0x0b49}, {1, 26, 5, 0x1a93}, {2, 14, 0, 0x0a95}, {2, 3, 0, 0x052d}, {1, 23, 4, 0x0aad}, {2, 10, 0, 0x0ab5},
    {1, 31, 9, 0x15aa}, {2, 19, 0, 0x05d2}, {2, 8, 0, 0x0da5}, {1, 28, 6, 0x1d4a}, {2, 16, 0, 0x0d4a}, {2, 5, 0, 0x0c95},
    {1, 25, 4, 0x152e}, {2, 12, 0, 0x0556}, {2, 1, 0, 0x0ab5}, {1, 22, 2, 0x15b2}, {2, 10, 0, 0x06d2}, {1, 29, 6, 0x0ea5},
    {2, 17, 0, 0x0725}, {2, 6, 0, 0x064b}, {1, 26, 5, 0x0c97}, {2, 13, 0, 0x0cab}, {2, 3, 0, 0x055a}, {1, 23, 3, 0x0ad6},
    {2, 11, 0, 0x0b69}, {1, 31, 11, 0x1752}, {2, 19, 0, 0x0b52}, {2, 8, 0, 0x0b25}, {1, 28, 6, 0x1a4b}, {2, 15, 0, 0x0a4b},
    {2, 4, 0, 0x04ab}, {1, 24, 5, 0x055b}, {2, 12, 0, 0x05ad}, {2, 1, 0, 0x0b6a}, {1, 22, 2, 0x1b52}, {2, 10, 0, 0x0d92},
    {1, 30, 7, 0x1d25}, {2, 17, 0, 0x0d25}, {2, 6, 0, 0x0a55}, {1, 26, 5, 0x14ad}, {2, 14, 0, 0x04b6}, {2, 2, 0, 0x05b5},
    {1, 23, 3, 0x0daa}, {2, 11, 0, 0x0ec9}, {2, 1, 8, 0x1e92}, {2, 19, 0, 0x0e92}, {2, 8, 0, 0x0d26}, {1, 28, 6, 0x0a56},
    {2, 15, 0, 0x0a57}, {2, 4, 0, 0x0556}, {1, 24, 4, 0x06d5}, {2, 12, 0, 0x0755}, {2, 2, 0, 0x0749}, {1, 21, 3, 0x0e93},
    {2, 9, 0, 0x0693}, {1, 29, 7, 0x152b}, {2, 17, 0, 0x052b}, {2, 5, 0, 0x0a5b}, {1, 26, 5, 0x155a}, {2, 14, 0, 0x056a},
    {2, 3, 0, 0x0b65}, {1, 23, 4, 0x174a}, {2, 11, 0, 0x0b4a}, {1, 31, 8, 0x1a95}, {2, 19, 0, 0x0a95}, {2, 7, 0, 0x052d},
    {1, 27, 6, 0x0aad}, {2, 15, 0, 0x0ab5}, {2, 5, 0, 0x05aa}, {1, 24, 4, 0x0ba5}, {2, 12, 0, 0x0da5}, {2, 2, 0, 0x0d4a},
    {1, 22, 3, 0x1c95}, {2, 9, 0, 0x0c96}, {1, 29, 7, 0x194e}, {2, 17, 0, 0x0556}, {2, 6, 0, 0x0ab5}, {1, 26, 5, 0x15b2},
    {2, 14, 0, 0x06d2}, {2, 3, 0, 0x0ea5}, {1, 24, 4, 0x0e4a}, {2, 10, 0, 0x068b}, {1, 30, 8, 0x0c97}, {2, 18, 0, 0x04ab},
    {2, 7, 0, 0x055b}, {1, 27, 6, 0x0ad6}, {2, 15, 0, 0x0b6a}, {2, 5, 0, 0x0752}, {1, 25, 4, 0x1725}, {2, 12, 0, 0x0b45},
    {2, 1, 0, 0x0a8b}, {1, 21, 2, 0x149b}, {2, 9, 0, 0x04ab},
};
constexpr int kFirstYear = 1900;
constexpr int kYears = int(std::size(kLunarYears));
static_assert(kYears == 201);

int monthCount(const LunarYear& y) { return y.leap ? 13 : 12; }

int lengthAt(const LunarYear& y, int index) { return (y.bits >> index) & 1 ? 30 : 29; }

// Index of a month within its year: the leap month follows the month it repeats.
int monthIndex(const LunarYear& y, int month, bool leap) {
    if (leap) return y.leap == month ? month : -1;
    return y.leap && month > y.leap ? month : month - 1;
}

QDate yearStart(int index) {
    const LunarYear& y = kLunarYears[index];
    return QDate(kFirstYear + index, y.month, y.day);
}

// --- Solar terms ---------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kJ2000 = 2451545.0;
constexpr double kTropicalYear = 365.2422;

double normalised(double degrees) {
    const double r = std::fmod(degrees, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// The sun's apparent longitude (degrees, true equinox of date) at a Julian ephemeris day: the
// usual low-precision series (mean longitude, equation of the centre, nutation and aberration),
// good to about 0.01°.
double apparentLongitude(double jde) {
    const double t = (jde - kJ2000) / 36525.0;
    const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
    const double m = (357.52911 + 35999.05029 * t - 0.0001537 * t * t) * kDeg;
    const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(m) +
                     (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
    const double omega = (125.04 - 1934.136 * t) * kDeg;
    return normalised(l0 + c - 0.00569 - 0.00478 * std::sin(omega));
}

// Terrestrial minus universal time in seconds, the usual polynomials for 1900 to 2150.
double deltaT(double year) {
    if (year < 1920) {
        const double t = year - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
    }
    if (year < 1941) {
        const double t = year - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (year < 1961) {
        const double t = year - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (year < 1986) {
        const double t = year - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (year < 2005) {
        const double t = year - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t +
               0.00002373599 * t * t * t * t * t;
    }
    if (year < 2050) {
        const double t = year - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    const double u = (year - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

bool termInRange(int year, int index) { return year >= kFirstYear && year < kFirstYear + kYears && index >= 0 && index < kSolarTermCount; }

// Julian day (UT) of the term's moment.
double termJulianDay(int year, int index) {
    const double target = normalised(285.0 + 15.0 * index);
    // Start from the term's mean place in the year and move by the sun's mean motion.
    double jde = double(QDate(year, 1, 1).toJulianDay()) - 0.5 + 5.0 + index * kTropicalYear / 24.0;
    for (int i = 0; i < 20; ++i) {
        double diff = target - apparentLongitude(jde);
        diff -= 360.0 * std::floor((diff + 180.0) / 360.0);
        const double step = diff * kTropicalYear / 360.0;
        jde += step;
        if (std::fabs(step) < 1e-7) break;
    }
    const double year0 = year + (index + 0.5) / 24.0;
    return jde - deltaT(year0) / 86400.0;
}

}  // namespace

std::optional<LunarDate> fromSolar(QDate date) {
    if (!date.isValid()) return std::nullopt;
    int index = date.year() - kFirstYear;
    if (index < 0 || index > kYears) return std::nullopt;
    if (index == kYears || date < yearStart(index)) --index;  // still the year before
    if (index < 0) return std::nullopt;
    const LunarYear& y = kLunarYears[index];
    qint64 offset = yearStart(index).daysTo(date);
    for (int i = 0; i < monthCount(y); ++i) {
        const int len = lengthAt(y, i);
        if (offset < len) {
            LunarDate out;
            out.year = kFirstYear + index;
            out.isLeapMonth = y.leap && i == y.leap;
            out.month = y.leap && i >= y.leap ? i : i + 1;
            out.day = int(offset) + 1;
            return out;
        }
        offset -= len;
    }
    return std::nullopt;  // past the last month of lunar 2100
}

std::optional<QDate> toSolar(const LunarDate& lunar) {
    const int index = lunar.year - kFirstYear;
    if (index < 0 || index >= kYears || lunar.month < 1 || lunar.month > 12 || lunar.day < 1) return std::nullopt;
    const LunarYear& y = kLunarYears[index];
    const int at = monthIndex(y, lunar.month, lunar.isLeapMonth);
    if (at < 0 || lunar.day > lengthAt(y, at)) return std::nullopt;
    qint64 offset = lunar.day - 1;
    for (int i = 0; i < at; ++i) offset += lengthAt(y, i);
    return yearStart(index).addDays(offset);
}

int monthDays(int year, int month, bool leap) {
    const int index = year - kFirstYear;
    if (index < 0 || index >= kYears || month < 1 || month > 12) return 0;
    const int i = monthIndex(kLunarYears[index], month, leap);
    return i < 0 ? 0 : lengthAt(kLunarYears[index], i);
}

int leapMonth(int year) {
    const int index = year - kFirstYear;
    return index < 0 || index >= kYears ? 0 : kLunarYears[index].leap;
}

QDateTime solarTermMoment(int year, int index) {
    if (!termInRange(year, index)) return {};
    // Milliseconds from the Unix epoch (Julian day 2440587.5).
    const double ms = (termJulianDay(year, index) - 2440587.5) * 86400000.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), QTimeZone::utc());
}

QDate solarTermDate(int year, int index) {
    if (!termInRange(year, index)) return {};
    // The civil day at UTC+8 of the moment: Julian days begin at noon.
    return QDate::fromJulianDay(qint64(std::floor(termJulianDay(year, index) + 0.5 + 8.0 / 24.0)));
}

int solarTermOn(QDate date) {
    if (!date.isValid() || !termInRange(date.year(), 0)) return -1;
    // Two terms a month: the earlier one is term 2(m-1), the later 2(m-1)+1.
    for (int k = 2 * (date.month() - 1); k < 2 * date.month(); ++k)
        if (solarTermDate(date.year(), k) == date) return k;
    return -1;
}

}  // namespace skerrow::lunar
