#include "platform/lunar_calendar.h"

#include "scoped_time_zone.h"

#include <QFile>
#include <QTimeZone>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace skerrow::lunar {
namespace {

const char* const kZones[] = {"Asia/Shanghai", "UTC", "America/New_York", "Pacific/Honolulu", "Pacific/Kiritimati"};

QString fixture(const char* name) { return QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/lunar/") + QLatin1String(name); }

std::vector<QStringList> fixtureRows(const char* name) {
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    std::vector<QStringList> rows;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#')) rows.push_back(line.split(u' ', Qt::SkipEmptyParts));
    }
    return rows;
}

struct ReferenceMonth {
    QDate first;
    LunarDate lunar;  // day 1
};

// Lunar months of the reference table (made once with Debian's python3-lunardate).
std::vector<ReferenceMonth> referenceMonths() {
    std::vector<ReferenceMonth> months;
    for (const QStringList& r : fixtureRows("lunar_months_1901_2099.txt"))
        months.push_back({QDate::fromString(r[0], Qt::ISODate), {r[1].toInt(), r[2].toInt(), r[3] == u"1", 1}});
    return months;
}

std::string iso(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

// The five months where the reference table starts a month a day away from the new moon's day in
// China (the moon's conjunction, computed): 1906's (23:52 Beijing mean time on 23 April, the time
// China's calendar then kept; 00:06 on the 24th at UTC+8), and 1933, 1954, 1956 and 1978, where
// the conjunction falls on the program's day at UTC+8 too. The reference's 30 days of each differ
// by one; the program keeps the table the calendar has always shown.
struct Disputed {
    QDate programFirst;    // the first day of the month in the program (and the new moon's)
    QDate referenceFirst;  // the same month's first day in the reference table
    LunarDate month;
};
const Disputed kDisputed[] = {
    {{1906, 4, 23}, {1906, 4, 24}, {1906, 4, false, 1}},   // new moon 1906-04-23 23:52 UTC+7:45:40
    {{1933, 7, 23}, {1933, 7, 22}, {1933, 6, false, 1}},   // new moon 1933-07-23 00:03 UTC+8
    {{1954, 11, 25}, {1954, 11, 26}, {1954, 11, false, 1}},  // new moon 1954-11-25 20:31 UTC+8
    {{1956, 12, 2}, {1956, 12, 3}, {1956, 11, false, 1}},  // new moon 1956-12-02 16:13 UTC+8
    {{1978, 9, 3}, {1978, 9, 2}, {1978, 8, false, 1}},     // new moon 1978-09-03 00:09 UTC+8
};

// Days the reference puts in another lunar day: from the earlier of the two first days, 30 days.
bool disputedDay(QDate d) {
    for (const Disputed& x : kDisputed) {
        const QDate from = std::min(x.programFirst, x.referenceFirst);
        if (d >= from && d < from.addDays(30)) return true;
    }
    return false;
}

// Every day of 1901 to 2099 against the independent table, both ways, whatever the machine's zone.
TEST(LunarCalendarTest, EveryDayOf1901To2099MatchesTheReferenceTableBothWays) {
    const std::vector<ReferenceMonth> months = referenceMonths();
    ASSERT_GT(months.size(), 2400u);
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "Pacific/Kiritimati"}) {
        const test::ScopedTimeZone tz(zone);
        int leapMonths = 0, disputed = 0, checked = 0;
        for (std::size_t i = 0; i + 1 < months.size(); ++i) {
            const ReferenceMonth& m = months[i];
            const int length = int(m.first.daysTo(months[i + 1].first));
            ASSERT_TRUE(length == 29 || length == 30) << iso(m.first);
            leapMonths += m.lunar.isLeapMonth;
            bool monthDisputed = false;
            for (int day = 1; day <= length; ++day) {
                const QDate solar = m.first.addDays(day - 1);
                if (disputedDay(solar)) {
                    ++disputed;
                    monthDisputed = true;
                    continue;
                }
                LunarDate expected = m.lunar;
                expected.day = day;
                const std::optional<LunarDate> got = fromSolar(solar);
                ASSERT_TRUE(got) << zone << " " << iso(solar);
                ASSERT_EQ(*got, expected) << zone << " " << iso(solar) << ": " << got->year << "/" << got->month
                                          << (got->isLeapMonth ? "L" : "") << "/" << got->day;
                ASSERT_EQ(toSolar(expected), solar) << zone << " " << iso(solar);
                ++checked;
            }
            // A disputed month moves its neighbour's last day too.
            if (monthDisputed || disputedDay(m.first.addDays(length))) continue;
            ASSERT_EQ(monthDays(m.lunar.year, m.lunar.month, m.lunar.isLeapMonth), length) << iso(m.first);
            // The day after a short month's last does not exist, nor does a leap month the year lacks.
            if (length == 29) {
                EXPECT_FALSE(toSolar({m.lunar.year, m.lunar.month, m.lunar.isLeapMonth, 30})) << iso(m.first);
            }
            if (!m.lunar.isLeapMonth && leapMonth(m.lunar.year) != m.lunar.month) {
                EXPECT_FALSE(toSolar({m.lunar.year, m.lunar.month, true, 1})) << iso(m.first);
            }
        }
        EXPECT_EQ(disputed, 150);
        EXPECT_GT(checked, 72000);
        // 7 leap months in every 19 years.
        EXPECT_GE(leapMonths, 72);
        EXPECT_LE(leapMonths, 74);
    }
    for (const Disputed& x : kDisputed) {
        SCOPED_TRACE(iso(x.programFirst));
        EXPECT_EQ(fromSolar(x.programFirst), x.month);
        EXPECT_EQ(toSolar(x.month), x.programFirst);
    }
}

// Published dates that a general-purpose calendar library got wrong, kept so they never return.
TEST(LunarCalendarTest, PublishedNewYearsAndLeapMonthsHold) {
    const std::pair<QDate, LunarDate> known[] = {
        {{2027, 2, 6}, {2027, 1, false, 1}},  {{2027, 2, 5}, {2026, 12, false, 29}}, {{2030, 2, 3}, {2030, 1, false, 1}},
        {{1987, 7, 26}, {1987, 6, true, 1}},  {{1987, 8, 24}, {1987, 7, false, 1}},  {{2018, 11, 8}, {2018, 10, false, 1}},
        {{2018, 11, 7}, {2018, 9, false, 30}}, {{1900, 1, 31}, {1900, 1, false, 1}}, {{2100, 2, 9}, {2100, 1, false, 1}},
    };
    for (const auto& [solar, lunar] : known) {
        SCOPED_TRACE(iso(solar));
        EXPECT_EQ(fromSolar(solar), lunar);
        EXPECT_EQ(toSolar(lunar), solar);
    }
    EXPECT_EQ(leapMonth(1987), 6);
    EXPECT_EQ(leapMonth(2033), 11);
    EXPECT_EQ(leapMonth(2024), 0);
}

TEST(LunarCalendarTest, DatesThatDoNotExistOrLieOutsideTheTableGiveNothing) {
    struct Missing {
        const char* what;
        LunarDate date;
    };
    const Missing missing[] = {
        {"leap second month in 2024", {2024, 2, true, 1}},
        {"leap sixth month in 2026", {2026, 6, true, 1}},
        {"day 30 of the twelfth month of 2024", {2024, 12, false, 30}},
        {"day 30 of the leap sixth month of 2025", {2025, 6, true, 30}},
        {"day 31", {2024, 1, false, 31}},
        {"month 13", {2024, 13, false, 1}},
        {"month 0", {2024, 0, false, 1}},
        {"day 0", {2024, 1, false, 0}},
        {"before the table", {1899, 1, false, 1}},
        {"after the table", {2101, 1, false, 1}},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.what);
        const std::optional<QDate> d = toSolar(m.date);
        EXPECT_FALSE(d.has_value()) << iso(d.value_or(QDate()));
    }
    // The neighbours that do exist.
    EXPECT_EQ(toSolar({2025, 6, true, 29}), QDate(2025, 8, 22));
    EXPECT_EQ(toSolar({2024, 12, false, 29}), QDate(2025, 1, 28));
    EXPECT_EQ(monthDays(2024, 2, true), 0);
    EXPECT_FALSE(fromSolar(QDate(1900, 1, 30)));
    EXPECT_FALSE(fromSolar(QDate(1850, 6, 1)));
    EXPECT_FALSE(fromSolar(QDate(2150, 6, 1)));
    EXPECT_FALSE(fromSolar(QDate()));
}

struct ReferenceTerm {
    QDateTime moment;  // China time
    int index;
};

// Solar terms of the reference table (made once with npm lunar-javascript), China time.
std::vector<ReferenceTerm> referenceTerms() {
    std::vector<ReferenceTerm> terms;
    const QTimeZone china(8 * 3600);
    for (const QStringList& r : fixtureRows("solar_terms_1901_2099.txt"))
        terms.push_back({QDateTime(QDate::fromString(r[0], Qt::ISODate), QTime::fromString(r[1], Qt::ISODate), china), r[2].toInt()});
    return terms;
}

// Terms whose reference moment lies within minutes of midnight in China, where the program's
// low-precision series (good to about a quarter of an hour at worst) puts the moment on the other
// side of midnight. Only these may differ from the reference's day.
struct NearMidnight {
    const char* referenceMoment;  // China time, from the reference table
    int index;
};
constexpr NearMidnight kNearMidnight[] = {
    {"1912-10-09T00:06:42", 18}, {"1917-12-08T00:00:59", 22}, {"1923-02-19T23:59:40", 3},  {"1950-04-20T23:59:06", 7},
    {"1951-12-23T00:00:01", 23}, {"2008-05-21T00:00:54", 9},  {"2014-03-06T00:02:16", 4},  {"2016-07-07T00:03:21", 12},
    {"2045-07-07T00:08:08", 12}, {"2047-03-06T00:05:22", 4},  {"2051-03-20T23:59:19", 5},  {"2082-01-20T00:05:48", 1},
    {"2084-06-05T00:02:44", 10}, {"2097-05-05T00:08:12", 8},
};

bool allowedNearMidnight(const ReferenceTerm& t) {
    for (const NearMidnight& n : kNearMidnight)
        if (n.index == t.index && t.moment.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate).left(19) == QLatin1String(n.referenceMoment))
            return true;
    return false;
}

// Each term's moment and day against the independent table, 1901 to 2099, in zones either side of
// China's: the day is China's whatever the machine's zone.
TEST(LunarCalendarTest, SolarTermsOf1901To2099MatchTheReferenceTable) {
    const std::vector<ReferenceTerm> terms = referenceTerms();
    ASSERT_EQ(terms.size(), 199u * 24u);
    for (const NearMidnight& n : kNearMidnight) {
        const QTime t = QTime::fromString(QString::fromLatin1(n.referenceMoment).mid(11), Qt::ISODate);
        EXPECT_LT(std::min(t.msecsSinceStartOfDay(), 86400000 - t.msecsSinceStartOfDay()), 10 * 60000) << n.referenceMoment;
    }
    for (const char* zone : kZones) {
        const test::ScopedTimeZone tz(zone);
        int otherDay = 0;
        for (const ReferenceTerm& t : terms) {
            const int year = t.moment.date().year();
            const QDateTime moment = solarTermMoment(year, t.index);
            ASSERT_TRUE(moment.isValid());
            // Within a quarter of an hour of the reference.
            ASSERT_LE(std::abs(moment.secsTo(t.moment)), 15 * 60) << zone << " " << t.moment.toString(Qt::ISODate).toStdString();
            const QDate day = solarTermDate(year, t.index);
            if (day == t.moment.date()) {
                EXPECT_EQ(solarTermOn(day), t.index) << zone << " " << iso(day);
                continue;
            }
            ++otherDay;
            EXPECT_TRUE(allowedNearMidnight(t)) << zone << " term " << t.index << " reference "
                                                << t.moment.toString(Qt::ISODate).toStdString() << " program "
                                                << moment.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate).toStdString();
        }
        EXPECT_LE(otherDay, int(std::size(kNearMidnight))) << zone;
    }
}

// Each solar year has its 24 terms on 24 different days, two in each month.
TEST(LunarCalendarTest, EachYearHasTwoTermsInEachMonth) {
    for (int year : {1900, 1901, 1987, 2024, 2099, 2100}) {
        std::vector<int> found;
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
            if (const int k = solarTermOn(d); k >= 0) {
                EXPECT_EQ(k / 2 + 1, d.month()) << iso(d);
                found.push_back(k);
            }
        ASSERT_EQ(found.size(), 24u) << year;
        for (int k = 0; k < 24; ++k) EXPECT_EQ(found[std::size_t(k)], k) << year;
    }
    EXPECT_EQ(solarTermOn(QDate(1899, 1, 6)), -1);
    EXPECT_EQ(solarTermOn(QDate()), -1);
    EXPECT_FALSE(solarTermDate(2024, 24).isValid());
    EXPECT_FALSE(solarTermMoment(2101, 0).isValid());
}

struct Known {
    QDate date;
    LunarDate lunar;
};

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
        const std::optional<LunarDate> l = fromSolar(c.date);
        ASSERT_TRUE(l);
        EXPECT_EQ(*l, c.lunar) << l->year << "/" << l->month << (l->isLeapMonth ? "L" : "") << "/" << l->day;
    }
    EXPECT_EQ(leapMonth(2023), 2);
    EXPECT_EQ(leapMonth(2024), 0);
    EXPECT_EQ(leapMonth(2033), 11);
}

// Every day of the table follows the one before: the day goes up by one, or a new month begins
// after the last day of the old one, months in order with a leap month right after its own.
TEST(LunarCalendarTest, TheWholeRangeRunsDayByDayWithoutGaps) {
    QDate d(1900, 1, 31);
    std::optional<LunarDate> prev = fromSolar(d);
    ASSERT_TRUE(prev);
    int days = 0, leapMonths = 0;
    for (d = d.addDays(1);; d = d.addDays(1), ++days) {
        const std::optional<LunarDate> cur = fromSolar(d);
        if (!cur) break;
        if (cur->day != 1) {
            ASSERT_EQ(cur->day, prev->day + 1) << d.toString(Qt::ISODate).toStdString();
            ASSERT_TRUE(cur->month == prev->month && cur->isLeapMonth == prev->isLeapMonth && cur->year == prev->year);
        } else {
            ASSERT_EQ(prev->day, monthDays(prev->year, prev->month, prev->isLeapMonth)) << d.toString(Qt::ISODate).toStdString();
            ASSERT_GE(prev->day, 29);
            if (cur->isLeapMonth) {
                ++leapMonths;
                ASSERT_EQ(cur->month, prev->month);
                ASSERT_EQ(leapMonth(cur->year), cur->month);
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
    EXPECT_FALSE(fromSolar(QDate(1900, 1, 30)));
    EXPECT_FALSE(fromSolar(QDate(1850, 6, 1)));
    EXPECT_FALSE(fromSolar(QDate(2150, 6, 1)));
    EXPECT_FALSE(fromSolar(QDate()));
}

}  // namespace
}  // namespace skerrow::lunar
