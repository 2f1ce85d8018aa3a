#include "services/explorer/local_dates.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/seeded_random.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

// Zones with summer time (one of half an hour), one that skipped a whole day, one that moved
// its offset by a day's fraction, and two without changes.
const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia",
                              "America/Sao_Paulo", "Asia/Kolkata", "UTC"};

// Around every change of the zone from 1965 to 2045, the ends of the range converted without
// QDateTime, and instants spread over 1900 to 2100.
std::vector<qint64> instants(const char* zone) {
    std::vector<qint64> out = {0, -1, 1, 999, 1000, qint64(INT32_MAX) * 1000, qint64(INT32_MAX) * 1000 + 999,
                               qint64(INT32_MAX) * 1000 + 1000};
    const QTimeZone tz(zone);
    const QDateTime from(QDate(1965, 1, 1), QTime(0, 0), Qt::UTC), to(QDate(2045, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QTimeZone::OffsetData& t : tz.transitions(from, to)) {
        const qint64 at = t.atUtc.toMSecsSinceEpoch();
        for (qint64 d : {-86'400'000LL, -3'600'001LL, -1LL, 0LL, 1LL, 3'599'999LL, 86'400'000LL}) out.push_back(at + d);
    }
    SeededRandom rng(44);
    const qint64 low = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 high = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < 4000; ++i) out.push_back(low + qint64(rng.nextBelow(quint64(high - low))));
    return out;
}

}  // namespace

TEST(LocalDatesTest, EveryInstantFallsOnTheDateQDateTimeGives) {
    for (const char* zone : kZones) {
        const test::ScopedTimeZone tz(zone);
        const LocalDates dates;
        int checked = 0;
        for (qint64 ms : instants(zone)) {
            ASSERT_EQ(dates.dateOf(ms), QDateTime::fromMSecsSinceEpoch(ms).date()) << zone << " at " << ms;
            ++checked;
        }
        EXPECT_GT(checked, 4000) << zone;
    }
}
