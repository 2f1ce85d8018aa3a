#include "core/table/table_menu.h"

#include <QHash>

#include <cmath>

namespace skerrow::table {

namespace {

using T = TableMenuEntry::Type;

TableMenuEntry item(const char* id, const char* en, const char* zh) {
    return {T::item, QString::fromLatin1(id), QString::fromUtf8(en), QString::fromUtf8(zh), {}, false};
}
TableMenuEntry header(const char* en, const char* zh) { return {T::header, {}, QString::fromUtf8(en), QString::fromUtf8(zh), {}, false}; }
TableMenuEntry divider() { return {T::divider, {}, {}, {}, {}, false}; }
TableMenuEntry buttons(const char* id, const char* en, const char* zh, std::vector<TableMenuButton> b) {
    return {T::buttons, QString::fromLatin1(id), QString::fromUtf8(en), QString::fromUtf8(zh), std::move(b), false};
}
TableMenuButton button(QString id, const char* en, const char* zh, bool on = false) {
    return {std::move(id), QString::fromUtf8(en), QString::fromUtf8(zh), std::nullopt, 0, on};
}

std::vector<TableMenuButton> alignButtons(const char* prefix, int current) {
    const QString p = QString::fromLatin1(prefix);
    return {button(p + "left", "Left", "左对齐", current == 0), button(p + "center", "Center", "居中", current == 1),
            button(p + "right", "Right", "右对齐", current == 2)};
}

std::vector<TableMenuButton> paletteButtons(const char* prefix, const std::vector<PaletteEntry>& palette) {
    std::vector<TableMenuButton> out;
    for (std::size_t i = 0; i < palette.size(); ++i)
        out.push_back({QString::fromLatin1(prefix) + QString::number(i), palette[i].en, palette[i].zh, palette[i].color, 0, false});
    return out;
}

std::vector<TableMenuButton> sizeButtons() {
    std::vector<TableMenuButton> out;
    const auto& steps = fontSizeSteps();
    for (std::size_t i = 0; i < steps.size(); ++i)
        out.push_back({QStringLiteral("font_size_") + QString::number(i), steps[i].en, steps[i].zh, std::nullopt, steps[i].previewSize, false});
    return out;
}

std::optional<int> paletteIndex(const QString& id, QLatin1StringView prefix, int count) {
    if (!id.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const QString digits = id.mid(prefix.size());
    for (const QChar ch : digits)
        if (!ch.isDigit()) return std::nullopt;
    const int i = digits.toInt(&ok);
    if (!ok || i < 0 || i >= count) return std::nullopt;
    return i;
}

}  // namespace

const std::vector<PaletteEntry>& cellColorPalette() {
    static const std::vector<PaletteEntry> p = {
        {QStringLiteral("Clear"), QStringLiteral("清除"), std::nullopt},
        {QStringLiteral("Red"), QStringLiteral("红色"), QColor(0xFF, 0xCD, 0xD2)},
        {QStringLiteral("Orange"), QStringLiteral("橙色"), QColor(0xFF, 0xE0, 0xB2)},
        {QStringLiteral("Yellow"), QStringLiteral("黄色"), QColor(0xFF, 0xF9, 0xC4)},
        {QStringLiteral("Green"), QStringLiteral("绿色"), QColor(0xC8, 0xE6, 0xC9)},
        {QStringLiteral("Blue"), QStringLiteral("蓝色"), QColor(0xB3, 0xE5, 0xFC)},
        {QStringLiteral("Purple"), QStringLiteral("紫色"), QColor(0xE1, 0xBE, 0xE7)},
        {QStringLiteral("Gray"), QStringLiteral("灰色"), QColor(0xCF, 0xD8, 0xDC)},
    };
    return p;
}

const std::vector<PaletteEntry>& fontColorPalette() {
    static const std::vector<PaletteEntry> p = {
        {QStringLiteral("Default"), QStringLiteral("默认"), std::nullopt},
        {QStringLiteral("Black"), QStringLiteral("黑色"), QColor(0x00, 0x00, 0x00)},
        {QStringLiteral("Red"), QStringLiteral("红色"), QColor(0xD3, 0x2F, 0x2F)},
        {QStringLiteral("Orange"), QStringLiteral("橙色"), QColor(0xE6, 0x51, 0x00)},
        {QStringLiteral("Blue"), QStringLiteral("蓝色"), QColor(0x15, 0x65, 0xC0)},
        {QStringLiteral("Green"), QStringLiteral("绿色"), QColor(0x2E, 0x7D, 0x32)},
        {QStringLiteral("Purple"), QStringLiteral("紫色"), QColor(0x6A, 0x1B, 0x9A)},
        {QStringLiteral("Gray"), QStringLiteral("灰色"), QColor(0x75, 0x75, 0x75)},
    };
    return p;
}

const std::vector<SizeStep>& fontSizeSteps() {
    static const std::vector<SizeStep> s = {
        {QStringLiteral("Default"), QStringLiteral("默认"), std::nullopt, 0},
        {QStringLiteral("XS"), QStringLiteral("XS"), 0.8, 9},
        {QStringLiteral("S"), QStringLiteral("S"), 0.9, 10},
        {QStringLiteral("M"), QStringLiteral("M"), 1.0, 12},
        {QStringLiteral("L"), QStringLiteral("L"), 1.1, 13},
        {QStringLiteral("XL"), QStringLiteral("XL"), 1.2, 13},
        {QStringLiteral("XXL"), QStringLiteral("XXL"), 1.5, 13},
    };
    return s;
}

std::vector<TableMenuEntry> tableMenu(TableMenuKind kind, const TableMenuState& s) {
    std::vector<TableMenuEntry> m;
    const int align = int(s.activeColumnAlign);
    switch (kind) {
    case TableMenuKind::cell:
        m = {item("cut", "Cut", "剪切"), item("copy", "Copy", "复制"), item("paste", "Paste", "粘贴"), divider(),
             item("ins_row_above", "Insert above", "在上方插入"), item("ins_row_below", "Insert below", "在下方插入"),
             item("ins_col_left", "Insert left", "在左侧插入"), item("ins_col_right", "Insert right", "在右侧插入"), divider(),
             item("del_row", "Delete Row", "删除行"), item("del_col", "Delete Column", "删除列"),
             item("clear_cell", "Clear cell", "清除单元格")};
        if (s.canMerge || s.canUnmerge || s.activeHasImage) m.push_back(divider());
        if (s.canMerge) m.push_back(item("merge_cells", "Merge cells", "合并单元格"));
        if (s.canUnmerge) m.push_back(item("unmerge_cells", "Unmerge cells", "取消合并"));
        if (s.activeHasImage) m.push_back(item("clear_cell_image", "Clear cell image", "清除单元格图片"));
        m.push_back(divider());
        m.push_back(buttons("_align_row", "", "", alignButtons("col_align_", align)));
        m.push_back(divider());
        m.push_back(buttons("_cell_color_row", "CELL COLOR", "单元格颜色", paletteButtons("cell_color_", cellColorPalette())));
        m.push_back(buttons("_font_color_row", "TEXT COLOR", "文字颜色", paletteButtons("font_color_", fontColorPalette())));
        m.push_back(buttons("_font_size_row", "TEXT SIZE", "文字大小", sizeButtons()));
        break;
    case TableMenuKind::table: {
        m.push_back(header("TABLE ALIGNMENT", "表格对齐"));
        m.push_back(buttons("_noop", "", "", alignButtons("frame_align_", int(s.frameAlign))));
        m.push_back(divider());
        TableMenuEntry zebra = item("toggle_zebra", "Zebra", "斑马纹");
        zebra.type = T::check;
        zebra.checked = s.zebra;
        m.push_back(zebra);
        if (s.rows > 1) {
            m.push_back(divider());
            m.push_back(item("sort_asc", "Sort A → Z", "升序 A → Z"));
            m.push_back(item("sort_desc", "Sort Z → A", "降序 Z → A"));
        }
        m.push_back(divider());
        m.push_back(item("export_csv", "Copy as CSV", "复制为 CSV"));
        m.push_back(item("export_csv_file", "Export CSV", "导出 CSV"));
        m.push_back(item("width_fit_content", "Auto-fit columns", "自适应列宽"));
        m.push_back(item("height_fit_content", "Auto-fit rows", "自适应行高"));
        m.push_back(divider());
        m.push_back(header("MORE", "更多"));
        m.push_back(item("width_reset", "Reset widths", "重置宽度"));
        break;
    }
    case TableMenuKind::rowHeader:
        m = {header("ROW", "行"), item("ins_row_above", "Insert above", "在上方插入"), item("ins_row_below", "Insert below", "在下方插入"),
             item("del_row", "Delete", "删除")};
        break;
    case TableMenuKind::columnHeader: {
        m = {header("COLUMN", "列"), item("ins_col_left", "Insert left", "在左侧插入"), item("ins_col_right", "Insert right", "在右侧插入"),
             item("del_col", "Delete", "删除"), divider(), header("CELL TEXT ALIGN", "单元格文本对齐")};
        const char* ids[] = {"col_align_left", "col_align_center", "col_align_right"};
        const char* en[] = {"Left", "Center", "Right"};
        const char* zh[] = {"左对齐", "居中", "右对齐"};
        for (int i = 0; i < 3; ++i) {
            TableMenuEntry e = item(ids[i], en[i], zh[i]);
            e.checked = align == i;
            m.push_back(e);
        }
        if (s.rows > 1) {
            m.push_back(divider());
            m.push_back(header("SORT", "排序"));
            m.push_back(item("sort_asc", "Sort A → Z", "升序 A → Z"));
            m.push_back(item("sort_desc", "Sort Z → A", "降序 Z → A"));
        }
        break;
    }
    }
    return m;
}

std::optional<TableMenuOp> tableMenuOperation(const QString& id) {
    static const QHash<QString, TableOp> fixed = {
        {QStringLiteral("cut"), TableOp::cut},
        {QStringLiteral("copy"), TableOp::copy},
        {QStringLiteral("paste"), TableOp::paste},
        {QStringLiteral("ins_row_above"), TableOp::insertRowAbove},
        {QStringLiteral("ins_row_below"), TableOp::insertRowBelow},
        {QStringLiteral("ins_col_left"), TableOp::insertColLeft},
        {QStringLiteral("ins_col_right"), TableOp::insertColRight},
        {QStringLiteral("del_row"), TableOp::deleteRow},
        {QStringLiteral("del_col"), TableOp::deleteCol},
        {QStringLiteral("clear_cell"), TableOp::clearCells},
        {QStringLiteral("merge_cells"), TableOp::merge},
        {QStringLiteral("unmerge_cells"), TableOp::unmerge},
        {QStringLiteral("clear_cell_image"), TableOp::clearImage},
        {QStringLiteral("toggle_zebra"), TableOp::toggleZebra},
        {QStringLiteral("sort_asc"), TableOp::sortAscending},
        {QStringLiteral("sort_desc"), TableOp::sortDescending},
        {QStringLiteral("export_csv"), TableOp::copyCsv},
        {QStringLiteral("export_csv_file"), TableOp::exportCsv},
        {QStringLiteral("width_fit_content"), TableOp::fitColumns},
        {QStringLiteral("height_fit_content"), TableOp::fitRows},
        {QStringLiteral("width_reset"), TableOp::resetWidths},
    };
    if (const auto it = fixed.constFind(id); it != fixed.constEnd()) return TableMenuOp{*it};
    static const QHash<QString, int> aligns = {{QStringLiteral("left"), 0}, {QStringLiteral("center"), 1}, {QStringLiteral("right"), 2}};
    for (const auto& [prefix, op] : {std::pair{QLatin1StringView("col_align_"), TableOp::columnAlign},
                                     std::pair{QLatin1StringView("frame_align_"), TableOp::frameAlign}}) {
        if (!id.startsWith(prefix)) continue;
        const auto a = aligns.constFind(id.mid(prefix.size()));
        if (a == aligns.constEnd()) return std::nullopt;
        TableMenuOp out{op};
        out.align = CellAlign(*a);
        out.frame = FrameAlign(*a);
        return out;
    }
    if (const auto i = paletteIndex(id, QLatin1StringView("cell_color_"), int(cellColorPalette().size()))) {
        TableMenuOp out{TableOp::cellColor};
        out.color = cellColorPalette()[std::size_t(*i)].color;
        return out;
    }
    if (const auto i = paletteIndex(id, QLatin1StringView("font_color_"), int(fontColorPalette().size()))) {
        TableMenuOp out{TableOp::fontColor};
        out.color = fontColorPalette()[std::size_t(*i)].color;
        return out;
    }
    if (const auto i = paletteIndex(id, QLatin1StringView("font_size_"), int(fontSizeSteps().size()))) {
        TableMenuOp out{TableOp::fontSize};
        out.factor = fontSizeSteps()[std::size_t(*i)].factor;
        return out;
    }
    return std::nullopt;
}

QVariantMap cellColorMap(const QVariant& current, const CellBounds& b, const std::optional<QColor>& color) {
    QVariantMap map = metadataMap(current);
    for (int r = b.top; r <= b.bottom; ++r)
        for (int c = b.left; c <= b.right; ++c) {
            if (color) map.insert(cellKey(r, c), colorText(*color));
            else map.remove(cellKey(r, c));
        }
    return map;
}

QVariantMap cellSizeMap(const QVariant& current, const CellBounds& b, const std::optional<double>& factor) {
    QVariantMap map;
    const QVariantMap stored = metadataMap(current);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // Every stored value as a real number; what reads as none is dropped.
        std::optional<double> v = metadataNumber(*it);
        bool ok = false;
        if (!v && it->typeId() == QMetaType::QString)
            if (const double d = it->toString().toDouble(&ok); ok && std::isfinite(d)) v = d;
        if (v) map.insert(it.key(), *v);
    }
    for (int r = b.top; r <= b.bottom; ++r)
        for (int c = b.left; c <= b.right; ++c) {
            if (factor && *factor != 1.0) map.insert(cellKey(r, c), *factor);
            else map.remove(cellKey(r, c));
        }
    return map;
}

QVariantList columnAlignList(const QVariant& current, int colCount, int col, CellAlign align) {
    QVariantList out;
    for (const QVariant& v : metadataList(current)) out << QVariant(v.toString());
    while (out.size() < colCount) out << QVariant(QStringLiteral("left"));
    if (col >= 0 && col < out.size()) out[col] = alignText(align);
    return out;
}

}  // namespace skerrow::table
