#include "export/layout/page_flow.h"

#include <QPen>
#include <algorithm>

namespace skerrow::flow {

namespace {

// Lines of a text box whose tops lie in [from, to) and whose bottoms fit by `to`, drawn so that
// the line at `from` lands at y = 0, moved by dx and dy.
void drawLines(QPainter& p, const TextBox& box, double from, double to, double dx, double dy) {
    if (box.opacity < 1) {
        p.save();
        p.setOpacity(box.opacity);
    }
    for (size_t i = 0; i < box.lineTops.size(); ++i) {
        const double top = box.lineTops[i];
        if (top < from || top + box.lineHeights[i] > to + 0.01) continue;
        QTextLine line = box.layout->lineAt(int(i));
        // The line's own position holds its x and its top in the block; the slice starts at dy.
        line.draw(&p, QPointF(dx, dy - from));
        for (const InlineImage& img : box.images) {
            if (img.position < line.textStart() || img.position >= line.textStart() + line.textLength()) continue;
            const double x = line.cursorToX(img.position) + img.dx;
            const double y = top + (box.lineHeights[i] - img.size.height()) / 2;
            const QRectF at(dx + x, dy - from + y, img.size.width(), img.size.height());
            if (img.draw) {
                p.save();
                p.setOpacity(1);  // a marker keeps its strength beside faded text
                img.draw(p, at);
                p.restore();
            } else {
                p.drawImage(at, img.image);
            }
        }
    }
    if (box.opacity < 1) p.restore();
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
            const int startPage = pageIndex();
            const double startY = y_;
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
            if (!b.id.isEmpty() && !out_.placements.contains(b.id)) {
                // The first part: from where it began (or the page top when it moved on) to
                // where it ended on that page.
                const int first = firstDrawnPage_ >= 0 ? firstDrawnPage_ : startPage;
                const double top = first == startPage ? std::max(startY, firstDrawnY_) : firstDrawnY_;
                const double bottom = first == pageIndex() ? y_ : height_;
                out_.placements.insert(b.id, {first, QRectF(0, top, width_, std::max(0.0, bottom - top))});
            }
            firstDrawnPage_ = -1;
            firstDrawnY_ = 0;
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

    // The first painter of the block being placed notes its page and top.
    void mark(double y) {
        if (firstDrawnPage_ < 0) {
            firstDrawnPage_ = pageIndex();
            firstDrawnY_ = y;
        }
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
            mark(at - b.padding);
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
        const QRectF target((width_ - size.width()) * b.imageAlign, y_, size.width(), size.height());
        mark(y_);
        const Block* blk = &b;
        page().painters.push_back([img = b.image, target, blk](QPainter& p) {
            p.drawImage(target, img);
            // Words over the picture (a stand-in box saying why), centred in it.
            if (blk->text.layout)
                drawLines(p, blk->text, 0, blk->text.height, target.left(),
                          target.top() + (target.height() - blk->text.height) / 2);
        });
        y_ += size.height();
    }

    void placeRule(const Block& b) {
        if (y_ > 0 && y_ + b.thickness > height_) newPage();
        mark(y_);
        page().painters.push_back(
            [r = QRectF(0, y_, width_, b.thickness), c = b.ruleColor](QPainter& p) { p.fillRect(r, c); });
        y_ += b.thickness;
    }

    // The part [from, to) of a row, its top drawn at `at`.
    void paintRowSlice(const Block& t, const TableRow& row, double from, double to, double at) {
        const double h = to - from;
        mark(at);
        page().painters.push_back([&t, &row, from, to, at, h](QPainter& p) {
            for (const TableCell& cell : row.cells) {
                const size_t c0 = size_t(std::max(0, cell.column));
                const size_t c1 = std::min(t.columnX.size() - 1, c0 + size_t(std::max(1, cell.span)));
                if (c0 >= c1) continue;
                const double left = t.columnX[c0], right = t.columnX[c1];
                if (cell.background.isValid()) p.fillRect(QRectF(left, at, right - left, h), cell.background);
                // Content offset inside the row: top, middle or bottom of the room left by padding.
                const double room = row.height - 2 * t.cellPaddingV - cell.contentHeight();
                const double shift = cell.valign == TableCell::VAlign::bottom   ? room
                                      : cell.valign == TableCell::VAlign::middle ? room / 2
                                                                                 : 0;
                const double contentTop = t.cellPaddingV + std::max(0.0, shift);
                if (!cell.image.isNull()) {
                    const QRectF img((left + right - cell.imageSize.width()) / 2, at - from + contentTop,
                                     cell.imageSize.width(), cell.imageSize.height());
                    if (img.top() >= at - 0.01 && img.bottom() <= at + h + 0.01) p.drawImage(img, cell.image);
                }
                const double textTop = contentTop + cell.textOffset();
                if (cell.text.layout) drawLines(p, cell.text, from - textTop, to - textTop, left + t.cellPaddingH, at);
                p.save();
                if (t.cellBoxes) {
                    p.setPen(QPen(t.tableBorder, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(QRectF(left, at, right - left, h));
                    if (cell.bottomLine > 1 && to >= row.height - 0.01)
                        p.fillRect(QRectF(left, at + h - cell.bottomLine / 2, right - left, cell.bottomLine),
                                   t.tableBorder);
                } else {
                    if (cell.rightLine) p.fillRect(QRectF(right - 0.5, at, 1, h), t.tableBorder);
                    if (cell.bottomLine > 0 && to >= row.height - 0.01)
                        p.fillRect(QRectF(left, at + h - cell.bottomLine, right - left, cell.bottomLine),
                                   t.tableBorder);
                }
                p.restore();
            }
        });
    }

    // Lines of every cell's text (and pictures) as cut points inside a row: a cut may fall only
    // where no cell has a line across it.
    double cutBefore(const Block& t, const TableRow& row, double from, double to) const {
        double best = from;
        std::vector<std::pair<double, double>> spans;  // tops and bottoms of lines, in the row
        for (const TableCell& cell : row.cells) {
            const double room = row.height - 2 * t.cellPaddingV - cell.contentHeight();
            const double shift = cell.valign == TableCell::VAlign::bottom   ? room
                                  : cell.valign == TableCell::VAlign::middle ? room / 2
                                                                             : 0;
            const double contentTop = t.cellPaddingV + std::max(0.0, shift);
            if (!cell.imageSize.isEmpty()) spans.emplace_back(contentTop, contentTop + cell.imageHeight());
            const double textTop = contentTop + cell.textOffset();
            for (size_t i = 0; i < cell.text.lineTops.size(); ++i)
                spans.emplace_back(textTop + cell.text.lineTops[i],
                                   textTop + cell.text.lineTops[i] + cell.text.lineHeights[i]);
        }
        for (const auto& [top, bottom] : spans)
            if (bottom <= to + 0.01) best = std::max(best, bottom);
        double cut = best;
        for (const auto& [top, bottom] : spans)
            if (top < cut && bottom > cut + 0.01 && top > from) cut = top;
        return cut;
    }

    void closeOuterBox(const Block& t, double top) {
        if (t.cellBoxes || y_ <= top) return;
        page().painters.push_back(
            [r = QRectF(t.columnX.front(), top, t.columnX.back() - t.columnX.front(), y_ - top), c = t.tableBorder](
                QPainter& p) {
                p.save();
                p.setPen(QPen(c, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                p.restore();
            });
    }

    void placeTable(const Block& t) {
        const TableRow* header = (!t.rows.empty() && t.rows.front().repeat) ? &t.rows.front() : nullptr;
        double boxTop = y_;
        auto breakPage = [&] {
            closeOuterBox(t, boxTop);
            newPage();
            boxTop = y_;
        };
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const TableRow& row = t.rows[r];
            if (y_ > 0 && y_ + row.height > height_) {
                breakPage();
                // A table that goes on repeats its header row at the top of the page.
                if (header && &row != header) {
                    paintRowSlice(t, *header, 0, header->height, y_);
                    y_ += header->height;
                }
            }
            if (row.height <= height_ - y_) {
                paintRowSlice(t, row, 0, row.height, y_);
                y_ += row.height;
                continue;
            }
            // A row taller than a page: cut between lines, the cut the same for every cell.
            double from = 0;
            while (from < row.height) {
                const double to = std::min(row.height, from + (height_ - y_));
                double cut = to >= row.height ? row.height : cutBefore(t, row, from, to);
                if (cut <= from) cut = to;  // one line taller than the page
                paintRowSlice(t, row, from, cut, y_);
                y_ += cut - from;
                from = cut;
                if (from < row.height) breakPage();
            }
        }
        closeOuterBox(t, boxTop);
    }

    double width_;
    double height_;
    const std::function<void()>& beforeNewPage_;
    double y_ = 0;
    int firstDrawnPage_ = -1;
    double firstDrawnY_ = 0;
    Paginated out_;
};

}  // namespace

TextBox layoutText(std::shared_ptr<QTextLayout> layout, double width, double firstX, double restX,
                   double minLineHeight, bool justify) {
    TextBox box;
    box.layout = std::move(layout);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    if (justify) option.setAlignment(Qt::AlignJustify);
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
