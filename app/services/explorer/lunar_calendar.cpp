#include "services/explorer/lunar_calendar.h"

#include "platform/lunar_calendar.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace skerrow::explorer {

namespace {

const char* const kTermNames[24] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
                                    "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
                                    "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};

struct Festival {
    int month, day;
    const char* name;
};
constexpr Festival kFestivals[] = {{1, 1, "春节"},   {1, 15, "元宵节"}, {2, 2, "龙抬头"},  {5, 5, "端午节"},
                                   {7, 7, "七夕节"}, {7, 15, "中元节"}, {8, 15, "中秋节"}, {9, 9, "重阳节"},
                                   {12, 8, "腊八节"}, {12, 23, "小年"}};

struct FixedHoliday {
    int month, day;
    const char* name;
};
constexpr FixedHoliday kFixedHolidays[] = {{1, 1, "New Year"},   {2, 14, "Valentine"}, {3, 17, "St.Patrick"},
                                           {6, 19, "Juneteenth"}, {7, 4, "July 4"},     {10, 31, "Halloween"},
                                           {11, 11, "Veterans"},  {12, 24, "Xmas Eve"}, {12, 25, "Christmas"},
                                           {12, 31, "NewYearEve"}};
struct FloatingHoliday {
    int month, weekday, n;  // n = -1: the last of the month
    const char* name;
};
constexpr FloatingHoliday kFloatingHolidays[] = {{1, 1, 3, "MLK Day"},   {2, 1, 3, "Presidents"}, {5, 7, 2, "Mother's"},
                                                 {5, 1, -1, "Memorial"}, {6, 7, 3, "Father's"},   {9, 1, 1, "Labor Day"},
                                                 {10, 1, 2, "Columbus"}, {11, 4, 4, "ThanksGv"}};

// The n-th (1-based) given weekday of a month; n = -1: the last one.
QDate nthWeekday(int year, int month, int weekday, int n) {
    if (n < 0) {
        QDate d(year, month, QDate(year, month, 1).daysInMonth());
        return d.addDays(-((d.dayOfWeek() - weekday + 7) % 7));
    }
    const QDate first(year, month, 1);
    return first.addDays((weekday - first.dayOfWeek() + 7) % 7 + 7 * (n - 1));
}

QString lunarLabel(const QDate& date);

// The lunar labels of whole solar months, the most recently used last; a few months suffice for
// a month view and its neighbours.
struct MonthLabels {
    int key = 0;  // year * 12 + month - 1
    std::array<QString, 31> labels;
};
constexpr std::size_t kCachedMonths = 12;

struct LabelCache {
    std::mutex mutex;
    std::vector<MonthLabels> months;
};

LabelCache& labelCache() {
    static LabelCache cache;
    return cache;
}

QString cachedLunarLabel(const QDate& date) {
    const int key = date.year() * 12 + date.month() - 1;
    LabelCache& shared = labelCache();
    const std::lock_guard lock(shared.mutex);
    std::vector<MonthLabels>& cache = shared.months;
    auto it = std::find_if(cache.begin(), cache.end(), [key](const MonthLabels& m) { return m.key == key; });
    if (it == cache.end()) {
        MonthLabels month;
        month.key = key;
        for (int d = 1; d <= date.daysInMonth(); ++d) month.labels[std::size_t(d - 1)] = lunarLabel(QDate(date.year(), date.month(), d));
        if (cache.size() >= kCachedMonths) cache.erase(cache.begin());
        cache.push_back(std::move(month));
        it = cache.end() - 1;
    } else if (it != cache.end() - 1) {
        std::rotate(it, it + 1, cache.end());
        it = cache.end() - 1;
    }
    return it->labels[std::size_t(date.day() - 1)];
}

}  // namespace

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
    const int k = lunar::solarTermOn(date);
    return k < 0 ? QString() : QString::fromUtf8(kTermNames[k]);
}

QString lunarFestival(const QDate& date) {
    const std::optional<lunar::LunarDate> l = lunar::fromSolar(date);
    if (!l || l->isLeapMonth) return {};
    for (const Festival& f : kFestivals)
        if (f.month == l->month && f.day == l->day) return QString::fromUtf8(f.name);
    // New Year's Eve: the last day of the year, the 29th when the last month is short.
    if (const std::optional<lunar::LunarDate> next = lunar::fromSolar(date.addDays(1));
        next && next->month == 1 && next->day == 1 && !next->isLeapMonth)
        return QStringLiteral("除夕");
    return {};
}

QString usHolidayName(const QDate& date) {
    if (!date.isValid()) return {};
    const int y = date.year(), m = date.month(), d = date.day();
    for (const FixedHoliday& f : kFixedHolidays)
        if (f.month == m && f.day == d) return QString::fromLatin1(f.name);
    for (const FloatingHoliday& f : kFloatingHolidays)
        if (f.month == m && nthWeekday(y, m, f.weekday, f.n) == date) return QString::fromLatin1(f.name);
    return {};
}

namespace {

// The festival, else the solar term, else the month's name on its first day, else the day's name.
QString lunarLabel(const QDate& date) {
    const std::optional<lunar::LunarDate> l = lunar::fromSolar(date);
    if (!l) return {};
    if (QString f = lunarFestival(date); !f.isEmpty()) return f.size() >= 5 ? f.left(3) : f;
    if (QString t = solarTermName(date); !t.isEmpty()) return t;
    if (l->day == 1) return lunarMonthName(l->month, l->isLeapMonth);
    return lunarDayName(l->day);
}

}  // namespace

QString calendarDayLabel(const QDate& date, bool lunar, bool usHolidays) {
    if (usHolidays)
        if (QString h = usHolidayName(date); !h.isEmpty()) return h;
    if (!lunar || !date.isValid()) return {};
    return cachedLunarLabel(date);
}

void clearCalendarLabelCache() {
    LabelCache& shared = labelCache();
    const std::lock_guard lock(shared.mutex);
    shared.months.clear();
}

bool calendarLabelEmphasised(const QString& label) {
    // Festivals, holidays and solar terms stand out; a day's or a month's name never does.
    static const QSet<QString> marked = [] {
        QSet<QString> names;
        for (const char* term : kTermNames) names.insert(QString::fromUtf8(term));
        for (const Festival& f : kFestivals) {
            const QString name = QString::fromUtf8(f.name);
            names.insert(name.size() >= 5 ? name.left(3) : name);
        }
        names.insert(QStringLiteral("除夕"));
        for (const FixedHoliday& h : kFixedHolidays) names.insert(QString::fromLatin1(h.name));
        for (const FloatingHoliday& h : kFloatingHolidays) names.insert(QString::fromLatin1(h.name));
        return names;
    }();
    return marked.contains(label);
}

}  // namespace skerrow::explorer
