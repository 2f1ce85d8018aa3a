#include "core/table/table_metadata.h"

#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skerrow::table {

namespace {

// Above this many cells the per-cell region index is not built; lookups walk the list.
constexpr qint64 kMaxIndexedCells = qint64(1) << 22;

std::optional<int> nonNegativeDecimal(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    int n = 0;
    for (const QChar ch : digits) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        n = n * 10 + (ch.unicode() - '0');
    }
    return n;
}

std::optional<int> wholeNumber(const QVariant& value) {
    const std::optional<double> d = metadataNumber(value);
    if (!d || *d != std::trunc(*d) || std::abs(*d) > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(*d);
}

// The per-cell map's entries inside the grid, each read by `read`.
template <typename T, typename Read>
QHash<quint64, T> cellEntries(const QVariant& stored, int rows, int cols, Read read, quint64 (*index)(int, int)) {
    QHash<quint64, T> out;
    const QVariantMap map = metadataMap(stored);
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto cell = parseCellKey(it.key());
        if (!cell || cell->first >= rows || cell->second >= cols) continue;
        if (std::optional<T> v = read(it.value())) out.insert(index(cell->first, cell->second), *v);
    }
    return out;
}

std::vector<double> sizes(const QVariant& stored, int count, double fallback, double lo, double hi) {
    std::vector<double> out(std::size_t(count), fallback);
    const QVariantList list = metadataList(stored);
    for (int i = 0; i < count && i < list.size(); ++i)
        if (const std::optional<double> d = metadataNumber(list[i]); d && *d > 0) out[std::size_t(i)] = std::clamp(*d, lo, hi);
    return out;
}

}  // namespace

QString cellKey(int row, int col) { return QString::number(row) + QLatin1Char(',') + QString::number(col); }

std::optional<std::pair<int, int>> parseCellKey(QStringView key) {
    const qsizetype comma = key.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const auto row = nonNegativeDecimal(key.left(comma));
    const auto col = nonNegativeDecimal(key.mid(comma + 1));
    if (!row || !col) return std::nullopt;
    return std::pair{*row, *col};
}

std::optional<double> metadataNumber(const QVariant& value) {
    double d = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: d = value.toDouble(); break;
    default:
        if (value.metaType() == QMetaType::fromType<json::Value>()) {
            const std::optional<double> n = json::numberValue(value.value<json::Value>());
            if (!n) return std::nullopt;
            d = *n;
            break;
        }
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

QVariantList metadataList(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) return value.toList();
    if (value.metaType() != QMetaType::fromType<json::Value>()) return {};
    const json::Value v = value.value<json::Value>();
    if (!v.is_array()) return {};
    QVariantList out;
    out.reserve(qsizetype(v.get_array().size()));
    for (const json::Value& item : v.get_array()) out.push_back(rich::variantFromJson(item));
    return out;
}

QVariantMap metadataMap(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
    if (value.metaType() != QMetaType::fromType<json::Value>()) return {};
    const json::Value v = value.value<json::Value>();
    if (!v.is_object()) return {};
    QVariantMap out;
    for (const auto& m : v.get_object())
        out.insert(QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), rich::variantFromJson(m.value()));
    return out;
}

CellAlign alignFromMetadata(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return CellAlign::left;
    const QString s = value.toString();
    if (s == QLatin1String("center")) return CellAlign::center;
    if (s == QLatin1String("right")) return CellAlign::right;
    return CellAlign::left;
}

QString alignText(CellAlign align) {
    switch (align) {
    case CellAlign::center: return QStringLiteral("center");
    case CellAlign::right: return QStringLiteral("right");
    case CellAlign::left: break;
    }
    return QStringLiteral("left");
}

std::optional<QColor> colorFromMetadata(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString s = value.toString();
    if (s.size() != 7 || s[0] != QLatin1Char('#')) return std::nullopt;
    uint rgb = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t ch = s[i].unicode();
        int digit = 0;
        if (ch >= u'0' && ch <= u'9') digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f') digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F') digit = ch - u'A' + 10;
        else return std::nullopt;
        rgb = (rgb << 4) | uint(digit);
    }
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

QString colorText(const QColor& color) {
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toLower();
}

std::vector<CellRegion> storedRegions(const QVariant& value) {
    std::vector<CellRegion> out;
    for (const QVariant& item : metadataList(value)) {
        const QVariantMap m = metadataMap(item);
        const auto sr = wholeNumber(m.value(QStringLiteral("startRow")));
        const auto sc = wholeNumber(m.value(QStringLiteral("startCol")));
        const auto er = wholeNumber(m.value(QStringLiteral("endRow")));
        const auto ec = wholeNumber(m.value(QStringLiteral("endCol")));
        if (!sr || !sc || !er || !ec) continue;
        out.push_back({std::min(*sr, *er), std::min(*sc, *ec), std::max(*sr, *er), std::max(*sc, *ec)});
    }
    return out;
}

json::Value regionToJson(const CellRegion& r) {
    json::Object o;
    o["startRow"] = r.startRow;
    o["startCol"] = r.startCol;
    o["endRow"] = r.endRow;
    o["endCol"] = r.endCol;
    return o;
}

TableMetadata::TableMetadata(const QVariantMap& metadata, int rowCount, int colCount)
    : rows_(std::max(1, rowCount)), cols_(std::max(1, colCount)) {
    widths_ = sizes(metadata.value(key::columnWidths), cols_, kDefaultColumnWidth, kMinColumnWidth, kMaxColumnWidth);
    heights_ = sizes(metadata.value(key::rowHeights), rows_, kDefaultRowHeight, kMinRowHeight, kMaxRowHeight);

    columnAligns_.assign(std::size_t(cols_), CellAlign::left);
    const QVariantList aligns = metadataList(metadata.value(key::columnAligns));
    for (int c = 0; c < cols_ && c < aligns.size(); ++c) columnAligns_[std::size_t(c)] = alignFromMetadata(aligns[c]);

    cellAligns_ = cellEntries<CellAlign>(
        metadata.value(key::cellAligns), rows_, cols_, [](const QVariant& v) { return std::optional(alignFromMetadata(v)); }, cellIndex);
    cellColors_ = cellEntries<QColor>(metadata.value(key::cellColors), rows_, cols_, colorFromMetadata, cellIndex);
    cellFontColors_ = cellEntries<QColor>(metadata.value(key::cellFontColors), rows_, cols_, colorFromMetadata, cellIndex);
    cellFontScales_ = cellEntries<double>(
        metadata.value(key::cellFontSizes), rows_, cols_,
        [](const QVariant& v) -> std::optional<double> {
            const std::optional<double> d = metadataNumber(v);
            if (!d || *d <= 0) return std::nullopt;
            return std::clamp(*d, kMinCellFontScale, kMaxCellFontScale);
        },
        cellIndex);

    if (const std::optional<double> w = metadataNumber(metadata.value(key::frameWidth)); w && *w > 0) frameWidth_ = *w;

    for (CellRegion r : storedRegions(metadata.value(key::mergedCells))) {
        if (r.startRow >= rows_ || r.startCol >= cols_ || r.endRow < 0 || r.endCol < 0) continue;
        r.startRow = std::max(r.startRow, 0);
        r.startCol = std::max(r.startCol, 0);
        r.endRow = std::min(r.endRow, rows_ - 1);
        r.endCol = std::min(r.endCol, cols_ - 1);
        if (r.rowSpan() == 1 && r.colSpan() == 1) continue;
        regions_.push_back(r);
    }
    if (!regions_.empty() && qint64(rows_) * cols_ <= kMaxIndexedCells) {
        regionOfCell_.assign(std::size_t(rows_) * std::size_t(cols_), -1);
        // Later regions first, so the first covering region of the list wins.
        for (int i = int(regions_.size()) - 1; i >= 0; --i) {
            const CellRegion& r = regions_[std::size_t(i)];
            for (int row = r.startRow; row <= r.endRow; ++row)
                for (int col = r.startCol; col <= r.endCol; ++col) regionOfCell_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] = i;
        }
    }
}

TableMetadata TableMetadata::of(const QVTableNode& node) { return TableMetadata(node.metadata(), node.rowCount(), node.colCount()); }

double TableMetadata::columnWidth(int col) const {
    return col >= 0 && col < cols_ ? widths_[std::size_t(col)] : kDefaultColumnWidth;
}

double TableMetadata::rowHeight(int row) const {
    return row >= 0 && row < rows_ ? heights_[std::size_t(row)] : kDefaultRowHeight;
}

CellAlign TableMetadata::columnAlign(int col) const {
    return col >= 0 && col < cols_ ? columnAligns_[std::size_t(col)] : CellAlign::left;
}

CellAlign TableMetadata::cellAlign(int row, int col) const {
    if (!inGrid(row, col)) return CellAlign::left;
    const auto it = cellAligns_.constFind(cellIndex(row, col));
    return it != cellAligns_.constEnd() ? *it : columnAlign(col);
}

std::optional<QColor> TableMetadata::cellColor(int row, int col) const {
    const auto it = cellColors_.constFind(cellIndex(row, col));
    if (!inGrid(row, col) || it == cellColors_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QColor> TableMetadata::cellFontColor(int row, int col) const {
    const auto it = cellFontColors_.constFind(cellIndex(row, col));
    if (!inGrid(row, col) || it == cellFontColors_.constEnd()) return std::nullopt;
    return *it;
}

double TableMetadata::cellFontScale(int row, int col) const {
    if (!inGrid(row, col)) return 1;
    return cellFontScales_.value(cellIndex(row, col), 1.0);
}

std::optional<CellRegion> TableMetadata::regionAt(int row, int col) const {
    if (!inGrid(row, col) || regions_.empty()) return std::nullopt;
    if (!regionOfCell_.empty()) {
        const int i = regionOfCell_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)];
        if (i < 0) return std::nullopt;
        return regions_[std::size_t(i)];
    }
    for (const CellRegion& r : regions_)
        if (r.covers(row, col)) return r;
    return std::nullopt;
}

bool TableMetadata::isCoveredByMerge(int row, int col) const {
    const std::optional<CellRegion> r = regionAt(row, col);
    return r && !r->isTopLeft(row, col);
}

}  // namespace skerrow::table
