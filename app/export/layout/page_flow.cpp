#include "export/layout/page_flow.h"

#include <QPen>
#include <algorithm>

namespace skerrow::flow {

namespace {

// Lines of a text box whose tops lie in [from, to) and whose bottoms fit by `to`, drawn so that
// the line at `from` lands at y = 0, moved by dx and dy.
void drawLines(QPainter& p, const TextBox& box, double from, double to, double dx, double dy) {
    for (size_t i = 0; i < box.lineTops.size(); ++i) {
        const double top = box.lineTops[i];
        if (top < from || top + box.lineHeights[i] > to + 0.01) continue;
        QTextLine line = box.layout->lineAt(int(i));
        // The line's own position holds its x and its top in the block; the slice starts at dy.
        line.draw(&p, QPointF(dx, dy - from));
    }
}

class Paginator {
public:
    Paginator(double width, double height, const std::function<void()>& beforeNewPage)
        : width_(width), height_(height), beforeNewPage_(beforeNewPage) {
        out_.pages.emplace_back();
    }

    void place(const std::vector<Block>& blocks) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            if (y_ > 0) y_ += b.spaceBefore;
            if (b.keepWithNext && i + 1 < blocks.size()) {
                // The heading and the first piece of what follows, or a fresh page for both.
                const double need = std::min(firstPiece(b), height_) + b.spaceAfter + blocks[i + 1].spaceBefore +
                                    firstPiece(blocks[i + 1]);
                if (y_ > 0 && y_ + need > height_) newPage();
            }
            switch (b.kind) {
                case Block::Kind::text:
                    placeText(b);
                    break;
                case Block::Kind::image:
                    placeImage(b);
                    break;
                case Block::Kind::rule:
                    placeRule(b);
                    break;
                case Block::Kind::table:
                    placeTable(b);
                    break;
            }
            y_ += b.spaceAfter;
        }
    }

    Paginated take() { return std::move(out_); }

private:
    double firstPiece(const Block& b) const {
        switch (b.kind) {
            case Block::Kind::text:
                return b.text.lineHeights.empty() ? 0 : b.text.lineHeights.front() + 2 * b.padding;
            case Block::Kind::image:
                return std::min(b.imageSize.height(), height_);
            case Block::Kind::rule:
                return b.thickness;
            case Block::Kind::table:
                return b.rows.empty() ? 0 : std::min(b.rows.front().height, height_);
        }
        return 0;
    }

    void newPage() {
        if (beforeNewPage_) beforeNewPage_();
        out_.pages.emplace_back();
        y_ = 0;
    }
    Page& page() { return out_.pages.back(); }
    int pageIndex() const { return int(out_.pages.size()) - 1; }

    void placeText(const Block& b) {
        const TextBox& box = b.text;
        if (b.outlineLevel > 0) {
            if (!box.lineHeights.empty() && y_ > 0 && y_ + box.lineHeights.front() > height_) newPage();
            out_.outline.push_back({b.outlineLevel, b.outlineTitle, pageIndex(), y_});
        }
        size_t i = 0;
        const size_t n = box.lineTops.size();
        if (n == 0) {
            y_ += box.height;
            return;
        }
        y_ += b.padding;
        while (i < n) {
            // The run of lines that fits on this page (at least one on a fresh page).
            const double sliceTop = box.lineTops[i];
            size_t j = i;
            while (j < n && y_ + (box.lineTops[j] + box.lineHeights[j] - sliceTop) <= height_ - b.padding + 0.01) ++j;
            if (j == i) {
                if (y_ > b.padding) {
                    newPage();
                    y_ = b.padding;
                    continue;
                }
                j = i + 1;  // one line taller than the page: drawn as it is
            }
            const double sliceBottom = box.lineTops[j - 1] + box.lineHeights[j - 1];
            const double at = y_;
            const double h = sliceBottom - sliceTop;
            const Block* blk = &b;
            page().painters.push_back([blk, box, sliceTop, sliceBottom, at, h, w = width_](QPainter& p) {
                if (blk->background.isValid()) {
                    p.save();
                    p.setPen(blk->border.isValid() ? QPen(blk->border, 1) : Qt::NoPen);
                    p.setBrush(blk->background);
                    p.drawRect(QRectF(0, at - blk->padding, w, h + 2 * blk->padding));
                    p.restore();
                }
                if (blk->barColor.isValid()) p.fillRect(QRectF(blk->barX, at, blk->barWidth, h), blk->barColor);
                drawLines(p, box, sliceTop, sliceBottom, blk->x, at);
            });
            y_ += h;
            i = j;
            if (i < n) {
                newPage();
                y_ = b.padding;
            }
        }
        y_ += b.padding;
    }

    void placeImage(const Block& b) {
        QSizeF size = b.imageSize;
        // Never taller than a page nor wider than the box: scaled, the aspect kept.
        if (size.height() > height_) size = QSizeF(size.width() * height_ / size.height(), height_);
        if (size.width() > width_) size = QSizeF(width_, size.height() * width_ / size.width());
        if (y_ > 0 && y_ + size.height() > height_) newPage();
        const QRectF target((width_ - size.width()) / 2, y_, size.width(), size.height());
        page().painters.push_back([img = b.image, target](QPainter& p) { p.drawImage(target, img); });
        y_ += size.height();
    }

    void placeRule(const Block& b) {
        if (y_ > 0 && y_ + b.thickness > height_) newPage();
        page().painters.push_back(
            [r = QRectF(0, y_, width_, b.thickness), c = b.ruleColor](QPainter& p) { p.fillRect(r, c); });
        y_ += b.thickness;
    }

    void paintRowSlice(const Block& t, const TableRow& row, int rowIndex, double from, double to, double at) {
        const double h = to - from;
        page().painters.push_back([&t, &row, rowIndex, from, to, at, h](QPainter& p) {
            const double left = t.columnX.front(), right = t.columnX.back();
            if (row.header && t.headerBackground.isValid())
                p.fillRect(QRectF(left, at, right - left, h), t.headerBackground);
            else if (rowIndex % 2 == 0 && t.stripe.isValid())
                p.fillRect(QRectF(left, at, right - left, h), t.stripe);
            for (size_t c = 0; c < row.cells.size() && c + 1 < t.columnX.size(); ++c)
                drawLines(p, row.cells[c], from - t.cellPaddingV, to - t.cellPaddingV, t.columnX[c] + t.cellPaddingH,
                          at);
            p.save();
            p.setPen(QPen(t.tableBorder, 1));
            p.setBrush(Qt::NoBrush);
            for (size_t c = 0; c + 1 < t.columnX.size(); ++c)
                p.drawRect(QRectF(t.columnX[c], at, t.columnX[c + 1] - t.columnX[c], h));
            p.restore();
        });
    }

    void placeTable(const Block& t) {
        const TableRow* header = (!t.rows.empty() && t.rows.front().header) ? &t.rows.front() : nullptr;
        int dataIndex = 0;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const TableRow& row = t.rows[r];
            const int stripeIndex = row.header ? 0 : ++dataIndex;
            if (y_ > 0 && y_ + row.height > height_) {
                newPage();
                // A table that goes on repeats its header row at the top of the page.
                if (header && &row != header) {
                    paintRowSlice(t, *header, 0, 0, header->height, y_);
                    y_ += header->height;
                }
            }
            if (row.height <= height_ - y_) {
                paintRowSlice(t, row, stripeIndex, 0, row.height, y_);
                y_ += row.height;
                continue;
            }
            // A row taller than a page: cut between lines, the cut the same for every cell.
            double from = 0;
            while (from < row.height) {
                double to = std::min(row.height, from + (height_ - y_));
                double best = from;
                for (const TextBox& cell : row.cells)
                    for (size_t i = 0; i < cell.lineTops.size(); ++i) {
                        const double bottom = cell.lineTops[i] + cell.lineHeights[i] + t.cellPaddingV;
                        if (bottom <= to + 0.01) best = std::max(best, bottom);
                    }
                double cut = to >= row.height ? row.height : best;
                // Lines that start before the cut in one cell but end after it in another:
                // the cut moves up to the earliest such start.
                for (const TextBox& cell : row.cells)
                    for (size_t i = 0; i < cell.lineTops.size(); ++i) {
                        const double top = cell.lineTops[i] + t.cellPaddingV;
                        const double bottom = top + cell.lineHeights[i];
                        if (top < cut && bottom > cut + 0.01 && top > from) cut = top;
                    }
                if (cut <= from) cut = to;  // one line taller than the page
                paintRowSlice(t, row, stripeIndex, from, cut, y_);
                y_ += cut - from;
                from = cut;
                if (from < row.height) newPage();
            }
        }
    }

    double width_;
    double height_;
    const std::function<void()>& beforeNewPage_;
    double y_ = 0;
    Paginated out_;
};

}  // namespace

TextBox layoutText(std::shared_ptr<QTextLayout> layout, double width, double firstX, double restX,
                   double minLineHeight) {
    TextBox box;
    box.layout = std::move(layout);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    box.layout->setTextOption(option);
    box.layout->beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = box.layout->createLine();
        if (!line.isValid()) break;
        const double x = first ? firstX : restX;
        line.setLineWidth(std::max(1.0, width - x));
        const double h = std::max(line.height(), minLineHeight);
        // The extra leading goes above and below the glyphs in equal parts.
        line.setPosition(QPointF(x, y + (h - line.height()) / 2));
        box.lineTops.push_back(y);
        box.lineHeights.push_back(h);
        y += h;
        first = false;
    }
    box.layout->endLayout();
    box.height = y;
    return box;
}

Paginated paginate(const std::vector<Block>& blocks, double contentWidth, double contentHeight,
                   const std::function<void()>& beforeNewPage) {
    Paginator p(contentWidth, contentHeight, beforeNewPage);
    p.place(blocks);
    return p.take();
}

}  // namespace skerrow::flow
