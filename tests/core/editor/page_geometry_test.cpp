// The page's geometry, zoom, pinch and font-size steps, and the status line's numbers.

#include "core/editor/page_geometry.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::page;

TEST(PageGeometry, PaperSizesFollowThePresetOrientationAndCustomSize) {
    struct Case {
        const char* preset;
        const char* orientation;
        double widthMm, heightMm;  // the settings' own size (Custom and unknown presets)
        double expectW, expectH;   // millimetres
    };
    const Case cases[] = {
        {"A4", "portrait", 100, 100, 210, 297},
        {"Letter", "landscape", 100, 100, 279.4, 215.9},
        {"Legal", "portrait", 100, 100, 215.9, 355.6},
        {"A5", "landscape", 100, 100, 210, 148},
        {"Custom", "portrait", 120, 180, 120, 180},
        {"B5", "portrait", 176, 250, 176, 250},  // not a built-in preset
        {"a4", "portrait", 99, 98, 99, 98},      // ids match exactly
    };
    for (const Case& c : cases) {
        PageSettings s;
        s.sizeMode = "fixed";
        s.paperPreset = c.preset;
        s.orientation = c.orientation;
        s.widthMm = c.widthMm;
        s.heightMm = c.heightMm;
        const QSizeF px = calculatePageSize(s);
        EXPECT_NEAR(px.width(), c.expectW * 96 / 25.4, 1e-9) << c.preset;
        EXPECT_NEAR(px.height(), c.expectH * 96 / 25.4, 1e-9) << c.preset;
    }
    PageSettings letter;
    letter.sizeMode = "fixed";
    letter.paperPreset = "Letter";
    letter.orientation = "landscape";
    EXPECT_NEAR(pageSizePx(letter)->width(), 1056.0, 0.01);
    EXPECT_NEAR(pageSizePx(letter)->height(), 816.0, 0.01);
    EXPECT_FALSE(PaperPreset::byId("Tabloid"));
    EXPECT_EQ(PaperPreset::byId("A5")->displayName(), "A5");
}

TEST(PageGeometry, ContinuousPagesHaveNoSizeAndMarginsByWindowWidth) {
    PageSettings s;  // "adaptive"
    EXPECT_FALSE(isFixedPageMode(s));
    EXPECT_FALSE(pageSizePx(s));
    s.sizeMode = "anything else";
    EXPECT_FALSE(isFixedPageMode(s));
    EXPECT_EQ(marginTopPx(s), 20);
    EXPECT_EQ(marginLeftPx(s, 599), 14);
    EXPECT_EQ(marginLeftPx(s, 600), 28);
    EXPECT_EQ(marginLeftPx(s, 959), 28);
    EXPECT_EQ(marginLeftPx(s, 960), 60);
    s.sizeMode = "fixed";
    s.marginTopMm = 25.4;
    s.marginLeftMm = 12.7;
    EXPECT_NEAR(marginTopPx(s), 96, 1e-9);
    EXPECT_NEAR(marginLeftPx(s, 300), 48, 1e-9);  // the window does not matter on paper
}

TEST(PageGeometry, ZoomClampsPinchSnapsAndFontSizesStep) {
    EXPECT_EQ(clampZoom(5), 4.0);
    EXPECT_EQ(clampZoom(0.1), 0.25);
    EXPECT_EQ(clampZoom(std::nan("")), 1.0);
    struct Pinch {
        double start, scale;
        std::optional<double> zoom;
    };
    const Pinch pinches[] = {
        {1.0, 1.234, 1.25}, {1.0, 1.003, std::nullopt}, {1.0, 0.996, std::nullopt}, {1.0, 0.994, 1.0},
        {2.0, 3.0, 4.0},    {1.0, 0.1, 0.25},           {1.5, 1.1, 1.65},
    };
    for (const Pinch& p : pinches) {
        const auto z = pinchZoom(p.start, p.scale);
        ASSERT_EQ(z.has_value(), p.zoom.has_value()) << p.scale;
        if (z) {
            EXPECT_NEAR(*z, *p.zoom, 1e-9) << p.scale;
        }
    }
    EXPECT_EQ(wheelZoomDelta(0), -kZoomStep);  // a zero delta counts as downwards
    EXPECT_EQ(wheelZoomDelta(120), -kZoomStep);
    EXPECT_EQ(wheelZoomDelta(-1), kZoomStep);
    EXPECT_EQ(zoomPercent(0.999), 100);
    EXPECT_EQ(zoomPercent(0.25), 25);
    EXPECT_EQ(zoomPercent(0.125), 13);  // half away from zero
    EXPECT_EQ(zoomPercent(4.0), 400);
    EXPECT_EQ(decreasedFontSize(11), 10);
    EXPECT_EQ(decreasedFontSize(16), 14);
    EXPECT_EQ(increasedFontSize(63), 64);
    EXPECT_EQ(increasedFontSize(16.5), 19);
}

TEST(PageGeometry, StatusNumbersAndLine) {
    const std::pair<qint64, const char*> numbers[] = {
        {-5, "0"},        {0, "0"},          {999, "999"},        {1000, "1.0k"},      {1234, "1.2k"},
        {9999, "10.0k"},  {12345, "12k"},    {999999, "1000k"},   {1000000, "1.0M"},   {2500000, "2.5M"},
    };
    for (const auto& [n, text] : numbers) EXPECT_EQ(compactNumber(n), text) << n;
    EXPECT_EQ(scrolledPercent(std::nullopt, 100.0), 0);  // not laid out
    EXPECT_EQ(scrolledPercent(0.0, 0.0), 100);           // nothing to scroll
    EXPECT_EQ(scrolledPercent(50.0, 200.0), 25);
    EXPECT_EQ(scrolledPercent(300.0, 200.0), 100);
    EXPECT_EQ(scrolledPercent(-10.0, 200.0), 0);
    EXPECT_EQ(statusLine(1234, 25, 359, false), "25%");
    EXPECT_EQ(statusLine(1234, 25, 360, false), "1.2k  ·  25%");
    EXPECT_EQ(statusLine(12, 100, 800, true), "12 字  ·  100%");
    EXPECT_EQ(statusToolTip(1234, 25, false), "1234 words · 25% scrolled");
    EXPECT_EQ(statusToolTip(1234, 25, true), "1234 字 · 已浏览 25%");
    EXPECT_EQ(statusFontSize(300, true), 7);
    EXPECT_EQ(statusFontSize(300, false), 9);
    EXPECT_EQ(statusFontSize(500, true), 8);
    EXPECT_EQ(statusFontSize(800, false), 10);
}
