#include "utils/color_utils.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
quint32 argbOf(const QColor& c) { return c.rgba(); }
QColor argb(quint32 v) { return QColor::fromRgba(v); }
}  // namespace

TEST(ColorUtils, HexTexts) {
    struct Case {
        const char* text;
        quint32 want;
    };
    for (const Case& c : {Case{"#FFF", 0xFFFFFFFF}, Case{"fff", 0xFFFFFFFF}, Case{"  #fff  ", 0xFFFFFFFF},
                          Case{"#80FF0000", 0x80FF0000}, Case{"##ffffff", 0xFFFFFFFF}, Case{"#5b7553", 0xFF5B7553},
                          Case{"", 0xFF000000}, Case{"   ", 0xFF000000}, Case{"#12345", 0xFF000000},
                          Case{"#ABCD", 0xFF000000}, Case{"#GGGGGG", 0xFF000000}})
        EXPECT_EQ(argbOf(QVcolorFromHex(QString::fromLatin1(c.text))), c.want) << c.text;
    const QColor f = argb(0xFF123456);
    EXPECT_EQ(QVcolorWithFallback(QStringLiteral("   "), f), f);
    EXPECT_EQ(argbOf(QVcolorWithFallback(QStringLiteral("zz"), f)), 0xFF000000u);
    EXPECT_EQ(argbOf(QVcolorWithFallback(QStringLiteral("#0f0"), f)), 0xFF00FF00u);
}

TEST(ColorUtils, InksFollowTheBackgroundsLuminance) {
    const QColor white = argb(0xFFFFFFFF), black = argb(0xFF000000);
    EXPECT_EQ(argbOf(QVgetHighContrastInkColor(white)), 0xDD000000u);
    EXPECT_EQ(argbOf(QVgetHighContrastInkColor(black)), 0xF2FFFFFFu);
    EXPECT_EQ(argbOf(QVgetSubtleInkColor(white)), 0xA6000000u);
    EXPECT_EQ(argbOf(QVgetSubtleInkColor(black)), 0xBFFFFFFFu);
    EXPECT_EQ(argbOf(QVgetMutedInkColor(white)), 0x66000000u);
    EXPECT_EQ(argbOf(QVgetMutedInkColor(black)), 0x80FFFFFFu);
    EXPECT_EQ(argbOf(QVadaptiveHighlightBg(argb(0xFFFFEB3B), white)), 0x80FFEB3Bu);
    const QColor onDark = QVadaptiveHighlightBg(argb(0xFFFFEB3B), black);
    EXPECT_EQ(onDark.alpha(), 0x59);
    EXPECT_NEAR(QVcolorToHSL(onDark).saturation, QVcolorToHSL(argb(0xFFFFEB3B)).saturation * 0.8, 0.01);
    // A grey of luminance exactly 0.5 does not exist in 8 bits; the two neighbours straddle it.
    EXPECT_FALSE(QVisLightColor(argb(0xFFBBBBBB)));  // 0.4969
    EXPECT_TRUE(QVisLightColor(argb(0xFFBCBCBC)));   // 0.5029
}

TEST(ColorUtils, HslRoundTripsAndClamps) {
    const HslColor grey = QVcolorToHSL(argb(0xFF808080));
    EXPECT_EQ(grey.hue, 0);
    EXPECT_EQ(grey.saturation, 0);
    EXPECT_EQ(argbOf(QVcolorFromHSL(-30, 1, 0.5)), argbOf(QVcolorFromHSL(330, 1, 0.5)));
    EXPECT_EQ(argbOf(QVcolorFromHSL(330, 1, 0.5)), 0xFFFF0080u);
    EXPECT_EQ(argbOf(QVcolorFromHSL(120, 7, -1)), 0xFF000000u);
    EXPECT_EQ(argbOf(QVcolorFromHSL(0, 0, 2)), 0xFFFFFFFFu);
    for (quint32 c : {0xFF5B7553u, 0xFF123456u, 0xFFFFEB3Bu, 0xFF00FF80u}) {
        const HslColor h = QVcolorToHSL(argb(c));
        EXPECT_EQ(argbOf(QVcolorFromHSL(h.hue, h.saturation, h.lightness)), c);
    }
}

TEST(ColorUtils, AdaptiveLinkColours) {
    struct Case {
        quint32 ink, paper, want;
    };
    for (const Case& c : {Case{0xFF000000, 0xFFFFFFFF, 0xFF497AAB}, Case{0xFF333333, 0xFFFFFFFF, 0xFF39845F},
                          Case{0xFFE0E0E0, 0xFF1E1E1E, 0xFF1FAD66}, Case{0xFFFFFFFF, 0xFF000000, 0xFF2376C9}}) {
        const QColor link = QVcomputeAdaptiveLinkColor(argb(c.ink), argb(c.paper));
        EXPECT_EQ(argbOf(link), c.want) << std::hex << c.ink << " on " << c.paper;
        EXPECT_GE(contrastRatio(link, argb(c.paper)), 4.5);
    }
}

TEST(ColorUtils, SettingsColourTextsAndPaperEdges) {
    EXPECT_EQ(argbOf(parseHex(QStringLiteral("#5b7553"))), 0xFF5B7553u);
    EXPECT_EQ(argbOf(parseHex(QStringLiteral("#abc"))), 0x00000ABCu);  // three digits are not expanded
    EXPECT_EQ(argbOf(parseHex(QStringLiteral("80FF0000"))), 0x80FF0000u);
    EXPECT_EQ(argbOf(parseHex(QStringLiteral("#zzzzzz"))), 0xFF9E9E9Eu);
    EXPECT_EQ(colorToHexRgb(argb(0x80FFEB3B)), QStringLiteral("#FFEB3B"));
    EXPECT_EQ(colorToHexRgb(argb(0xFF00000A)), QStringLiteral("#00000A"));

    const QColor paper = argb(0xFFEFF3E8);
    EXPECT_EQ(adaptivePaperEdgeColor(paper, paper)->alpha(), 56);  // 0.22
    EXPECT_FALSE(adaptivePaperEdgeColor(paper, argb(0xFF141414)));
    const auto edge = adaptivePaperEdgeColor(paper, argb(0xFFFAF9F6));
    ASSERT_TRUE(edge);
    EXPECT_LE(edge->alpha(), 56);
    EXPECT_GE(edge->alpha(), 25);
}
