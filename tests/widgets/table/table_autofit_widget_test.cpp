// "Auto-fit columns" in the table widget: every text, laid out in the font its cell paints it
// in (the header row semi-bold), fits on one line inside its cell's padding, and the widths
// the table shows are the whole numbers it stores.

#include "core/table/table_metadata.h"
#include "table_test_rig.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_painter.h"

#include <gtest/gtest.h>
#include <QFontInfo>
#include <QTextLayout>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

// The lines the text breaks into at that width, as a cell lays it out.
int linesAt(const QString& text, const QFont& font, double width, double* widest) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        *widest = std::max(*widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

TEST(TableAutoFitWidget, FittedColumnsHoldEveryTextAsItIsPainted) {
    const QString md = QStringLiteral(
        "| Price | Item | Qty | Weight |\n|---|---|---|---|\n"
        "| 12.95 | Boots | 3 | 1.2 kg |\n| 7 | Umbrella | 12 | 400 g |\n| 140.50 | Weatherproof jacket | 1 | 2 kg |\n");
    Rig rig("before\n\n" + md + "\nafter\n");
    rig.settle();
    TableBlockWidget* w = widgetIn(rig);
    ASSERT_NE(w, nullptr);
    w->runMenuEntry(QStringLiteral("width_fit_content"));
    pump(rig);
    const auto t = tableIn(rig);
    ASSERT_EQ(t->colCount(), 4);

    const QVariantList stored = table::metadataList(t->metadata().value(table::key::columnWidths));
    const std::vector<double> shown = w->layoutColumnWidths();
    ASSERT_EQ(stored.size(), 4);
    ASSERT_EQ(shown.size(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(stored[c].toDouble(), shown[std::size_t(c)]) << "column " << c;

    // The app's own font at the editor's size, as the cells paint their text.
    QFont base = w->font();
    base.setFamily(RichDocEditorConfig().fontFamily);
    base.setPixelSize(int(RichDocEditorConfig().fontSize));
    ASSERT_EQ(QFontInfo(base).family(), RichDocEditorConfig().fontFamily);
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->colCount(); ++c) {
            const QString text = t->cellAt(r, c).text();
            SCOPED_TRACE(text.toStdString());
            QFont f = base;
            if (r == 0) f.setWeight(QFont::DemiBold);
            const QRectF area = TableCellPainter::contentRect(w->cellRect(r, c));
            double widest = 0;
            EXPECT_EQ(linesAt(text, f, area.width(), &widest), 1);
            EXPECT_LE(widest + 2 * table::kCellPaddingX, stored[c].toDouble());
        }
}
