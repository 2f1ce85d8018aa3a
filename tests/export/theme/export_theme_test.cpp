#include <gtest/gtest.h>

#include "export/theme/export_theme.h"
#include "qstring_printer.h"

using namespace skerrow;

namespace {

ExportOptions withEditor(std::optional<QString> family, std::optional<double> size, std::optional<double> lh) {
    ExportOptions o = ExportOptions::defaults();
    o.editorFontFamily = std::move(family);
    o.editorFontSize = size;
    o.editorLineHeight = lh;
    return o;
}

}  // namespace

TEST(ExportTheme, EditorTypographyNamesItsValuesInTheId) {
    struct Case {
        std::optional<QString> family;
        std::optional<double> size;
        std::optional<double> lineHeight;
        QString id;
        double base;
        double lh;
        QString body;
    };
    const Case cases[] = {
        {{}, {}, {}, QStringLiteral("professional"), 11.0, 1.45, QStringLiteral("Source Serif Pro")},
        {{}, {}, 1.6, QStringLiteral("professional-editor:_:_:1.6"), 11.0, 1.6, QStringLiteral("Source Serif Pro")},
        {{}, 16.0, {}, QStringLiteral("professional-editor:_:16.0:_"), 12.0, 1.45, QStringLiteral("Source Serif Pro")},
        {QStringLiteral("Inter"), 13.0, 1.5, QStringLiteral("professional-editor:Inter:13.0:1.5"), 9.75, 1.5,
         QStringLiteral("Inter")},
        // An empty family is still given: both families become it.
        {QString(), {}, {}, QStringLiteral("professional-editor::_:_"), 11.0, 1.45, QString()},
    };
    for (const Case& c : cases) {
        const ExportTheme t = exportThemeFor(withEditor(c.family, c.size, c.lineHeight));
        EXPECT_EQ(t.id, c.id);
        EXPECT_DOUBLE_EQ(t.typeScale.base, c.base) << c.id.toStdString();
        EXPECT_DOUBLE_EQ(t.baseLineHeight, c.lh) << c.id.toStdString();
        EXPECT_EQ(t.bodyFontFamily, c.body);
        EXPECT_EQ(t.headingFontFamily, c.family ? *c.family : QStringLiteral("Roboto"));
    }
}

TEST(ExportTheme, BlockStylesFollowTheBaseSize) {
    const BlockStyleMap m = BlockStyleMap::fromTheme(exportThemeFor(withEditor({}, 16.0, {})));
    const double sizes[] = {24.0, 18.0, 15.0, 13.5, 12.0, 12.0};
    for (int level = 1; level <= 6; ++level) {
        EXPECT_DOUBLE_EQ(m.heading(level).fontSize, sizes[level - 1]) << level;
        EXPECT_EQ(m.heading(level).fontWeight, 700);
    }
    EXPECT_DOUBLE_EQ(m.heading(0).fontSize, 24.0);  // out of range clamps
    EXPECT_DOUBLE_EQ(m.heading(9).fontSize, 12.0);
    EXPECT_DOUBLE_EQ(m.body.spaceAfter, 12.0);
    EXPECT_FALSE(m.body.firstLineIndent.has_value());

    const BlockStyleMap preset = BlockStyleMap::fromTheme(ExportTheme::professional(), true);
    ASSERT_TRUE(preset.body.firstLineIndent.has_value());
    EXPECT_DOUBLE_EQ(*preset.body.firstLineIndent, 22.0);
    // Products unrounded, as the text form writes them.
    EXPECT_EQ(exportNumber(preset.heading(2).spaceBefore), QStringLiteral("14.002999999999998"));
    EXPECT_EQ(exportNumber(preset.code.fontSize), QStringLiteral("10.45"));
    EXPECT_EQ(exportHex(preset.table.borderColor), QStringLiteral("#dddddd"));
    EXPECT_EQ(exportHex(preset.hr.color), QStringLiteral("#cccccc"));
}

TEST(ExportTheme, EditorColoursDeriveFromPaperAndInk) {
    const ExportColorScheme dark = editorColorScheme(QStringLiteral("#202020"), QStringLiteral("#e0e0e0"));
    EXPECT_EQ(exportHex(dark.background), QStringLiteral("#202020"));
    EXPECT_EQ(exportHex(dark.text), QStringLiteral("#e0e0e0"));
    // 55 % of the way from ink (224) to paper (32): 224 − 0.55 × 192 = 118.4.
    EXPECT_EQ(exportHex(dark.textMuted), QStringLiteral("#767676"));
    EXPECT_EQ(exportHex(dark.tableBorder), QStringLiteral("#3d3d3d"));  // 32 + 0.15 × 192 = 60.8
    // On dark paper the accent's lightness is 0.65.
    EXPECT_NEAR(dark.accent.toHsl().lightnessF(), 0.65, 0.01);
    EXPECT_EQ(dark.link, dark.accent);

    const ExportColorScheme white = editorColorScheme(QStringLiteral("#ffffff"), std::nullopt);
    EXPECT_LT(white.text.lightnessF(), 0.2);  // the high-contrast ink of white paper is dark
    EXPECT_NEAR(white.accent.toHsl().lightnessF(), 0.45, 0.01);

    ExportOptions asEditor = ExportOptions::defaults();
    asEditor.colorMode = ExportColorMode::asEditor;
    EXPECT_EQ(exportThemeFor(asEditor).colors, ExportTheme::professional().colors);  // no paper: preset
    asEditor.paperColorHex = QStringLiteral("#202020");
    asEditor.inkColorHex = QStringLiteral("#e0e0e0");
    EXPECT_EQ(exportThemeFor(asEditor).colors, dark);
    EXPECT_EQ(exportThemeFor(asEditor).id, QStringLiteral("professional"));
}

TEST(ExportTheme, NumberFormIsShortestWithAPointOnWholeNumbers) {
    EXPECT_EQ(exportNumber(11), QStringLiteral("11.0"));
    EXPECT_EQ(exportNumber(13.75), QStringLiteral("13.75"));
    EXPECT_EQ(exportNumber(8.8), QStringLiteral("8.8"));
    EXPECT_EQ(exportNumber(1.273 * 11), QStringLiteral("14.002999999999998"));
}
