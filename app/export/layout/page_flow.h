#pragma once

// The flow engine of the vector PDF writer: blocks measured first (text laid out with
// QTextLayout at the output's resolution), then cut into pages line by line, then painted one
// page at a time. Lengths are device units of the paint device the layouts were made for.
// Nothing here fails on size: a picture taller than the page is scaled into it, a text or a
// table row splits between lines.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow::flow {

// A picture inside a line of text (an inline formula): drawn over the placeholder character at
// `position` of the layout's text, centred on the line.
struct InlineImage {
    int position = 0;
    QImage image;
    QSizeF size;
    double dx = 0;  // from the placeholder's start
    std::function<void(QPainter&, const QRectF&)> draw;  // vector drawing instead of the picture
};

struct TextBox {
    std::shared_ptr<QTextLayout> layout;  // lines already positioned, x relative to the block
    std::vector<double> lineTops;         // top of each line in the block
    std::vector<double> lineHeights;
    double height = 0;
    std::vector<InlineImage> images;
    double opacity = 1;
};

// One cell of a table row: it may span several columns; its lines, background and placement
// are its own (merged tables draw each cell's right and bottom line as the region asks).
struct TableCell {
    int column = 0;
    int span = 1;
    TextBox text;
    QImage image;  // above the text, centred
    QSizeF imageSize;
    double imageGap = 0;  // between picture and text
    QColor background;    // invalid for none
    bool rightLine = true;
    double bottomLine = 1;  // width, 0 for none
    enum class VAlign { top, middle, bottom } valign = VAlign::top;
    double imageHeight() const { return imageSize.isEmpty() ? 0 : imageSize.height(); }
    // Where the text starts below the picture.
    double textOffset() const { return imageHeight() + (imageSize.isEmpty() || text.height <= 0 ? 0 : imageGap); }
    double contentHeight() const { return textOffset() + text.height; }
};

struct TableRow {
    std::vector<TableCell> cells;
    double height = 0;  // the tallest cell plus padding
    bool header = false;
    bool repeat = false;  // drawn again at the top of every page the table goes on to
};

struct Block {
    enum class Kind { text, image, rule, table };
    Kind kind = Kind::text;
    QString id;  // the note's block id this starts, for decorations anchored to it
    double spaceBefore = 0;
    double spaceAfter = 0;
    bool keepWithNext = false;  // a heading: never the last thing on a page
    // text
    TextBox text;
    double x = 0;       // left edge of the text inside the content box
    QColor background;  // a box behind the lines (code), invalid for none
    QColor border;
    double padding = 0;  // inside the background box, above and below
    QColor barColor;     // a bar on the left (quotes), invalid for none
    double barWidth = 0;
    double barX = 0;
    // image
    QImage image;
    QSizeF imageSize;
    double imageAlign = 0.5;  // 0 left, 0.5 centre, 1 right; `text`, when laid out, is drawn over it
    // rule
    double thickness = 0;
    QColor ruleColor;
    // table
    std::vector<TableRow> rows;
    std::vector<double> columnX;  // left of each column, the last entry the right edge
    double cellPaddingH = 0, cellPaddingV = 0;
    QColor tableBorder;
    bool cellBoxes = true;  // every cell boxed (simple tables); else cell lines and one outer box
    // outline
    int outlineLevel = 0;  // 1..6 for headings
    QString outlineTitle;
    double width = 0;  // the content width the block was measured for
};

struct OutlineEntry {
    int level = 1;
    QString title;
    int page = 0;  // 0-based within the flow's pages
    double y = 0;  // top inside the content box
};

// One page's work: painters run with the content box's top-left at the origin.
struct Page {
    std::vector<std::function<void(QPainter&)>> painters;
};

// Where a block with an id was first drawn: its page and its first part's box in the content box.
struct BlockPlacement {
    int page = 0;  // 0-based within the flow's pages
    QRectF box;
};

struct Paginated {
    std::vector<Page> pages;
    std::vector<OutlineEntry> outline;
    QHash<QString, BlockPlacement> placements;  // by block id, the first record kept
};

// Lays out a text whose layout already holds text and formats: lines of `width`, the first
// starting at firstX (a list's marker) and the rest at restX; each line at least minLineHeight.
// `justify` sets every line but the last to the full width.
TextBox layoutText(std::shared_ptr<QTextLayout> layout, double width, double firstX, double restX,
                   double minLineHeight, bool justify = false);

// Cuts the blocks into pages of the given content height; beforeNewPage runs before each page
// after the first (a cancelled run throws there). The painters point into `blocks`: keep them.
Paginated paginate(const std::vector<Block>& blocks, double contentWidth, double contentHeight,
                   const std::function<void()>& beforeNewPage = {});

}  // namespace skerrow::flow
