#include "core/editor/blocks/table_node.h"

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/kind_support.h"
#include "markdown/inline_markdown.h"
#include "models/document/draft_document.h"
#include "utils/json_same.h"
#include "utils/log.h"

#include <algorithm>
#include <functional>

namespace skerrow {

QVTableNode::QVTableNode(QString id, Rows cells, ImageGrid images, QVariantMap metadata)
    : kit::BlockNode(std::move(id), std::move(metadata)), cells_(std::move(cells)), images_(std::move(images)) {
    if (cells_.empty()) cells_.assign(2, std::vector<kit::AttributedText>(2));
    std::size_t cols = 1;
    for (const auto& row : cells_) cols = std::max(cols, row.size());
    for (auto& row : cells_) row.resize(cols);
    images_.resize(cells_.size());
    for (auto& row : images_) row.resize(cols);
}

std::shared_ptr<const QVTableNode> QVTableNode::create(const QString& id, Rows cells, ImageGrid cellImages,
                                                       QVariantMap metadata) {
    return std::make_shared<QVTableNode>(id, std::move(cells), std::move(cellImages), std::move(metadata));
}

std::shared_ptr<const QVTableNode> QVTableNode::empty(const QString& id, int rows, int cols) {
    return create(
        id, Rows(std::size_t(std::max(rows, 1)), std::vector<kit::AttributedText>(std::size_t(std::max(cols, 1)))));
}

std::shared_ptr<const QVTableNode> QVTableNode::kept(const QString& id, Rows cells, ImageGrid cellImages,
                                                     QVariantMap metadata,
                                                     std::shared_ptr<const json::Object> storedBlock) {
    auto node = std::make_shared<QVTableNode>(id, std::move(cells), std::move(cellImages), std::move(metadata));
    node->stored_ = std::move(storedBlock);
    return node;
}

std::shared_ptr<const QVTableNode> QVTableNode::copyWith(std::optional<Rows> cells, std::optional<ImageGrid> cellImages,
                                                         std::optional<QVariantMap> metadata) const {
    const bool same = !cells && !cellImages && !metadata;
    auto node = std::make_shared<QVTableNode>(id(), cells ? std::move(*cells) : cells_,
                                              cellImages ? std::move(*cellImages) : images_,
                                              metadata ? std::move(*metadata) : this->metadata());
    if (same) node->stored_ = stored_;
    return node;
}

QString QVTableNode::cellImage(int row, int column) const {
    if (row < 0 || column < 0 || std::size_t(row) >= images_.size() ||
        std::size_t(column) >= images_[std::size_t(row)].size())
        return {};
    return images_[std::size_t(row)][std::size_t(column)];
}

QString QVTableNode::plainText() const {
    QStringList lines;
    for (const auto& row : cells_) {
        QStringList cells;
        for (const auto& cell : row) cells << cell.plainText();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool QVTableNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const QVTableNode*>(&other);
    if (!o || (stored_ == nullptr) != (o->stored_ == nullptr) ||
        (stored_ && stored_ != o->stored_ && !json::same(*stored_, *o->stored_)))
        return false;
    return metadata() == o->metadata() && cells_ == o->cells_ && images_ == o->images_;
}

}  // namespace skerrow

namespace skerrow::rich {

namespace {

// Empty cells a table's writers spell out past each row's last filled cell. A table within the
// cell limit may claim far more (a few stored bytes, or an import's short rows under a wide
// header): beyond this its rows are written only up to their last filled cell, under the same
// "rows" and "cols", which the reader pads back to the full grid. Smaller tables keep the full
// grid every reader of stored tables has taken.
constexpr std::int64_t kTrailingEmptyCellsWritten = 4096;

// For each of rows, the cells to write: all cols, or, when the empty cells past the rows' last
// filled ones are more than the bound, only up to each row's last filled cell.
std::vector<int> writtenWidths(int rows, int cols, const std::function<int(int)>& filledWidth) {
    std::vector<int> widths(std::size_t(std::max(rows, 0)));
    std::int64_t trailing = 0;
    for (int r = 0; r < rows; ++r) {
        widths[std::size_t(r)] = std::clamp(filledWidth(r), 0, cols);
        trailing += cols - widths[std::size_t(r)];
    }
    if (trailing <= kTrailingEmptyCellsWritten) std::fill(widths.begin(), widths.end(), cols);
    return widths;
}

std::optional<json::Object> writeNode(const kit::Node& node, const DocumentSideTables&) {
    const auto* table = dynamic_cast<const QVTableNode*>(&node);
    if (!table) return std::nullopt;
    const QVTableNode& n = *table;
    // A kept table is written as it was stored (under the node's id).
    if (const auto& stored = n.storedBlock()) {
        json::Object b = *stored;
        if (doc::blockId(b) != n.id()) b["id"] = json::str(n.id());
        return b;
    }
    const int rows = n.rowCount(), cols = n.colCount();
    const std::vector<int> widths = writtenWidths(rows, cols, [&n, cols](int r) {
        int width = cols;
        while (width > 0 && n.cellAt(r, width - 1).text().isEmpty() && n.cellImage(r, width - 1).isEmpty()) --width;
        return width;
    });
    json::Array cells;
    for (int r = 0; r < rows; ++r) {
        json::Array row;
        for (int c = 0; c < widths[std::size_t(r)]; ++c) {
            json::Object cell = doc::textToJson(cleanedText(n.cellAt(r, c)));
            if (const QString image = n.cellImage(r, c); !image.isEmpty()) {
                cell["type"] = "asset";
                cell["resource_id"] = json::str(image);
            }
            row.push_back(std::move(cell));
        }
        cells.push_back(std::move(row));
    }
    json::Object content;
    content["rows"] = rows;
    content["cols"] = cols;
    content["cells"] = std::move(cells);
    json::Object attrs;
    const QVariantMap& meta = n.metadata();
    static const QStringList first = {QStringLiteral("columnWidths"), QStringLiteral("rowHeights"),
                                      QStringLiteral("mergedCells")};
    for (const QString& k : first) {
        const QVariant v = meta.value(k);
        if (!v.isValid() || v.isNull()) continue;
        if (auto j = jsonFromVariant(v)) attrs[k.toStdString()] = std::move(*j);
    }
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        if (it.key() == kit::meta::blockType || first.contains(it.key())) continue;
        if (auto j = jsonFromVariant(it.value()); j && !j->is_null()) attrs[it.key().toStdString()] = std::move(*j);
    }
    json::Object b = kinds::blockHead(n.id(), doc::block::table);
    b["content"] = std::move(content);
    if (!attrs.empty()) b["attrs"] = std::move(attrs);
    return b;
}

quint64 fingerprint(const kit::Node& node, quint64 h) {
    const auto* t = dynamic_cast<const QVTableNode*>(&node);
    if (!t) return h;
    h = hashing::mix(h, (quint64(t->colCount()) << 16) ^ quint64(t->rowCount()));
    if (t->isReadOnly()) h = hashing::mix(h, 0x6b657074);
    for (const auto& row : t->cells())
        for (const auto& cell : row) h = hashing::mix(hashing::mixText(h, cell.text()), hashing::spansHash(cell));
    // A picture put into a cell is a change of its own.
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->colCount(); ++c)
            if (const QString image = t->cellImage(r, c); !image.isEmpty())
                h = hashing::mixText(hashing::mix(h, quint64(r * 131 + c)), image);
    for (auto it = node.metadata().begin(); it != node.metadata().end(); ++it)
        if (it.key() != kit::meta::blockType) h = hashing::mixVariant(hashing::mixText(h, it.key()), it.value());
    return h;
}

// The stored size: "rows" and "cols" that are not whole numbers or are below 1 read as 2.
std::int64_t storedCount(const json::Object& content, std::string_view key) {
    const auto n = kinds::intAttr(content, key);
    return n && *n >= 1 ? *n : 2;
}

// Whether a stored size is over the cell limit; each count is checked before the product is
// taken, so that no product overflows.
bool overCellLimit(std::int64_t rows, std::int64_t cols) {
    return rows > doc::kMaxTableCells || cols > doc::kMaxTableCells || rows * cols > doc::kMaxTableCells;
}

// The cells a table claims and does not store (its size within the limit).
std::int64_t unstoredCells(std::int64_t rows, std::int64_t cols, const json::Array* stored) {
    std::int64_t listed = 0;
    if (stored)
        for (std::size_t r = 0; r < stored->size() && std::int64_t(r) < rows; ++r)
            if ((*stored)[r].is_array())
                listed += std::min<std::int64_t>(std::int64_t((*stored)[r].get_array().size()), cols);
    return rows * cols - listed;
}

struct ReadSize {
    std::int64_t rows = 0, cols = 0;
    bool capped = false;  // the stored size is not believed: the table is kept as stored
};

// The grid is as large as "rows" and "cols" say (missing cells empty, extra cells dropped). A
// size beyond the cell limit, or cells claimed beyond what the tables read before have left of
// it, is not believed: it shrinks to the cells actually stored, and rows past the limit are
// cut, so a hostile count allocates nothing.
ReadSize readSize(const BlockParts& b, const json::Array* stored, std::int64_t& unstoredSoFar) {
    std::int64_t rows = storedCount(b.content, "rows");
    std::int64_t cols = storedCount(b.content, "cols");
    if (!overCellLimit(rows, cols)) {
        const std::int64_t unstored = unstoredCells(rows, cols, stored);
        if (unstoredSoFar + unstored <= doc::kMaxTableCells) {
            unstoredSoFar += unstored;
            return {rows, cols, false};
        }
    }
    const std::int64_t claimedRows = rows, claimedCols = cols;
    std::int64_t storedRows = 0, storedCols = 0;
    if (stored) {
        storedRows = std::int64_t(stored->size());
        for (const json::Value& row : *stored)
            if (row.is_array()) storedCols = std::max(storedCols, std::int64_t(row.get_array().size()));
    }
    cols = std::clamp<std::int64_t>(std::min(cols, storedCols), 1, doc::kMaxTableCells);
    rows = std::clamp<std::int64_t>(std::min(rows, storedRows), 1, doc::kMaxTableCells / cols);
    log::error(QStringLiteral("TableNode"),
               QStringLiteral("table %1 claims %2 x %3 cells; read as %4 x %5, kept as stored")
                   .arg(b.id)
                   .arg(claimedRows)
                   .arg(claimedCols)
                   .arg(rows)
                   .arg(cols));
    return {rows, cols, true};
}

const json::Array* rowsOf(const BlockParts& b) {
    const auto it = b.content.find("cells");
    return it != b.content.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

void read(const BlockParts& b, DocumentSideTables& side, std::vector<kit::NodePtr>& out) {
    const json::Array* stored = rowsOf(b);
    const auto [rows, cols, capped] = readSize(b, stored, side.unstoredTableCells);
    const auto rowCount = std::size_t(rows), colCount = std::size_t(cols);
    QVTableNode::Rows cells(rowCount, std::vector<kit::AttributedText>(colCount));
    QVTableNode::ImageGrid images(rowCount, std::vector<QString>(colCount));
    for (std::size_t r = 0; stored && r < stored->size() && std::int64_t(r) < rows; ++r) {
        const json::Value& row = (*stored)[r];
        if (!row.is_array()) continue;
        for (std::size_t c = 0; c < row.get_array().size() && std::int64_t(c) < cols; ++c) {
            const json::Value& cell = row.get_array()[c];
            if (!cell.is_object()) continue;
            const json::Object& o = cell.get_object();
            cells[r][c] = attributedTextFromFormat(doc::textFromJson(&o));
            if (doc::textMember(o, "type") == QLatin1String("asset")) images[r][c] = doc::textMember(o, "resource_id");
        }
    }
    QVariantMap meta;
    for (const auto& m : b.attrs)
        if (!m.value().is_null())
            meta.insert(QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), variantFromJson(m.value()));
    if (capped)
        out.push_back(QVTableNode::kept(b.id, std::move(cells), std::move(images), std::move(meta),
                                        std::make_shared<const json::Object>(b.block)));
    else
        out.push_back(QVTableNode::create(b.id, std::move(cells), std::move(images), std::move(meta)));
}

// A cell's inline Markdown on one line, every bar escaped (also one after a backslash: the
// reader unescapes each "\|").
QString cellMarkdown(const json::Value& cell) {
    if (!cell.is_object()) return {};
    QString s = markdown::encodeInlineMarkdown(doc::textFromJson(&cell.get_object()));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    return s;
}

void markdown(const BlockParts& b, MarkdownOut& out) {
    const json::Array* rows = rowsOf(b);
    if (!rows || rows->empty() || !(*rows)[0].is_array()) return;
    // As wide as the widest stored row: a large table's rows leave their trailing empty cells
    // out. One that stores no cell at all stays a table (of at most two columns).
    std::size_t cols = 0;
    for (const json::Value& row : *rows)
        if (row.is_array()) cols = std::max(cols, row.get_array().size());
    if (const auto claimed = kinds::intAttr(b.content, "cols"); cols == 0 && claimed && *claimed >= 1)
        cols = std::size_t(std::min<std::int64_t>(*claimed, 2));
    if (cols == 0) return;
    auto rowLine = [&](const json::Value& row) {
        QStringList cells;
        for (std::size_t c = 0; c < cols; ++c)
            cells << (row.is_array() && c < row.get_array().size() ? cellMarkdown(row.get_array()[c]) : QString());
        out.line(QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
    };
    rowLine((*rows)[0]);
    out.setTableRows(true);
    QStringList dashes;
    for (std::size_t c = 0; c < cols; ++c) dashes << QStringLiteral("---");
    out.line(QStringLiteral("| ") + dashes.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
    for (std::size_t r = 1; r < rows->size(); ++r) rowLine((*rows)[r]);
    out.setTableRows(false);
    out.blank();
}

// Cells joined by a tab, rows by a line feed, as a copied table reads.
QString plainText(const BlockParts& b) {
    const json::Array* rows = rowsOf(b);
    if (!rows) return {};
    QStringList lines;
    for (const json::Value& row : *rows) {
        QStringList cells;
        if (row.is_array())
            for (const json::Value& cell : row.get_array())
                cells << (cell.is_object() ? plainTextOfFormat(doc::textFromJson(&cell.get_object())) : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// The grid made whole (rows and columns of at least one, 2 by 2 when unstated; every cell a
// text with spans, an image cell keeping its resource). A table over the cell limit, or one that
// claims cells beyond what the draft's tables before it have left of the limit, is kept as it
// was stored: its reader caps it and its writer gives the stored block back. The rest of the
// draft reads on.
void clean(const BlockParts& b, DraftCleanup& draft, std::vector<json::Object>& out) {
    const std::int64_t rows = storedCount(b.content, "rows");
    const std::int64_t cols = storedCount(b.content, "cols");
    const json::Array* cells = rowsOf(b);
    bool keep = overCellLimit(rows, cols);
    if (!keep) {
        const std::int64_t unstored = unstoredCells(rows, cols, cells);
        keep = draft.claimedTableCells + unstored > doc::kMaxTableCells;
        if (!keep) draft.claimedTableCells += unstored;
    }
    if (keep) {
        json::Object block = b.block;
        if (doc::blockId(block) != b.id) block["id"] = json::str(b.id);
        out.push_back(std::move(block));
        return;
    }
    auto storedRowAt = [cells](std::int64_t r) -> const json::Array* {
        if (cells && std::size_t(r) < cells->size() && (*cells)[std::size_t(r)].is_array())
            return &(*cells)[std::size_t(r)].get_array();
        return nullptr;
    };
    // A stored cell is filled when it has text or an image.
    auto filled = [](const json::Value& v) {
        if (!v.is_object()) return false;
        const json::Object& o = v.get_object();
        return !doc::textMember(o, "text").isEmpty() ||
               (doc::textMember(o, "type") == QLatin1String("asset") && !doc::textMember(o, "resource_id").isEmpty());
    };
    const std::vector<int> widths = writtenWidths(int(rows), int(cols), [&](int r) {
        const json::Array* storedRow = storedRowAt(r);
        int width = storedRow ? int(std::min<std::int64_t>(std::int64_t(storedRow->size()), cols)) : 0;
        while (width > 0 && !filled((*storedRow)[std::size_t(width - 1)])) --width;
        return width;
    });
    json::Array grid;
    grid.reserve(std::size_t(rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        json::Array row;
        const json::Array* storedRow = storedRowAt(r);
        for (std::int64_t c = 0; c < widths[std::size_t(r)]; ++c) {
            json::Object cell;
            doc::FormatText t;
            QString image;
            if (storedRow && std::size_t(c) < storedRow->size() && (*storedRow)[std::size_t(c)].is_object()) {
                const json::Object& stored = (*storedRow)[std::size_t(c)].get_object();
                t = doc::textFromJson(&stored);
                t.spans = doc::canonicalSpans(t, false);
                if (doc::textMember(stored, "type") == QLatin1String("asset"))
                    image = doc::textMember(stored, "resource_id");
            }
            cell["text"] = json::str(t.text);
            cell["spans"] = doc::spansToJson(t.spans);
            if (!image.isEmpty()) {
                cell["type"] = "asset";
                cell["resource_id"] = json::str(image);
            }
            row.push_back(std::move(cell));
        }
        grid.push_back(std::move(row));
    }
    json::Object c;
    c["rows"] = rows;
    c["cols"] = cols;
    c["cells"] = std::move(grid);
    json::Object a;
    for (const char* k : {"columnWidths", "rowHeights", "mergedCells"})
        if (const auto it = b.attrs.find(k); it != b.attrs.end() && !it->value().is_null()) a[k] = it->value();
    for (const auto& m : b.attrs) {
        if (m.value().is_null() || m.key() == "blockType" || m.key() == "columnWidths" || m.key() == "rowHeights" ||
            m.key() == "mergedCells")
            continue;
        a[m.key()] = m.value();
    }
    json::Object block = kinds::blockHead(b.id, doc::block::table);
    block["content"] = std::move(c);
    if (!a.empty()) block["attrs"] = std::move(a);
    out.push_back(std::move(block));
}

}  // namespace

bool TableMeta::carriesLegacyMark(const kit::Node& node) { return qvBlockTypeOf(node) == doc::block::table; }

const BlockKind& tableKind() {
    static const BlockKind kind{.type = doc::block::table,
                                .nodeKind = kit::NodeKind::block,
                                .writeNode = writeNode,
                                .fingerprint = fingerprint,
                                .read = read,
                                .clean = clean,
                                .markdown = markdown,
                                .plainText = plainText};
    return kind;
}

}  // namespace skerrow::rich
