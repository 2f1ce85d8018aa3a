#include "core/ink_canvas/ink_canvas_chrome.h"

#include "config/s.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

TEST(InkCanvasChrome, StatusLineParts) {
    const ScopedLocalization english(QStringLiteral("en"));
    struct Case {
        InkStatusLineInput in;
        const char* want;
    };
    const Case cases[] = {
        {{.tool = InkTool::pen, .layerCount = 1, .activeLayerPosition = 1, .canvasSize = {2000, 1500}, .zoom = 1, .strokeCount = 0},
         "Pen · 2000×1500 · No strokes"},
        // Four layers, the second active; sizes truncated; 1.004 rounds to 100 and is left out.
        {{.tool = InkTool::eraserPixel, .layerCount = 4, .activeLayerPosition = 2, .canvasSize = {800.9, 600.2}, .zoom = 1.004, .strokeCount = 1},
         "Eraser · L 2/4 · 800×600 · 1 stroke"},
        {{.tool = InkTool::sticker, .layerCount = 2, .activeLayerPosition = 0, .canvasSize = {100, 100}, .zoom = 0.5, .strokeCount = 12},
         "Decoration · L 1/2 · 100×100 · 50% · 12 strokes"},
    };
    for (const Case& c : cases) EXPECT_EQ(inkStatusLine(c.in), QString::fromUtf8(c.want));
}

TEST(InkCanvasChrome, StatusLineInChinese) {
    const ScopedLocalization chinese(QStringLiteral("zh"));
    EXPECT_EQ(inkStatusLine({.tool = InkTool::marker, .canvasSize = {10, 20}, .zoom = 2, .strokeCount = 3}),
              QString::fromUtf8("马克笔 · 10×20 · 200% · 3 笔"));
    EXPECT_EQ(inkStatusLineTooltip(true), QString::fromUtf8("双击或按 Esc 退出全屏"));
}

TEST(InkCanvasChrome, ChromeColourIsFivePercentInkOverPaper) {
    const QColor c = inkChromeColor(Qt::white, Qt::black);
    EXPECT_NEAR(c.redF(), 0.95, 0.005);
    EXPECT_NEAR(c.blueF(), 0.95, 0.005);
    const QColor dark = inkChromeColor(QColor(0x20, 0x20, 0x20), Qt::white);
    EXPECT_GT(dark.red(), 0x20);
    EXPECT_LT(dark.red(), 0x2E);
}

}  // namespace
}  // namespace skerrow
