#include "core/ink_canvas/ink_settings_rules.h"

#include "config/s.h"
#include "models/color_catalogues.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

TEST(InkSettingsRules, APickIsSentOnlyWhenItChangesSomething) {
    InkCanvasAttrs a;  // dotgrid, solid, follow paper, 28
    a.lineColorHex = QStringLiteral("#9e9e9e");
    EXPECT_FALSE(inkPickPaperStyle(a, QStringLiteral("dotgrid")));
    EXPECT_EQ(inkPickPaperStyle(a, QStringLiteral("grid"))->paperStyle, QStringLiteral("grid"));
    EXPECT_FALSE(inkPickLineStyle(a, QStringLiteral("solid")));
    EXPECT_FALSE(inkPickLineColor(a, QStringLiteral("#9E9E9E")));  // case does not matter
    EXPECT_EQ(inkPickLineColor(a, QString())->lineColorHex, QString());
    EXPECT_FALSE(inkPickLineSpacing(a, 28.4));
    EXPECT_EQ(inkPickLineSpacing(a, 40)->lineHeight, 40.0);
    EXPECT_EQ(inkLineSpacingText(27.6), QStringLiteral("28 px"));
    EXPECT_EQ(inkLineColorText(QStringLiteral("#abcdef")), QStringLiteral("#ABCDEF"));
    ScopedLocalization zh{QStringLiteral("zh")};
    EXPECT_EQ(inkLineColorText(QString()), QStringLiteral("跟随纸面"));
}

// The stale-copy fault: a change made while the drawing saved a new blob, added a layer and a
// sticker keeps all three, because it carries only its own field.
TEST(InkSettingsRules, AChangeMergesIntoTheCurrentAttributesOnly) {
    InkCanvasAttrs opened;
    opened.strokeBlobId = QStringLiteral("old.bin");
    InkCanvasAttrs now = opened.copyWith({.strokeBlobId = std::optional<QString>(QStringLiteral("new.bin")), .strokeCount = 9,
                                          .layers = QList<InkLayer>{InkLayer{.id = 1, .name = QStringLiteral("A")}, InkLayer{.id = 2, .name = QStringLiteral("B")}}});
    const InkCanvasAttrs after = now.copyWith(*inkPickPaperStyle(opened, QStringLiteral("grid")));
    EXPECT_EQ(after.paperStyle, QStringLiteral("grid"));
    EXPECT_EQ(after.strokeBlobId, QStringLiteral("new.bin"));
    EXPECT_EQ(after.strokeCount, 9);
    EXPECT_EQ(after.layers.size(), 2);
    const InkCanvasAttrs resized = now.copyWith(inkSetCanvasSize(1240, 1754));
    EXPECT_EQ(resized.width, 1240);
    EXPECT_EQ(resized.strokeBlobId, QStringLiteral("new.bin"));
    EXPECT_EQ(resized.layers, now.layers);
}

TEST(InkSettingsRules, ResetCopiesThePageAndKnowsOnlyTheEightPapers) {
    const InkCanvasAttrsChanges r = inkResetToPage(QStringLiteral("kraft"), QStringLiteral("wavy"), QStringLiteral("#123456"));
    EXPECT_EQ(r.paperStyle, QStringLiteral("kraft"));
    EXPECT_EQ(r.lineStyle, QStringLiteral("wavy"));
    EXPECT_EQ(r.lineColorHex, QStringLiteral("#123456"));
    EXPECT_EQ(r.lineHeight, 28.0);
    EXPECT_EQ(inkResetToPage(QStringLiteral("papyrus"), {}, {}).paperStyle, QStringLiteral("dotgrid"));
    EXPECT_FALSE(r.strokeBlobId);
    EXPECT_FALSE(r.layers);
    EXPECT_TRUE(inkPaperIsRuled(QStringLiteral("todo")));
    EXPECT_FALSE(inkPaperIsRuled(QStringLiteral("blank")));
    EXPECT_TRUE(inkPaperHasGrid(QStringLiteral("dotgrid")));
    EXPECT_FALSE(inkPaperHasGrid(QStringLiteral("line")));
    EXPECT_EQ(inkSetSnapToGrid(true).snapToGrid, true);
}

TEST(InkSettingsRules, TheLinePaletteIsThePagesAndColoursParse) {
    const std::span<const PaperColorOption> palette = inkLineColorPalette();
    ASSERT_EQ(palette.size(), 36u);
    EXPECT_EQ(palette.data(), lineColorCatalogue().data());  // one table for the page and the drawing
    EXPECT_EQ(palette.front().color, u"#1A1C2C");
    EXPECT_EQ(palette.back().name, u"Dark Night");
    EXPECT_EQ(inkQuickLineColors().size(), 8);
    EXPECT_EQ(inkParseLineColor(QStringLiteral(" #d4af37 "))->rgba(), 0xFFD4AF37u);
    EXPECT_EQ(inkParseLineColor(QStringLiteral("80112233"))->rgba(), 0x80112233u);
    for (const char* bad : {"", "#12345", "zzzzzz", "#1234567"}) EXPECT_FALSE(inkParseLineColor(QString::fromLatin1(bad))) << bad;
}

}  // namespace
}  // namespace skerrow
