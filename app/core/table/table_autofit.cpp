#include "core/table/table_autofit.h"

#include "core/editor/blocks/table_node.h"
#include "core/table/table_formula_evaluator.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace skerrow::table {

namespace {

constexpr double kLineHeight = 1.35;

double layoutHeight(const QString& text, const QFont& font, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double line = QFontMetricsF(font).height() * kLineHeight;
    double height = 0;
    // Line breaks are paragraphs of their own.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1.0, width));
            ++lines;
        }
        layout.endLayout();
        height += std::max(1, lines) * line;
    }
    return height;
}

}  // namespace

TextMeasure fontMeasure(const QFont& font) {
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    TextMeasure m;
    m.lineWidth = [font, bold](const QString& text, bool isBold) {
        QTextLayout layout(text.section(QLatin1Char('\n'), 0, 0), isBold ? bold : font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        double w = 0;
        if (line.isValid()) {
            line.setLineWidth(1e7);  // one line, no width limit
            w = line.naturalTextWidth();
        }
        layout.endLayout();
        return w;
    };
    m.wrappedHeight = [font, bold](const QString& text, double width, bool isBold) {
        return layoutHeight(text, isBold ? bold : font, width);
    };
    return m;
}

double autoFitColumnWidth(const QVTableNode& t, int col, const TextMeasure& m) {
    double widest = kFitColumnFloor;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString text = t.cellAt(r, col).text();
        if (text.isEmpty()) continue;
        widest = std::max(widest, m.lineWidth(text, r == 0) + kFitTextAllowanceX);
    }
    widest = std::max(widest, m.lineWidth(TableFormulaEvaluator::columnLabel(col), false) + kFitTextAllowanceX);
    // Up, not to the nearest: a width stored half a pixel short breaks the widest text.
    return std::clamp(std::ceil(widest), kFitColumnFloor, kFitColumnCap);
}

std::vector<double> autoFitColumnWidths(const QVTableNode& t, const TextMeasure& m) {
    std::vector<double> out;
    for (int c = 0; c < t.colCount(); ++c) out.push_back(autoFitColumnWidth(t, c, m));
    return out;
}

double autoFitRowHeight(const QVTableNode& t, int row, const std::function<double(int)>& columnWidth, const TextMeasure& m) {
    double tallest = kFitRowFloor;
    for (int c = 0; c < t.colCount(); ++c) {
        const bool image = !t.cellImage(row, c).isEmpty();
        double h = image ? kFitImageHeight : kFitRowFloor;
        const QString text = t.cellAt(row, c).text();
        if (!text.isEmpty()) {
            const double textH = m.wrappedHeight(text, columnWidth(c) - kFitTextAllowanceX, row == 0) + kFitTextAllowanceY;
            h = image ? kFitImageHeight + textH : textH;
        }
        tallest = std::max(tallest, h);
    }
    return std::clamp(tallest, kFitRowFloor, kFitRowCap);
}

std::vector<double> autoFitRowHeights(const QVTableNode& t, const std::function<double(int)>& columnWidth, const TextMeasure& m) {
    std::vector<double> out;
    for (int r = 0; r < t.rowCount(); ++r) out.push_back(autoFitRowHeight(t, r, columnWidth, m));
    return out;
}

}  // namespace skerrow::table
