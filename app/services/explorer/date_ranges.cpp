#include "services/explorer/date_ranges.h"

namespace skerrow::explorer {

QDateTime startOfLocalDay(const QDate& day) { return day.startOfDay(); }

DateRange dayRange(const QDate& day) { return spanRange(day, day); }

DateRange spanRange(const QDate& first, const QDate& last) {
    const QDate a = std::min(first, last), b = std::max(first, last);
    return {a.startOfDay(), b.addDays(1).startOfDay().addMSecs(-1)};
}

DateRange monthRange(const QDate& day) {
    const QDate first(day.year(), day.month(), 1);
    return {first.startOfDay(), first.addMonths(1).startOfDay().addMSecs(-1)};
}

QString formatDay(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString rangeLabel(const DateRange& range) {
    return formatDay(range.start.date()) + QStringLiteral(" — ") + formatDay(range.end.date());
}

}  // namespace skerrow::explorer
