#include "services/explorer/local_dates.h"

#include <QDateTime>
#include <ctime>
#include <limits>

namespace skerrow::explorer {

namespace {

#if defined(Q_OS_UNIX)
// Where QDateTime itself asks the C library (after its own tzset) for every local time.
constexpr qint64 kFastLastMs = qint64(std::numeric_limits<qint32>::max()) * 1000 + 999;
#endif

}  // namespace

LocalDates::LocalDates() {
#if defined(Q_OS_UNIX)
    tzset();
#endif
}

LocalDates::Parts LocalDates::partsOf(qint64 ms) const {
#if defined(Q_OS_UNIX)
    if (ms >= 0 && ms <= kFastLastMs) {
        const time_t secs = time_t(ms / 1000);
        tm local{};
        if (localtime_r(&secs, &local)) return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }
#endif
    Parts p{};
    QDateTime::fromMSecsSinceEpoch(ms).date().getDate(&p.year, &p.month, &p.day);
    return p;
}

}  // namespace skerrow::explorer
