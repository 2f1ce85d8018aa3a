#include "core/canvas/canvas_colors.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(CanvasColorsTest, ParseHex) {
    const std::vector<std::pair<std::optional<QString>, std::optional<QRgb>>> cases = {
        {"#112233", 0xFF112233}, {"112233", 0xFF112233}, {"#80112233", 0x80112233}, {"#12345", std::nullopt},
        {"#GG2233", std::nullopt}, {"#+12233", std::nullopt}, {std::nullopt, std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, rgba] : cases) {
        const auto c = parseCanvasHex(text);
        EXPECT_EQ(c.has_value(), rgba.has_value()) << text.value_or("none").toStdString();
        if (c && rgba) {
            EXPECT_EQ(c->rgba(), *rgba);
        }
    }
}

TEST(CanvasColorsTest, DerivedColours) {
    EXPECT_TRUE(isDarkColor(QColor(0x20, 0x20, 0x20)));
    EXPECT_FALSE(isDarkColor(Qt::white));
    EXPECT_EQ(textColorFor(Qt::black).rgba(), 0xFFF5F5F5u);
    EXPECT_EQ(textColorFor(Qt::white).rgba(), 0xFF1A1A1Au);

    EXPECT_NEAR(paperCardBackground(Qt::white).lightnessF(), 0.95, 0.005);
    EXPECT_NEAR(paperCardBackground(QColor::fromHslF(0.5f, 0.3f, 0.2f)).lightnessF(), 0.28, 0.005);

    const QColor paleBlue = QColor::fromHslF(210 / 360.0f, 0.4f, 0.9f);
    const QColor onBlue = canvasAccentFor(paleBlue);
    EXPECT_NEAR(onBlue.hslHueF() * 360, 217, 0.6);
    EXPECT_NEAR(onBlue.hslSaturationF(), 0.35, 0.005);
    const QColor onWhite = canvasAccentFor(Qt::white);
    EXPECT_NEAR(onWhite.hslHueF() * 360, 217, 0.6);
    EXPECT_NEAR(onWhite.hslSaturationF(), 0.85, 0.005);
    EXPECT_NEAR(onWhite.lightnessF(), 0.55, 0.005);
    EXPECT_NEAR(canvasAccentFor(Qt::black).lightnessF(), 0.68, 0.005);

    EXPECT_EQ(subtleInk(Qt::black).alpha(), 31);
    EXPECT_EQ(subtleInk(Qt::white).alpha(), 20);
}
