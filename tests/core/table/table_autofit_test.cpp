// Auto-fit measures with their floors and caps: a fixed measure of 10 per character and 20 per
// wrapped line shows what the fitted width and height are made of.

#include "core/table/table_autofit.h"
#include "core/editor/blocks/table_node.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::table;

namespace {

// 10 per character of the first line (12 bold); 20 per line wrapped at the width (30 bold).
TextMeasure fixedMeasure() {
    TextMeasure m;
    m.lineWidth = [](const QString& t, bool bold) {
        return (bold ? 12.0 : 10.0) * double(t.section(QLatin1Char('\n'), 0, 0).size());
    };
    m.wrappedHeight = [](const QString& t, double width, bool bold) {
        double lines = 0;
        for (const QString& p : t.split(QLatin1Char('\n'))) lines += std::max(1.0, std::ceil(10.0 * double(p.size()) / width));
        return lines * (bold ? 30 : 20);
    };
    return m;
}

std::shared_ptr<const QVTableNode> grid(const std::vector<QStringList>& rows, QVTableNode::ImageGrid images = {}) {
    QVTableNode::Rows cells;
    for (const QStringList& r : rows) {
        std::vector<kit::AttributedText> row;
        for (const QString& c : r) row.emplace_back(c);
        cells.push_back(std::move(row));
    }
    return QVTableNode::create(QStringLiteral("t"), std::move(cells), std::move(images));
}

}  // namespace

TEST(TableAutoFit, ColumnWidthsHaveAFloorAndACap) {
    const auto t = grid({{"", "", "", "", ""}, {"", "a", QString(30, u'x'), QString(90, u'y'), "short\n" + QString(50, u'z')}});
    const std::vector<double> w = autoFitColumnWidths(*t, fixedMeasure());
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], 60);   // empty: the floor
    EXPECT_EQ(w[1], 60);   // one letter: still the floor
    EXPECT_EQ(w[2], 324);  // 300 wide plus 24
    EXPECT_EQ(w[3], 600);  // 900 wide: the cap
    EXPECT_EQ(w[4], 74);   // only the first line counts
}

// The header row is painted semi-bold and the width is stored as a whole number: the fit
// measures it bold and rounds up, so neither cuts the widest text.
TEST(TableAutoFit, ColumnsFitTheBoldHeaderAndRoundUp) {
    TextMeasure m = fixedMeasure();
    const auto plain = m.lineWidth;
    m.lineWidth = [plain](const QString& t, bool bold) { return plain(t, bold) + (t.startsWith(u'~') ? 0.2 : 0.0); };
    struct Case {
        const char* name;
        QString header, cell;
        double width;
    };
    const Case cases[] = {
        {"a header wider in bold than its cells", "Price", "Boots", 12 * 5 + 24},
        {"a cell wider than the bold header", "Size", "Umbrellas", 10 * 9 + 24},
        {"a width a fraction over a whole number", "", "~abcde", 10 * 6 + 24 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = grid({{c.header}, {c.cell}});
        EXPECT_EQ(autoFitColumnWidth(*t, 0, m), c.width);
    }
}

TEST(TableAutoFit, RowHeightsHaveAFloorImagesAndACap) {
    const auto t = grid({{"head", ""}, {"", ""}, {"", "x"}, {"", "caption"}, {"a\nb", ""}, {QString(200, u'w'), ""}},
                        {{"", ""}, {"", ""}, {"", ""}, {"", "img"}, {"", ""}, {"", ""}});
    // A picture with no text makes 108; all columns 124 wide (100 for text).
    const auto t2 = grid({{"", ""}}, {{"pic", ""}});
    const auto width = [](int) { return 124.0; };
    const std::vector<double> h = autoFitRowHeights(*t, width, fixedMeasure());
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0], 50);   // the header row measures bold: 30 + 20
    EXPECT_EQ(h[1], 28);   // empty: the floor
    EXPECT_EQ(h[2], 40);   // one line: 20 + 20
    EXPECT_EQ(h[3], 148);  // a picture and a line: 108 + 40
    EXPECT_EQ(h[4], 60);   // two lines, all of them count
    EXPECT_EQ(h[5], 150);  // the cap
    EXPECT_EQ(autoFitRowHeight(*t2, 0, width, fixedMeasure()), 108);
}

TEST(TableAutoFit, TheFontMeasureCountsTheFirstLineAndWraps) {
    QFont f;
    f.setPixelSize(16);
    const TextMeasure m = fontMeasure(f);
    EXPECT_GT(m.lineWidth(QStringLiteral("wide text"), false), m.lineWidth(QStringLiteral("w"), false));
    EXPECT_DOUBLE_EQ(m.lineWidth(QStringLiteral("abc\nlonger second line"), false), m.lineWidth(QStringLiteral("abc"), false));
    EXPECT_GT(m.lineWidth(QStringLiteral("Price"), true), m.lineWidth(QStringLiteral("Price"), false));
    const QString words = QStringLiteral("several words that need more than one line here");
    EXPECT_GT(m.wrappedHeight(words, 60, false), 2 * m.wrappedHeight(QStringLiteral("x"), 60, false));
}
