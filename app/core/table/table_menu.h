#pragma once

// The table's menus as data, without any widget: which entries the cell menu, the table menu
// and the row and column header menus offer in a given state, the palettes of the format
// buttons, the operation behind every entry id, and the metadata values the format and
// alignment entries write.

#include "core/table/table_geometry.h"
#include "core/table/table_metadata.h"
#include "core/table/table_selection.h"
#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace skerrow::table {

enum class TableMenuKind : quint8 { cell, table, rowHeader, columnHeader };

struct SKERROW_APP_API TableMenuButton {
    QString id;
    QString en;  // tooltip
    QString zh;
    std::optional<QColor> color;  // a swatch or the letter's colour
    int previewSize = 0;          // a size button's letter
    bool highlighted = false;
};

struct SKERROW_APP_API TableMenuEntry {
    enum class Type : quint8 { item, divider, header, buttons, check };
    Type type = Type::item;
    QString id;
    QString en;
    QString zh;
    std::vector<TableMenuButton> buttons;
    bool checked = false;  // a check item, or the radio of an alignment item
};

// What decides the entries.
struct SKERROW_APP_API TableMenuState {
    int rows = 1;
    bool canMerge = false;      // the rectangle covers more than one cell
    bool canUnmerge = false;    // a region covers the active cell
    bool activeHasImage = false;
    CellAlign activeColumnAlign = CellAlign::left;
    FrameAlign frameAlign = FrameAlign::left;
    bool zebra = true;
};

SKERROW_APP_API std::vector<TableMenuEntry> tableMenu(TableMenuKind kind, const TableMenuState& state);

enum class TableOp : quint8 {
    cut, copy, paste,
    insertRowAbove, insertRowBelow, insertColLeft, insertColRight, deleteRow, deleteCol, clearCells,
    merge, unmerge, clearImage,
    columnAlign, cellColor, fontColor, fontSize,
    frameAlign, toggleZebra, sortAscending, sortDescending,
    copyCsv, exportCsv, fitColumns, fitRows, resetWidths,
};

struct SKERROW_APP_API TableMenuOp {
    TableOp op = TableOp::copy;
    CellAlign align = CellAlign::left;        // columnAlign
    FrameAlign frame = FrameAlign::left;      // frameAlign
    std::optional<QColor> color;              // cellColor, fontColor: none clears
    std::optional<double> factor;             // fontSize: none clears
};

// The operation of an entry or button id; nothing for ids no entry answers ("_noop", the
// rows' own ids) and for palette indexes that do not parse or lie outside.
SKERROW_APP_API std::optional<TableMenuOp> tableMenuOperation(const QString& id);

// The palettes, by index as the ids number them.
struct SKERROW_APP_API PaletteEntry {
    QString en;
    QString zh;
    std::optional<QColor> color;
};
SKERROW_APP_API const std::vector<PaletteEntry>& cellColorPalette();
SKERROW_APP_API const std::vector<PaletteEntry>& fontColorPalette();
struct SKERROW_APP_API SizeStep {
    QString en;
    QString zh;
    std::optional<double> factor;
    int previewSize = 0;  // 0: the reset icon
};
SKERROW_APP_API const std::vector<SizeStep>& fontSizeSteps();

// The per-cell map of "cellColors", "cellFontColors" or "cellFontSizes" with every cell of the
// bounds set to the value (none, or a size factor of exactly 1, removes the cell's key).
SKERROW_APP_API QVariantMap cellColorMap(const QVariant& current, const CellBounds& bounds, const std::optional<QColor>& color);
SKERROW_APP_API QVariantMap cellSizeMap(const QVariant& current, const CellBounds& bounds, const std::optional<double>& factor);
// "columnAligns" with the column set, padded with "left" to the column count.
SKERROW_APP_API QVariantList columnAlignList(const QVariant& current, int colCount, int col, CellAlign align);

}  // namespace skerrow::table
