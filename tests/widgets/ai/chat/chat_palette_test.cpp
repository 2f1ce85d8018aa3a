// The chat's tints as blends from paper to font colour, and where the dark look begins.

#include "widgets/ai/kit/chat_palette.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(ChatPalette, BlendsRunLinearlyFromPaperToFont) {
    struct Case {
        QColor font, paper;
        double t;
        QColor expected;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 0, Qt::white},
        {Qt::black, Qt::white, 1, Qt::black},
        {Qt::black, Qt::white, 0.5, QColor(128, 128, 128)},
        {QColor(0xE0, 0xE0, 0xE0), QColor(0x20, 0x20, 0x20), 0.25, QColor(0x50, 0x50, 0x50)},
        {QColor(200, 100, 0), QColor(0, 100, 200), 0.1, QColor(20, 100, 180)},
        {Qt::black, Qt::white, 1.7, Qt::black},  // out of range is held to the ends
    };
    for (const Case& c : cases) EXPECT_EQ(ChatPalette(c.font, c.paper).blend(c.t), c.expected) << c.t;
}

TEST(ChatPalette, DarkBelowRelativeLuminanceOneHalf) {
    struct Case {
        QColor paper;
        bool dark;
    };
    // 0xBC is just above 0.5 in relative luminance, 0xBB just below; plain 50 % grey is dark.
    const Case cases[] = {{Qt::white, false}, {QColor(0xBC, 0xBC, 0xBC), false}, {QColor(0xBB, 0xBB, 0xBB), true},
                          {QColor(0x80, 0x80, 0x80), true}, {QColor(0x1E, 0x1E, 0x1E), true}, {QColor(0xFF, 0xF8, 0xE1), false}};
    for (const Case& c : cases) {
        const ChatPalette p(Qt::black, c.paper);
        EXPECT_EQ(p.isDark(), c.dark) << c.paper.name().toStdString();
        EXPECT_EQ(p.amber(), c.dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xFF, 0xA7, 0x26));
        EXPECT_EQ(p.answerAccent(), c.dark ? QColor(0x7C, 0x4D, 0xFF) : QColor(0x5C, 0x6B, 0xC0));
    }
}

TEST(ChatPalette, InvalidColoursFallBackToBlackOnWhite) {
    const ChatPalette p{QColor(), QColor()};
    EXPECT_EQ(p.font(), QColor(Qt::black));
    EXPECT_EQ(p.paper(), QColor(Qt::white));
    EXPECT_EQ(ChatPalette::css(ChatPalette::withAlpha(Qt::red, 0.5)), QStringLiteral("rgba(255,0,0,128)"));
}
