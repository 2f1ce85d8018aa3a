#include "services/explorer/lunar_calendar.h"

#include <array>
#include <iterator>

namespace skerrow::explorer {

namespace {

struct LunarYear {
    quint8 month;  // Gregorian month and day of the lunar year's first day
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
// The day of month of each of the 24 solar terms from Minor Cold on, as two bits over kTermBase.
constexpr quint8 kTermBase[24] = {4, 19, 3, 18, 4, 19, 4, 19, 4, 20, 4, 20, 6, 22, 6, 22, 6, 22, 7, 22, 6, 21, 6, 21};
constexpr quint64 kSolarTerms[] = {
    0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaabaaa6aULL, 0xaaabbabbafaaULL,
    0x5aa665a65aabULL, 0x6aaaa6aa9a5aULL, 0xaaaaaaaaaa6aULL, 0xaaabbabbafaaULL,
    0x5aa665a65aabULL, 0x6aaaa6aa9a56ULL, 0xaaaaaaaaaa6aULL, 0xaaabbabaafaaULL,
    0x569665a65aaaULL, 0x6aa6a6aa9a56ULL, 0xaaaaaaaa9a5aULL, 0xaaabaabaaeaaULL,
    0x569665a65aaaULL, 0x5aa6a6a69a56ULL, 0x6aaaaaaa9a5aULL, 0xaaabaabaaeaaULL,
    0x569665a65aaaULL, 0x5aa6a6a65a56ULL, 0x6aaaaaaa9a5aULL, 0xaaabaabaaa6aULL,
    0x569665a65aaaULL, 0x5aa6a6a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaabaaa6aULL,
    0x555665665aaaULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaabaaa6aULL,
    0x555665665aaaULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaaaaaa6aULL,
    0x555665665aaaULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaaaaaa6aULL,
    0x555665665aaaULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL, 0xaaaaaaaaaa6aULL,
    0x555665655aaaULL, 0x569665a65a56ULL, 0x6aa6a6aa9a56ULL, 0xaaaaaaaa9a5aULL,
    0x5556556559aaULL, 0x569665a65a55ULL, 0x6aa6a6a65a56ULL, 0x6aaaaaaa9a5aULL,
    0x5556556559aaULL, 0x569665a65a55ULL, 0x5aa6a6a65a56ULL, 0x6aaaa6aa9a5aULL,
    0x5556556555aaULL, 0x569665a65a55ULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL,
    0x55555565556aULL, 0x555665665a55ULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL,
    0x55555565556aULL, 0x555665665a55ULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL,
    0x55555555556aULL, 0x555665665a55ULL, 0x5aa665a65a56ULL, 0x6aaaa6aa9a5aULL,
    0x55555555556aULL, 0x555665655a55ULL, 0x5aa665a65a56ULL, 0x6aa6a6aa9a5aULL,
    0x55555555456aULL, 0x555655655a55ULL, 0x5a9665a65a56ULL, 0x6aa6a6a69a56ULL,
    0x55555555456aULL, 0x555655655a55ULL, 0x569665a65a56ULL, 0x6aa6a6a65a56ULL,
    0x55555155455aULL, 0x555655655955ULL, 0x569665a65a55ULL, 0x5aa6a5a65a56ULL,
    0x15555155455aULL, 0x555555655555ULL, 0x569665665a55ULL, 0x5aa665a65a56ULL,
    0x15555155455aULL, 0x555555655515ULL, 0x555665665a55ULL, 0x5aa665a65a56ULL,
    0x15555155455aULL, 0x555555555515ULL, 0x555665665a55ULL, 0x5aa665a65a56ULL,
    0x15555155455aULL, 0x555555555515ULL, 0x555665665a55ULL, 0x5aa665a65a56ULL,
    0x15555155455aULL, 0x555555555515ULL, 0x555655655a55ULL, 0x5aa665a65a56ULL,
    0x15515155455aULL, 0x555555554515ULL, 0x555655655a55ULL, 0x5a9665a65a56ULL,
    0x15515151455aULL, 0x555551554515ULL, 0x555655655a55ULL, 0x569665a65a56ULL,
    0x155151510556ULL, 0x555551554505ULL, 0x555655655955ULL, 0x569665665a55ULL,
    0x155110510556ULL, 0x155551554505ULL, 0x555555655555ULL, 0x569665665a55ULL,
    0x055110510556ULL, 0x155551554505ULL, 0x555555555515ULL, 0x555665665a55ULL,
    0x055110510556ULL, 0x155551554505ULL, 0x555555555515ULL, 0x555665665a55ULL,
    0x055110510556ULL, 0x155551554505ULL, 0x555555555515ULL, 0x555655655a55ULL,
    0x055110510556ULL, 0x155551554505ULL, 0x555555555515ULL, 0x555655655a55ULL,
    0x055110510556ULL, 0x155151514505ULL, 0x555555554515ULL, 0x555655655a55ULL,
    0x054110510556ULL, 0x155151510505ULL, 0x555551554515ULL, 0x555655655a55ULL,
    0x014110110556ULL, 0x155110510501ULL, 0x555551554505ULL, 0x555555655555ULL,
    0x014110110555ULL, 0x155110510501ULL, 0x555551554505ULL, 0x555555555555ULL,
    0x014110110555ULL, 0x055110510501ULL, 0x155551554505ULL, 0x555555555555ULL,
    0x000110110555ULL, 0x055110510501ULL, 0x155551554505ULL, 0x555555555515ULL,
    0x000110110555ULL, 0x055110510501ULL, 0x155551554505ULL, 0x555555555515ULL,
    0x000100100555ULL, 0x055110510501ULL, 0x155151514505ULL, 0x555555555515ULL,
    0x000100100555ULL, 0x054110510501ULL, 0x155151514505ULL, 0x555551554515ULL,
    0x000100100555ULL, 0x054110510501ULL, 0x155150510505ULL, 0x555551554515ULL,
    0x000100100555ULL, 0x014110110501ULL, 0x155110510505ULL, 0x555551554505ULL,
    0x000000100055ULL, 0x014110110500ULL, 0x155110510501ULL, 0x555551554505ULL,
    0x000000000055ULL, 0x014110110500ULL, 0x055110510501ULL, 0x155551554505ULL,
    0x000000000055ULL, 0x000110110500ULL, 0x055110510501ULL, 0x155551554505ULL,
    0x000000000015ULL, 0x000100110500ULL, 0x055110510501ULL, 0x155551554505ULL,
    0x555555555515ULL,
};
constexpr int kFirstYear = 1900;
constexpr int kYears = int(std::size(kLunarYears));
static_assert(kYears == 201 && std::size(kSolarTerms) == 201);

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

const char* const kTermNames[24] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
                                    "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
                                    "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};

// The n-th (1-based) given weekday of a month; n = -1: the last one.
QDate nthWeekday(int year, int month, int weekday, int n) {
    if (n < 0) {
        QDate d(year, month, QDate(year, month, 1).daysInMonth());
        return d.addDays(-((d.dayOfWeek() - weekday + 7) % 7));
    }
    const QDate first(year, month, 1);
    return first.addDays((weekday - first.dayOfWeek() + 7) % 7 + 7 * (n - 1));
}

}  // namespace

std::optional<LunarDate> toLunar(const QDate& date) {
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
            out.leap = y.leap && i == y.leap;
            out.month = y.leap && i >= y.leap ? i : i + 1;
            out.day = int(offset) + 1;
            return out;
        }
        offset -= len;
    }
    return std::nullopt;  // past the last month of lunar 2100
}

int lunarMonthDays(int year, int month, bool leap) {
    const int index = year - kFirstYear;
    if (index < 0 || index >= kYears || month < 1 || month > 12) return 0;
    const int i = monthIndex(kLunarYears[index], month, leap);
    return i < 0 ? 0 : lengthAt(kLunarYears[index], i);
}

int lunarLeapMonth(int year) {
    const int index = year - kFirstYear;
    return index < 0 || index >= kYears ? 0 : kLunarYears[index].leap;
}

QString lunarDayName(int day) {
    static const char* const digits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (day < 1 || day > 30) return {};
    if (day == 10) return QStringLiteral("初十");
    if (day == 20) return QStringLiteral("二十");
    if (day == 30) return QStringLiteral("三十");
    static const char* const tens[] = {"初", "十", "廿"};
    return QString::fromUtf8(tens[day / 10]) + QString::fromUtf8(digits[day % 10 - 1]);
}

QString lunarMonthName(int month, bool leap) {
    static const char* const names[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    if (month < 1 || month > 12) return {};
    return (leap ? QStringLiteral("闰") : QString()) + QString::fromUtf8(names[month - 1]) + QStringLiteral("月");
}

QString solarTermName(const QDate& date) {
    const int index = date.year() - kFirstYear;
    if (!date.isValid() || index < 0 || index >= kYears) return {};
    // Two terms a month: the earlier one is term 2(m-1), the later 2(m-1)+1.
    for (int k = 2 * (date.month() - 1); k < 2 * date.month(); ++k)
        if (int(kTermBase[k] + ((kSolarTerms[index] >> (2 * k)) & 3)) == date.day()) return QString::fromUtf8(kTermNames[k]);
    return {};
}

QString lunarFestival(const QDate& date) {
    const std::optional<LunarDate> l = toLunar(date);
    if (!l || l->leap) return {};
    struct Festival {
        int month, day;
        const char* name;
    };
    static constexpr Festival festivals[] = {{1, 1, "春节"},   {1, 15, "元宵节"}, {2, 2, "龙抬头"},  {5, 5, "端午节"},
                                             {7, 7, "七夕节"}, {7, 15, "中元节"}, {8, 15, "中秋节"}, {9, 9, "重阳节"},
                                             {12, 8, "腊八节"}, {12, 23, "小年"}};
    for (const Festival& f : festivals)
        if (f.month == l->month && f.day == l->day) return QString::fromUtf8(f.name);
    // New Year's Eve: the last day of the year, the 29th when the last month is short.
    if (const std::optional<LunarDate> next = toLunar(date.addDays(1)); next && next->month == 1 && next->day == 1 && !next->leap)
        return QStringLiteral("除夕");
    return {};
}

QString usHolidayName(const QDate& date) {
    if (!date.isValid()) return {};
    const int y = date.year(), m = date.month(), d = date.day();
    struct Fixed {
        int month, day;
        const char* name;
        int since;
    };
    static constexpr Fixed fixed[] = {{1, 1, "New Year", 0},     {2, 14, "Valentine", 0},  {6, 19, "Juneteenth", 2021},
                                      {7, 4, "July 4th", 0},     {10, 31, "Halloween", 0}, {11, 11, "Veterans", 1938},
                                      {12, 25, "Christmas", 0}};
    for (const Fixed& f : fixed)
        if (f.month == m && f.day == d && y >= f.since) return QString::fromLatin1(f.name);
    struct Floating {
        int month, weekday, n;
        const char* name;
        int since;
    };
    static constexpr Floating floating[] = {{1, 1, 3, "MLK Day", 1986},     {2, 1, 3, "Presidents", 1971},
                                            {5, 7, 2, "Mother's Day", 1914}, {5, 1, -1, "Memorial", 1971},
                                            {6, 7, 3, "Father's Day", 1972}, {9, 1, 1, "Labor Day", 1894},
                                            {10, 1, 2, "Columbus", 1971},    {11, 4, 4, "Thanksgiving", 1942}};
    for (const Floating& f : floating)
        if (f.month == m && y >= f.since && nthWeekday(y, m, f.weekday, f.n) == date) return QString::fromLatin1(f.name);
    return {};
}

QString calendarDayLabel(const QDate& date, bool lunar, bool usHolidays) {
    if (usHolidays)
        if (QString h = usHolidayName(date); !h.isEmpty()) return h;
    if (!lunar) return {};
    const std::optional<LunarDate> l = toLunar(date);
    if (!l) return {};
    if (QString f = lunarFestival(date); !f.isEmpty()) return f.size() >= 5 ? f.left(3) : f;
    if (QString t = solarTermName(date); !t.isEmpty()) return t;
    if (l->day == 1) return lunarMonthName(l->month, l->leap);
    return lunarDayName(l->day);
}

bool calendarLabelEmphasised(const QString& label) {
    if (label.size() < 2) return false;
    const QChar first = label.front();
    return first != QChar(0x521D) && first != QChar(0x5EFF) && first != QChar(0x4E09);  // 初 廿 三
}

}  // namespace skerrow::explorer
