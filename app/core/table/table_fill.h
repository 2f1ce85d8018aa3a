#pragma once

// Auto-fill from a cell, without any widget: a number counts up by one per cell downwards or
// rightwards and down upwards or leftwards; a text ending in digits counts those digits on
// in every direction; any other text is copied. Every fill is one edit of many cells.

#include "core/table/table_requests.h"
#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow::table {

// The k-th value away from the source (k from 1); forward is down or right. Nothing for a
// number that is not finite.
SKERROW_APP_API std::optional<QString> fillValue(const QString& source, int k, bool forward);
// The last run of digits (nothing but non-digits after it) plus k; else the text unchanged.
SKERROW_APP_API QString incrementTextPattern(const QString& text, qint64 k);

// A drag from the source to the target: the source's column when the rows differ, else its
// row, from the cell next to the source up to the target. Nothing for the source itself.
SKERROW_APP_API std::optional<CellsUpdate> dragFillUpdate(const QVTableNode& table, int sourceRow, int sourceCol,
                                                         int targetRow, int targetCol);
// The double press: the last row the column fill reaches (as far as the left, else the right
// neighbour column has text, else ten rows, within the table); nothing when it reaches no row
// or the source is blank.
SKERROW_APP_API std::optional<int> columnFillEnd(const QVTableNode& table, int row, int col);
SKERROW_APP_API std::optional<CellsUpdate> columnFillUpdate(const QVTableNode& table, int row, int col);

}  // namespace skerrow::table
