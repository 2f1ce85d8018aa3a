#include "utils/hct.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct CamCase {
    QRgb rgb;
    double hue, chroma, j;
};

}  // namespace

// Published CAM16 values of the sRGB primaries and white under the standard viewing conditions.
TEST(Hct, Cam16OfPrimariesMatchesPublishedValues) {
    const CamCase cases[] = {
        {0xFFFF0000, 27.408, 113.357, 46.445},
        {0xFF00FF00, 142.139, 108.410, 79.331},
        {0xFF0000FF, 282.788, 87.230, 25.465},
        {0xFFFFFFFF, 209.492, 2.869, 100.0},
    };
    for (const CamCase& c : cases) {
        SCOPED_TRACE(QColor::fromRgb(c.rgb).name().toStdString());
        const hct::Cam16 cam = hct::cam16Of(QColor::fromRgb(c.rgb));
        EXPECT_NEAR(cam.hue, c.hue, 0.01);
        EXPECT_NEAR(cam.chroma, c.chroma, 0.01);
        EXPECT_NEAR(cam.j, c.j, 0.01);
    }
    const hct::Cam16 black = hct::cam16Of(Qt::black);
    EXPECT_NEAR(black.chroma, 0, 1e-9);
    EXPECT_NEAR(black.j, 0, 1e-9);
}

TEST(Hct, ToneIsLStar) {
    EXPECT_NEAR(hct::toneOf(Qt::white), 100, 1e-6);
    EXPECT_NEAR(hct::toneOf(Qt::black), 0, 1e-6);
    EXPECT_NEAR(hct::toneOf(QColor(0x77, 0x77, 0x77)), 50.03, 0.05);  // sRGB #777777 is about L* 50
    EXPECT_NEAR(hct::toneOf(QColor(0xFF, 0, 0)), 53.24, 0.01);
}

// Colours inside sRGB come back as they were; the solver keeps hue and tone.
TEST(Hct, SolvingAColoursOwnHctGivesTheColourBack) {
    for (QRgb rgb : {0xFFEFF3E8u, 0xFF5B7553u, 0xFF2A3420u, 0xFF1E88E5u, 0xFFFF9800u, 0xFF880E4Fu}) {
        const QColor c = QColor::fromRgb(rgb);
        const hct::Hct h = hct::hctOf(c);
        const QColor back = hct::solve(h.hue, h.chroma, h.tone);
        SCOPED_TRACE(c.name().toStdString());
        EXPECT_LE(std::abs(back.red() - c.red()), 1);
        EXPECT_LE(std::abs(back.green() - c.green()), 1);
        EXPECT_LE(std::abs(back.blue() - c.blue()), 1);
    }
}

// A chroma sRGB cannot hold at that tone is lowered; tone and hue stay.
TEST(Hct, OutOfGamutChromaIsLoweredKeepingHueAndTone) {
    const QColor c = hct::solve(282.788, 200, 80);  // very saturated light blue: out of sRGB
    const hct::Hct h = hct::hctOf(c);
    EXPECT_NEAR(h.tone, 80, 0.6);
    EXPECT_NEAR(h.hue, 282.788, 2.5);
    EXPECT_LT(h.chroma, 200);
    EXPECT_GT(h.chroma, 20);
}

TEST(Hct, ZeroChromaGivesGreyOfTheTone) {
    for (double tone : {15.0, 52.0, 72.0, 93.0}) {
        const QColor c = hct::solve(123, 0, tone);
        EXPECT_EQ(c.red(), c.green());
        EXPECT_EQ(c.green(), c.blue());
        EXPECT_NEAR(hct::toneOf(c), tone, 0.5);
    }
}
