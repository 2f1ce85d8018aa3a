#pragma once

// The flow engine of the vector PDF writer: blocks measured first (text laid out with
// QTextLayout at the output's resolution), then cut into pages line by line, then painted one
// page at a time. Lengths are device units of the paint device the layouts were made for.
// Nothing here fails on size: a picture taller than the page is scaled into it, a text or a
// table row splits between lines.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow::flow {

struct TextBox {
    std::shared_ptr<QTextLayout> layout;  // lines already positioned, x relative to the block
    std::vector<double> lineTops;         // top of each line in the block
    std::vector<double> lineHeights;
    double height = 0;
};

struct TableRow {
    std::vector<TextBox> cells;
    double height = 0;  // the tallest cell plus padding
    bool header = false;
};

struct Block {
    enum class Kind { text, image, rule, table };
    Kind kind = Kind::text;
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
    // rule
    double thickness = 0;
    QColor ruleColor;
    // table
    std::vector<TableRow> rows;
    std::vector<double> columnX;  // left of each column, the last entry the right edge
    double cellPaddingH = 0, cellPaddingV = 0;
    QColor tableBorder, headerBackground, stripe;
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

struct Paginated {
    std::vector<Page> pages;
    std::vector<OutlineEntry> outline;
};

// Lays out a text whose layout already holds text and formats: lines of `width`, the first
// starting at firstX (a list's marker) and the rest at restX; each line at least minLineHeight.
TextBox layoutText(std::shared_ptr<QTextLayout> layout, double width, double firstX, double restX,
                   double minLineHeight);

// Cuts the blocks into pages of the given content height; beforeNewPage runs before each page
// after the first (a cancelled run throws there). The painters point into `blocks`: keep them.
Paginated paginate(const std::vector<Block>& blocks, double contentWidth, double contentHeight,
                   const std::function<void()>& beforeNewPage = {});

}  // namespace skerrow::flow
