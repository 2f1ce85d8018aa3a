#pragma once

// The ranges the filter panel sets. A day runs from its local midnight to the next local
// midnight less 1 ms, so a day on which the clocks change is 23 or 25 hours long and still
// ends where the next day begins.

#include "services/explorer/filter_pipeline.h"

#include <QDate>
#include <QString>

namespace skerrow::explorer {

QDateTime startOfLocalDay(const QDate& day);
// The day picked: its midnight to the next midnight less 1 ms.
DateRange dayRange(const QDate& day);
// From the first day's midnight to the end of the last day (the two swapped when reversed).
DateRange spanRange(const QDate& first, const QDate& last);
// The month of the day: its first midnight to the next month's first midnight less 1 ms.
DateRange monthRange(const QDate& day);
// "2024-03-07".
QString formatDay(const QDate& day);
// The range chip: "2024-03-07 — 2024-03-09".
QString rangeLabel(const DateRange& range);

}  // namespace skerrow::explorer
