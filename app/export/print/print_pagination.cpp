#include "export/print/print_pagination.h"

#include "core/editor/blocks/block_kinds.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skerrow::print {

namespace {

constexpr double kEpsilon = 0.01;

int textLength(const kit::Node& node) { return node.text() ? node.text()->length() : 0; }

const QVTableNode* asTable(const kit::NodePtr& n) { return dynamic_cast<const QVTableNode*>(n.get()); }

// A chunk row's number: the header stays 0, rows from..to-1 become 1.., others none.
std::optional<int> chunkRow(int row, int from, int to) {
    if (row == 0) return 0;
    if (row >= from && row < to) return 1 + row - from;
    return std::nullopt;
}

}  // namespace

double estimateNodeHeight(const kit::Node& node, double width, double lineHeight) {
    const int perLine = std::max(1, int(std::floor(width / (0.6 * lineHeight))));
    const int n = textLength(node);
    auto lines = [&](int cap) { return std::clamp(int(std::ceil(double(n) / perLine)), 1, cap); };
    switch (node.kind()) {
        case kit::NodeKind::task:
        case kit::NodeKind::listItem: return lines(50) * lineHeight + 4;
        case kit::NodeKind::image: return 200;
        case kit::NodeKind::block:
            if (const auto* t = dynamic_cast<const QVTableNode*>(&node)) return t->rowCount() * lineHeight * 1.5 + 16;
            return lineHeight + 8;
        case kit::NodeKind::paragraph: {
            if (rich::InkCanvasMeta::marks(node)) {
                const QSizeF s = inkCanvasSize(node);
                return width * (s.width() > 0 ? s.height() / s.width() : 0.75) + 16;
            }
            if (n == 0) return lineHeight;
            const QString type = node.blockType();
            const double f = type == QLatin1String("header1")   ? 2.0
                             : type == QLatin1String("header2") ? 1.7
                             : type == QLatin1String("header3") ? 1.4
                                                                : 1.0;
            return lines(100) * lineHeight * f + 8;
        }
        case kit::NodeKind::horizontalRule: return lineHeight + 8;
    }
    return lineHeight + 8;
}

std::shared_ptr<const QVTableNode> tableChunk(const QVTableNode& table, int from, int to, const QString& id) {
    QVTableNode::Rows rows;
    QVTableNode::ImageGrid images;
    const int count = table.rowCount();
    to = std::min(to, count);
    auto take = [&](int r) {
        rows.push_back(table.cells()[std::size_t(r)]);
        images.push_back(std::size_t(r) < table.cellImages().size() ? table.cellImages()[std::size_t(r)]
                                                                     : std::vector<QString>());
    };
    take(0);
    for (int r = from; r < to; ++r) take(r);
    QVariantMap meta = table.metadata();
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("rowHeights")) {
            const QVariantList list = it.value().toList();
            QVariantList out;
            for (int r = 0; r < count; ++r)
                if (chunkRow(r, from, to)) out.append(r < list.size() ? list[r] : QVariant());
            while (!out.isEmpty() && !out.back().isValid()) out.removeLast();
            it.value() = out;
        } else if (key.startsWith(QLatin1String("cell")) && it.value().canConvert<QVariantMap>()) {
            // Per-cell maps keyed "row,col".
            const QVariantMap cells = it.value().toMap();
            QVariantMap out;
            for (auto c = cells.begin(); c != cells.end(); ++c) {
                const QStringList parts = c.key().split(u',');
                bool okRow = false, okCol = false;
                const int r = parts.size() == 2 ? parts[0].toInt(&okRow) : -1;
                const int col = parts.size() == 2 ? parts[1].toInt(&okCol) : -1;
                if (!okRow || !okCol) continue;
                if (const auto nr = chunkRow(r, from, to)) out.insert(QStringLiteral("%1,%2").arg(*nr).arg(col), c.value());
            }
            it.value() = out;
        } else if (key == QLatin1String("mergedCells")) {
            // A region stays when all its rows are in the chunk (the header's own, or the chunk's).
            QVariantList out;
            for (const QVariant& v : it.value().toList()) {
                QVariantMap region = v.toMap();
                const int r0 = region.value(QStringLiteral("startRow")).toInt();
                const int r1 = region.value(QStringLiteral("endRow")).toInt();
                const auto a = chunkRow(r0, from, to), b = chunkRow(r1, from, to);
                if (!a || !b || (*b - *a) != (r1 - r0)) continue;
                region.insert(QStringLiteral("startRow"), *a);
                region.insert(QStringLiteral("endRow"), *b);
                out.append(region);
            }
            it.value() = out;
        }
    }
    return QVTableNode::create(id, std::move(rows), std::move(images), meta);
}

std::vector<std::shared_ptr<const QVTableNode>> splitTableForPagination(const std::shared_ptr<const QVTableNode>& table,
                                                                        double width, double height, double used,
                                                                        double lineHeight) {
    const int rows = table->rowCount();
    if (rows == 0 || estimateNodeHeight(*table, width, lineHeight) <= height - used) return {table};
    const double rowH = 1.5 * lineHeight + 10;
    std::vector<std::shared_ptr<const QVTableNode>> chunks;
    for (int r = 1; r < rows;) {
        const double room = (chunks.empty() ? height - used : height) - (16 + rowH);
        const int take = std::clamp(int(std::floor(room / rowH)), 1, rows);
        const int to = std::min(rows, r + take);
        chunks.push_back(tableChunk(*table, r, to, table->id() + QStringLiteral("_chunk%1").arg(chunks.size())));
        r = to;
    }
    if (chunks.empty()) return {table};
    return chunks;
}

std::vector<std::vector<kit::NodePtr>> paginateByEstimate(const std::vector<kit::NodePtr>& nodes, double width,
                                                          double height, double lineHeight) {
    std::vector<std::vector<kit::NodePtr>> pages;
    std::vector<kit::NodePtr> page;
    double used = 0;
    auto close = [&] {
        if (!page.empty()) pages.push_back(std::move(page));
        page.clear();
    };
    for (const kit::NodePtr& node : nodes) {
        if (asTable(node)) {
            const auto table = std::static_pointer_cast<const QVTableNode>(node);
            const auto pieces = splitTableForPagination(table, width, height, used, lineHeight);
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                const double h = estimateNodeHeight(*pieces[j], width, lineHeight);
                if (j == 0 && used + h <= height) {
                    page.push_back(pieces[j]);
                    used += h;
                    continue;
                }
                close();
                page.push_back(pieces[j]);
                used = h;
            }
            continue;
        }
        const double h = estimateNodeHeight(*node, width, lineHeight);
        if (used + h > height && !page.empty()) {
            close();
            used = 0;
        }
        page.push_back(node);
        used += h;
    }
    close();
    if (pages.empty()) pages.emplace_back();
    return pages;
}

std::shared_ptr<const QVTableNode> preEvaluateTableFormulas(const std::shared_ptr<const QVTableNode>& table,
                                                            const FormulaEvaluator& evaluate) {
    const int rows = table->rowCount(), cols = table->colCount();
    if (rows == 0 || cols == 0 || !evaluate) return table;
    std::vector<std::vector<QString>> grid(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) grid[std::size_t(r)].push_back(table->cellAt(r, c).text());
    const CellReader read = [&grid, rows, cols](int r, int c) {
        return r >= 0 && r < rows && c >= 0 && c < cols ? grid[std::size_t(r)][std::size_t(c)] : QString();
    };
    bool changed = false;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString text = grid[std::size_t(r)][std::size_t(c)];
            if (!text.trimmed().startsWith(u'=')) continue;
            if (const std::optional<QString> value = evaluate(text, read, cols, c, r, rows)) {
                grid[std::size_t(r)][std::size_t(c)] = *value;
                changed = true;
            }
        }
    if (!changed) return table;
    QVTableNode::Rows cells(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cells[std::size_t(r)].push_back(kit::AttributedText(grid[std::size_t(r)][std::size_t(c)]));
    return table->copyWith(std::move(cells));
}

QHash<QString, QRectF> PrintPagination::blockRects(int page) const {
    QHash<QString, QRectF> out;
    if (page < 0 || page >= pageCount()) return out;
    const QHash<QString, QRectF> rects = PrintDocumentRenderer::rectsOf(pages[std::size_t(page)].slices);
    for (auto it = rects.begin(); it != rects.end(); ++it) out.insert(it.key(), it.value().translated(inset, inset));
    return out;
}

PrintPagination paginate(const PaginationInput& input, const PrintDocumentRenderer& renderer) {
    PrintPagination out;
    out.body = input.body;
    const double width = std::max(1.0, out.columnWidth());
    const double height = std::max(1.0, out.columnHeight());
    out.pages.emplace_back();
    double used = 0;
    auto newPage = [&] {
        out.pages.emplace_back();
        used = 0;
    };
    auto add = [&](const PrintBlockPtr& block, double from, double to) {
        out.pages.back().slices.push_back({block, from, to, used});
        used += to - from;
    };
    // A block moves on whole when it fits a page; one taller than a page is cut at its breaks
    // (or, with none in reach, at the page's bottom).
    auto place = [&](const PrintBlockPtr& block) {
        if (used + block->height <= height + kEpsilon) {
            add(block, 0, block->height);
            return;
        }
        if (block->height <= height + kEpsilon && used > 0) {
            newPage();
            add(block, 0, block->height);
            return;
        }
        double from = 0;
        while (from < block->height - kEpsilon) {
            const double room = height - used;
            if (block->height - from <= room + kEpsilon) {
                add(block, from, block->height);
                return;
            }
            double cut = -1;
            for (double b : block->breaks)
                if (b > from + kEpsilon && b - from <= room + kEpsilon) cut = b;
            if (cut < 0 && used > 0) {
                newPage();
                continue;
            }
            if (cut < 0) cut = from + room;
            add(block, from, cut);
            from = cut;
            newPage();
        }
    };
    if (input.header) {
        place(input.header);
        used += input.headerGap;
    }
    const QHash<int, int> numbers = orderedListNumbers(input.nodes, input.startNumber);
    // Each node measured once; a heading looks at the node after it.
    std::optional<std::pair<int, PrintBlockPtr>> ahead;
    auto measured = [&](int i) -> PrintBlockPtr {
        if (ahead && ahead->first == i) return ahead->second;
        const kit::NodePtr& node = input.nodes[std::size_t(i)];
        const auto n = numbers.constFind(i);
        const QVTableNode* table = asTable(node);
        PrintBlockPtr block = renderer.measure(
            node, width, !table && n != numbers.constEnd() ? std::optional<int>(*n) : std::nullopt);
        ahead.emplace(i, block);
        return block;
    };
    // What must share a page with a heading above it: a table's header and first row, another
    // block's first line.
    auto leadOf = [&](int i, const PrintBlockPtr& block) {
        const QVTableNode* table = asTable(input.nodes[std::size_t(i)]);
        if (table && table->rowCount() >= 2 && block->breaks.size() >= 2) return block->breaks[1] + 8;
        for (double b : block->breaks)
            if (b > kEpsilon) return b;
        return block->height;
    };
    for (int i = 0; i < int(input.nodes.size()); ++i) {
        const kit::NodePtr& node = input.nodes[std::size_t(i)];
        const QVTableNode* table = asTable(node);
        if (!table || table->rowCount() < 2) {
            const PrintBlockPtr block = measured(i);
            // A heading is never left alone at a page's foot: it goes on with the start of what
            // follows it, when both fit one page.
            if (used > 0 && i + 1 < int(input.nodes.size()) && detectHeadingLevel(*node) &&
                used + block->height <= height + kEpsilon) {
                const double lead = std::min(leadOf(i + 1, measured(i + 1)), height);
                if (used + block->height + lead > height + kEpsilon && block->height + lead <= height + kEpsilon) newPage();
            }
            place(block);
            continue;
        }
        const PrintBlockPtr whole = measured(i);
        if (used + whole->height <= height + kEpsilon) {
            add(whole, 0, whole->height);
            continue;
        }
        // Rows' heights from the whole table's cuts: row r ends at breaks[r] (the last at the grid's end).
        const int rows = table->rowCount();
        std::vector<double> rowH(static_cast<std::size_t>(rows));
        double top = 8;
        for (int r = 0; r < rows; ++r) {
            const double bottom = r < int(whole->breaks.size()) ? whole->breaks[std::size_t(r)] : whole->height - 8;
            rowH[std::size_t(r)] = bottom - top;
            top = bottom;
        }
        for (int r = 1; r < rows;) {
            double h = 16 + rowH[0] + rowH[std::size_t(r)];
            if (used + h > height + kEpsilon && used > 0) newPage();
            int to = r + 1;
            while (to < rows && used + h + rowH[std::size_t(to)] <= height + kEpsilon) h += rowH[std::size_t(to++)];
            const auto chunk = (r == 1 && to == rows) ? std::static_pointer_cast<const QVTableNode>(node)
                                                      : tableChunk(*table, r, to, table->id());
            place(renderer.measure(chunk, width));
            r = to;
            if (r < rows) newPage();
        }
    }
    return out;
}

void paintPrintPage(QPainter& painter, const PrintPagination& pagination, int index, QPointF origin) {
    painter.fillRect(QRectF(origin, pagination.body), Qt::white);
    if (index < 0 || index >= pagination.pageCount()) return;
    painter.save();
    painter.setClipRect(QRectF(origin, pagination.body), Qt::IntersectClip);
    PrintDocumentRenderer::paintSlices(painter, origin + QPointF(pagination.inset, pagination.inset),
                                       pagination.pages[std::size_t(index)].slices, pagination.columnWidth());
    if (const auto& overlay = pagination.pages[std::size_t(index)].overlay) {
        painter.translate(origin);
        overlay(painter);
    }
    painter.restore();
}

}  // namespace skerrow::print
