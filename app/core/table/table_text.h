#pragma once

// The texts a table exchanges with the clipboard and files, and the edits a paste or a clear
// makes, without any widget. Copying writes tab-separated text (a field holding a tab or a
// line break is quoted, quotes doubled, so that pasting it back gives the same cells); "Copy
// as CSV" and "Export CSV" write comma-separated text. Pasted text is read literally: a
// backslash followed by t or n is text, never a break.

#include "core/table/table_requests.h"
#include "core/table/table_selection.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow::table {

// Tab-separated text read literally (backslashes stay text): rows at line feeds (CR LF and a
// lone CR count as one), fields at tabs, trailing empty lines dropped. A field that starts
// with a double quote and has its closing quote right before a tab, a line break or the end
// is quoted: it may hold tabs and line feeds, and doubled quotes read as one. Any other quote
// is plain text.
SKERROW_APP_API std::vector<QStringList> splitTsv(const QString& text);
// A field written so that splitTsv reads it back: quoted, with quotes doubled, when it holds a
// tab, a line break or starts with a quote; else as it is.
SKERROW_APP_API QString tsvField(const QString& text);


// The cells of the rectangle (or the active cell), rows by line feeds and cells by tabs; with
// picked cells, those cells packed in row and column order instead.
SKERROW_APP_API QString selectionTsv(const QVTableNode& table, const TableSelection& selection);
// Every cell of the grid, covered cells and formulas as stored; a field holding a comma, a
// double quote or a line feed is quoted with its quotes doubled.
SKERROW_APP_API QString tableCsv(const QVTableNode& table);
SKERROW_APP_API QString csvField(const QString& text);

// The edit of pasting text at the active cell: rows and columns appended as the block needs,
// every field written as it is (an empty field empties its cell, a short line leaves the rest
// of its row). Nothing when the text holds no line.
SKERROW_APP_API std::optional<CellsUpdate> pasteUpdate(const QVTableNode& table, int row, int col, const QString& text);
// Every cell of the bounds emptied (only those not empty already).
SKERROW_APP_API CellsUpdate clearUpdate(const QVTableNode& table, const CellBounds& bounds);

}  // namespace skerrow::table
