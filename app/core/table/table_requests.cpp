#include "core/table/table_requests.h"

#include "core/editor/blocks/json_variant.h"
#include "core/table/table_formula_evaluator.h"
#include "core/table/table_metadata.h"

#include <algorithm>

namespace skerrow::table {

namespace {

using Rows = QVTableNode::Rows;
using Images = QVTableNode::ImageGrid;

template <typename T>
void moveEntry(std::vector<T>& v, int from, int to) {
    T item = std::move(v[std::size_t(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}

// Moves one entry of a stored list when it holds both indexes, in whichever form it is stored.
void moveListEntry(QVariantMap& meta, const QString& key, int from, int to) {
    const auto it = meta.find(key);
    if (it == meta.end()) return;
    if (it->metaType() == QMetaType::fromType<json::Value>()) {
        json::Value v = it->value<json::Value>();
        if (!v.is_array()) return;
        json::Array& a = v.get_array();
        if (std::size_t(std::max(from, to)) >= a.size()) return;
        json::Value item = a[std::size_t(from)];
        a.erase(a.begin() + from);
        a.insert(a.begin() + to, std::move(item));
        *it = QVariant::fromValue(v);
    } else if (it->typeId() == QMetaType::QVariantList || it->typeId() == QMetaType::QStringList) {
        QVariantList list = it->toList();
        if (std::max(from, to) >= list.size()) return;
        list.move(from, to);
        *it = list;
    }
}

// "mergedCells" as a JSON list (either stored form), the entries as they are.
json::Array storedRegionList(const QVariantMap& meta) {
    const QVariant v = meta.value(key::mergedCells);
    if (!v.isValid() || v.isNull()) return {};
    const std::optional<json::Value> j = rich::jsonFromVariant(v);
    return j && j->is_array() ? j->get_array() : json::Array();
}

std::optional<CellRegion> regionOf(const json::Value& entry) {
    const std::vector<CellRegion> r = storedRegions(QVariant::fromValue(json::Value(json::Array{entry})));
    if (r.empty()) return std::nullopt;
    return r.front();
}

bool inside(const QVTableNode& t, int row, int col) {
    return row >= 0 && col >= 0 && row < t.rowCount() && col < t.colCount();
}

int sortCompare(const QString& a, const QString& b) {
    const std::optional<double> x = readNumber(a, false), y = readNumber(b, false);
    if (x && y) return *x < *y ? -1 : (*y < *x ? 1 : 0);
    return a.compare(b);  // code units
}

// A stable merge sort: with texts and numbers mixed the order is not transitive, which the
// standard sorts may not be given.
template <typename Less>
void mergeSort(std::vector<int>& v, Less less) {
    std::vector<int> buffer(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) buffer[k++] = v[i++];
            while (j < hi) buffer[k++] = v[j++];
        }
        v.swap(buffer);
    }
}

}  // namespace

TableNodePtr insertRow(const QVTableNode& t, int index) {
    if (t.isReadOnly()) return nullptr;
    const int at = std::clamp(index, 0, t.rowCount());
    Rows cells = t.cells();
    Images images = t.cellImages();
    cells.insert(cells.begin() + at, std::vector<kit::AttributedText>(std::size_t(t.colCount())));
    images.insert(images.begin() + at, std::vector<QString>(std::size_t(t.colCount())));
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr removeRow(const QVTableNode& t, int index) {
    if (t.isReadOnly()) return nullptr;
    if (t.rowCount() < 2) return nullptr;
    const int at = std::clamp(index, 0, t.rowCount() - 1);
    Rows cells = t.cells();
    Images images = t.cellImages();
    cells.erase(cells.begin() + at);
    images.erase(images.begin() + at);
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr insertColumn(const QVTableNode& t, int index) {
    if (t.isReadOnly()) return nullptr;
    const int at = std::clamp(index, 0, std::max(t.colCount(), 1));
    Rows cells = t.cells();
    Images images = t.cellImages();
    for (auto& row : cells) row.insert(row.begin() + at, kit::AttributedText());
    for (auto& row : images) row.insert(row.begin() + at, QString());
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr removeColumn(const QVTableNode& t, int index) {
    if (t.isReadOnly()) return nullptr;
    if (t.colCount() < 2) return nullptr;
    const int at = std::clamp(index, 0, t.colCount() - 1);
    Rows cells = t.cells();
    Images images = t.cellImages();
    for (auto& row : cells) row.erase(row.begin() + at);
    for (auto& row : images) row.erase(row.begin() + at);
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr moveRow(const QVTableNode& t, int from, int to) {
    if (t.isReadOnly()) return nullptr;
    if (from == to || from < 0 || to < 0 || from >= t.rowCount() || to >= t.rowCount()) return nullptr;
    Rows cells = t.cells();
    Images images = t.cellImages();
    moveEntry(cells, from, to);
    moveEntry(images, from, to);
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr moveColumn(const QVTableNode& t, int from, int to) {
    if (t.isReadOnly()) return nullptr;
    if (from == to || from < 0 || to < 0 || from >= t.colCount() || to >= t.colCount()) return nullptr;
    Rows cells = t.cells();
    Images images = t.cellImages();
    for (auto& row : cells) moveEntry(row, from, to);
    for (auto& row : images) moveEntry(row, from, to);
    QVariantMap meta = t.metadata();
    moveListEntry(meta, key::columnAligns, from, to);
    moveListEntry(meta, key::columnWidths, from, to);
    return t.copyWith(std::move(cells), std::move(images), std::move(meta));
}

TableNodePtr mergeCells(const QVTableNode& t, int startRow, int startCol, int endRow, int endCol) {
    if (t.isReadOnly()) return nullptr;
    const int lastRow = t.rowCount() - 1, lastCol = t.colCount() - 1;
    const int r0 = std::clamp(startRow, 0, lastRow), r1 = std::clamp(endRow, 0, lastRow);
    const int c0 = std::clamp(startCol, 0, lastCol), c1 = std::clamp(endCol, 0, lastCol);
    if (r0 == r1 && c0 == c1) return nullptr;
    const CellRegion region{std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
    Rows cells = t.cells();
    Images images = t.cellImages();
    QString merged;
    for (int r = region.startRow; r <= region.endRow; ++r) {
        for (int c = region.startCol; c <= region.endCol; ++c) {
            const QString text = cells[std::size_t(r)][std::size_t(c)].plainText().trimmed();
            if (!text.isEmpty()) {
                if (!merged.isEmpty()) merged += QLatin1Char('\n');
                merged += text;
            }
            images[std::size_t(r)][std::size_t(c)].clear();
            cells[std::size_t(r)][std::size_t(c)] = kit::AttributedText();
        }
    }
    cells[std::size_t(region.startRow)][std::size_t(region.startCol)] = kit::AttributedText(merged);
    QVariantMap meta = t.metadata();
    json::Array kept;
    for (const json::Value& entry : storedRegionList(meta)) {
        const std::optional<CellRegion> r = regionOf(entry);
        if (r && r->overlaps(region)) continue;
        kept.push_back(entry);
    }
    kept.push_back(regionToJson(region));
    meta.insert(key::mergedCells, QVariant::fromValue(json::Value(std::move(kept))));
    return t.copyWith(std::move(cells), std::move(images), std::move(meta));
}

TableNodePtr unmergeCells(const QVTableNode& t, int row, int col) {
    if (t.isReadOnly()) return nullptr;
    QVariantMap meta = t.metadata();
    json::Array kept;
    bool dropped = false;
    for (const json::Value& entry : storedRegionList(meta)) {
        const std::optional<CellRegion> r = regionOf(entry);
        if (r && r->covers(row, col)) {
            dropped = true;
            continue;
        }
        kept.push_back(entry);
    }
    if (!dropped) return nullptr;
    meta.insert(key::mergedCells, QVariant::fromValue(json::Value(std::move(kept))));
    return t.copyWith(std::nullopt, std::nullopt, std::move(meta));
}

TableNodePtr sortByColumn(const QVTableNode& t, int col, bool ascending, bool keepHeaderRow) {
    if (t.isReadOnly()) return nullptr;
    const int first = keepHeaderRow ? 1 : 0;
    if (col < 0 || col >= t.colCount() || t.rowCount() < first + 2) return nullptr;
    std::vector<QString> keys(std::size_t(t.rowCount()));
    for (int r = first; r < t.rowCount(); ++r) keys[std::size_t(r)] = t.cellAt(r, col).text().toLower();
    std::vector<int> order;
    for (int r = first; r < t.rowCount(); ++r) order.push_back(r);
    mergeSort(order, [&](int a, int b) {
        const int c = sortCompare(keys[std::size_t(a)], keys[std::size_t(b)]);
        return ascending ? c < 0 : c > 0;
    });
    const Rows& oldCells = t.cells();
    const Images& oldImages = t.cellImages();
    Rows cells(oldCells.begin(), oldCells.begin() + first);
    Images images(oldImages.begin(), oldImages.begin() + first);
    for (const int r : order) {
        cells.push_back(oldCells[std::size_t(r)]);
        images.push_back(oldImages[std::size_t(r)]);
    }
    return t.copyWith(std::move(cells), std::move(images));
}

TableNodePtr updateCellText(const QVTableNode& t, int row, int col, const QString& text) {
    if (t.isReadOnly()) return nullptr;
    if (!inside(t, row, col)) return nullptr;
    Rows cells = t.cells();
    cells[std::size_t(row)][std::size_t(col)] = kit::AttributedText(text);
    return t.copyWith(std::move(cells));
}

TableNodePtr updateCellImage(const QVTableNode& t, int row, int col, const QString& imageRef) {
    if (t.isReadOnly()) return nullptr;
    if (!inside(t, row, col)) return nullptr;
    Images images = t.cellImages();
    images[std::size_t(row)][std::size_t(col)] = imageRef;
    return t.copyWith(std::nullopt, std::move(images));
}

TableNodePtr updateMetadata(const QVTableNode& t, const QString& key, const QVariant& value) {
    if (t.isReadOnly()) return nullptr;
    QVariantMap meta = t.metadata();
    meta.insert(key, value);
    return t.copyWith(std::nullopt, std::nullopt, std::move(meta));
}

bool operator==(const CellsUpdate::Cell& a, const CellsUpdate::Cell& b) {
    return a.row == b.row && a.col == b.col && a.text == b.text;
}

TableNodePtr updateCells(const QVTableNode& t, const CellsUpdate& u) {
    if (t.isReadOnly()) return nullptr;
    const int addRows = std::max(0, u.appendRows), addCols = std::max(0, u.appendCols);
    const int rows = t.rowCount() + addRows, cols = t.colCount() + addCols;
    bool changed = addRows > 0 || addCols > 0;
    for (const CellsUpdate::Cell& c : u.cells) {
        if (changed) break;
        if (c.row >= 0 && c.col >= 0 && c.row < t.rowCount() && c.col < t.colCount() && t.cellAt(c.row, c.col).text() != c.text)
            changed = true;
    }
    if (!changed) return nullptr;
    Rows cells = t.cells();
    std::optional<Images> images;
    if (addRows > 0 || addCols > 0) {
        images = t.cellImages();
        for (auto& row : cells) row.resize(std::size_t(cols));
        for (auto& row : *images) row.resize(std::size_t(cols));
        cells.resize(std::size_t(rows), std::vector<kit::AttributedText>(std::size_t(cols)));
        images->resize(std::size_t(rows), std::vector<QString>(std::size_t(cols)));
    }
    for (const CellsUpdate::Cell& c : u.cells)
        if (c.row >= 0 && c.col >= 0 && c.row < rows && c.col < cols) cells[std::size_t(c.row)][std::size_t(c.col)] = kit::AttributedText(c.text);
    return t.copyWith(std::move(cells), std::move(images));
}

std::optional<kit::EditCommand> tableRequestCommand(const kit::EditRequest& request) {
    const auto* custom = std::get_if<std::shared_ptr<const kit::CustomEditRequest>>(&request);
    if (!custom || !*custom) return std::nullopt;
    auto edit = std::dynamic_pointer_cast<const TableEditRequest>(*custom);
    if (!edit) return std::nullopt;
    return [edit = std::move(edit)](kit::EditContext& c) {
        const auto* table = dynamic_cast<const QVTableNode*>(c.document.nodeById(edit->nodeId).get());
        // A table kept as stored (over the cell limit) takes no edit: its stored cells beyond
        // the limit would be lost.
        if (!table || table->isReadOnly()) return;
        if (TableNodePtr next = edit->apply(*table)) c.document.replaceNode(std::move(next));
    };
}

}  // namespace skerrow::table
