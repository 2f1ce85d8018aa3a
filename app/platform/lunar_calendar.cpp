#include "platform/lunar_calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <QDateTime>
#include <memory>

namespace skerrow::lunar {

namespace {

// Noon in UTC keeps every solar date on its own day whatever the program's zone.
std::unique_ptr<icu::Calendar> makeCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status) || !cal) return nullptr;
    cal->setLenient(false);
    return cal;
}

UDate noonUtc(QDate date) { return UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()); }

std::optional<LunarDate> readFields(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    LunarDate out;
    out.year = cal.get(UCAL_EXTENDED_YEAR, status);
    out.month = cal.get(UCAL_MONTH, status) + 1;
    out.isLeapMonth = cal.get(UCAL_IS_LEAP_MONTH, status) != 0;
    out.day = cal.get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<LunarDate> fromSolar(QDate date) {
    if (!date.isValid()) return std::nullopt;
    auto cal = makeCalendar();
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(noonUtc(date), status);
    if (U_FAILURE(status)) return std::nullopt;
    return readFields(*cal);
}

std::optional<QDate> toSolar(const LunarDate& lunar) {
    if (lunar.month < 1 || lunar.month > 12 || lunar.day < 1 || lunar.day > 30) return std::nullopt;
    auto cal = makeCalendar();
    if (!cal) return std::nullopt;
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, lunar.year);
    cal->set(UCAL_MONTH, lunar.month - 1);
    cal->set(UCAL_IS_LEAP_MONTH, lunar.isLeapMonth ? 1 : 0);
    cal->set(UCAL_DATE, lunar.day);
    cal->set(UCAL_HOUR_OF_DAY, 12);
    UErrorCode status = U_ZERO_ERROR;
    const UDate at = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const QDate solar = QDateTime::fromMSecsSinceEpoch(qint64(at), Qt::UTC).date();
    // The calendar moves a missing leap month to another month without an error: only a date
    // that reads back as asked for exists.
    if (fromSolar(solar) != lunar) return std::nullopt;
    return solar;
}

}  // namespace skerrow::lunar
