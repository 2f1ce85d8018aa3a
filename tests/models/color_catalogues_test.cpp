#include "models/color_catalogues.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace skerrow;

TEST(ColorCatalogues, LookupSearchesOneCatalogueOnlyAndIgnoresCase) {
    struct Case {
        ColorCatalogue which;
        const char* hex;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {ColorCatalogue::line, "#008080", QStringLiteral("Dark Teal")},
        {ColorCatalogue::font, "#008080", QStringLiteral("Teal")},
        {ColorCatalogue::paper, "#008080", std::nullopt},
        {ColorCatalogue::line, "#3F3F3F", QStringLiteral("Graphite")},
        {ColorCatalogue::paper, "#2B2B2B", QStringLiteral("Graphite")},
        {ColorCatalogue::paper, "#3F3F3F", std::nullopt},
        {ColorCatalogue::line, "#8B4513", QStringLiteral("Saddle Brown")},
        {ColorCatalogue::font, "#8b4513", QStringLiteral("Saddle Brown")},
        {ColorCatalogue::line, "#4682B4", QStringLiteral("Steel Blue")},
        {ColorCatalogue::font, "#4682b4", QStringLiteral("Steel Blue")},
        {ColorCatalogue::paper, "#FAFAFA", std::nullopt},
        {ColorCatalogue::paper, "#ffffff", QStringLiteral("Pure White")},
        {ColorCatalogue::paper, "#22272e", QStringLiteral("GitHub Dark")},
        {ColorCatalogue::paper, "", std::nullopt},
        {ColorCatalogue::paper, "FFFFFF", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(findColorName(c.which, QString::fromLatin1(c.hex), false), c.name) << c.hex;
    // In Chinese the same rows give their Chinese names.
    EXPECT_EQ(findColorName(ColorCatalogue::paper, u"#faf3e0", true), QStringLiteral("柔和米色"));
    EXPECT_EQ(findColorName(ColorCatalogue::font, u"#008080", true), QStringLiteral("蓝绿"));
    EXPECT_EQ(findColorName(ColorCatalogue::paper, u"#008080", true), std::nullopt);
}

TEST(ColorCatalogues, RowsAreUpperCaseHexInTheirGroupsAndDistinctPerCatalogue) {
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    const std::pair<ColorCatalogue, int> sizes[] = {
        {ColorCatalogue::paper, 55}, {ColorCatalogue::line, 36}, {ColorCatalogue::font, 31}};
    for (auto [which, size] : sizes) {
        const auto rows = colorCatalogue(which);
        ASSERT_EQ(int(rows.size()), size);
        QSet<QString> seen;
        for (const PaperColorOption& row : rows) {
            EXPECT_TRUE(hex.match(row.color.toString()).hasMatch()) << row.color.toString().toStdString();
            EXPECT_FALSE(row.name.isEmpty());
            // Each row has a Chinese name written in Chinese (a proper name such as "Nord" may lead it).
            EXPECT_TRUE(row.nameZh.toString().contains(QRegularExpression(QStringLiteral("\\p{Han}"))) ||
                        row.nameZh == row.name)
                << row.name.toString().toStdString();
            EXPECT_FALSE(seen.contains(row.color.toString())) << row.color.toString().toStdString();
            seen.insert(row.color.toString());
            if (which != ColorCatalogue::paper) {
                EXPECT_EQ(row.group, u"modern_gray");
            }
        }
    }
    // Paper rows come group by group, in the group order, with 13, 13, 3 and 26 rows.
    const auto paper = paperColorCatalogue();
    const auto groups = paperColorGroups();
    const int counts[] = {13, 13, 3, 26};
    size_t at = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        for (int i = 0; i < counts[g]; ++i, ++at) EXPECT_EQ(paper[at].group, groups[g]) << at;
    EXPECT_EQ(paper.front().name, u"Soft Beige");
    EXPECT_EQ(paper.back().name, u"GitHub Dark");
}
