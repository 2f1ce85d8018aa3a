#pragma once

// The one reader of HTML tables on a gumbo parse tree: rows of the table (directly or in
// its head, body and foot sections), cells placed on a grid where earlier row and column
// spans leave room, spans read as 1 to 50, and the merged regions they form. Used by every
// feature that turns an HTML table into a table block, so merged cells read the same way.

#include <QtGlobal>
#include <functional>
#include <vector>

struct GumboInternalNode;

namespace skerrow::markdown {

// Zero-based, inclusive cells that one merged cell covers.
struct MergeRegion {
    int startRow = 0, startCol = 0, endRow = 0, endCol = 0;
    bool operator==(const MergeRegion&) const = default;
};

struct HtmlTableCell {
    int row = 0, col = 0;
    const GumboInternalNode* node = nullptr;  // the td or th element
};

struct HtmlTableGrid {
    int rows = 0, cols = 0;              // padded size: every row is cols wide
    std::vector<HtmlTableCell> cells;    // cells as written, in document order
    std::vector<MergeRegion> merges;     // in document order
    bool cut = false;                    // the bound stopped the reading; later cells are left out
};

// Spans read from a colspan or rowspan attribute: anything but a number reads as 1.
inline constexpr int kMaxHtmlCellSpan = 50;

// Called before the grid grows to hold the slot (row, col): gridCells is the number of
// slots the rows would then hold, paddedCells the rows times the widest row. Returning
// false stops the reading there (the grid keeps what came before); a caller that refuses
// oversized tables outright raises instead.
using HtmlTableGrowCheck = std::function<bool(int row, int col, qsizetype gridCells, qsizetype paddedCells)>;

// The grid of a table element; rows without cells count. Linear in the table's rows and
// cells plus the slots its spans cover, which the check bounds.
HtmlTableGrid readHtmlTable(const GumboInternalNode* table, const HtmlTableGrowCheck& mayGrow);

}  // namespace skerrow::markdown
