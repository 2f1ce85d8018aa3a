#include "widgets/toolbox/tabs/page_tab_painters.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <cmath>

using namespace skerrow;

namespace {

QImage paint(QSize size, const std::function<void(QPainter&)>& fn) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    fn(p);
    p.end();
    return img;
}

bool blank(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0) return false;
    return true;
}

PaperThumbnail thumb(const char* key, QColor line = Qt::black, bool lined = true, bool text = false) {
    return PaperThumbnail{QString::fromLatin1(key), line, QColor(Qt::darkBlue), lined, QStringLiteral("solid"), text};
}

}  // namespace

TEST(PageTabPainters, PatternStrokesAreAt045WhateverTheColoursAlpha) {
    // 63 high: the first grid row lies at y = 10.5 and covers pixel row 10 whole.
    for (const QColor& c : {QColor(0, 0, 0), QColor(0, 0, 0, 128), QColor(200, 0, 0, 30)}) {
        const QImage img = paint({100, 63}, [&](QPainter& p) { paintPaperThumbnail(p, {100, 63}, thumb("grid", c)); });
        EXPECT_NEAR(qAlpha(img.pixel(10, 10)), 0.45 * 255, 2) << c.alpha();
        EXPECT_EQ(qAlpha(img.pixel(10, 5)), 0);  // between the rows
    }
}

TEST(PageTabPainters, BlankPaperAndUnlinedLinesDrawNoLines) {
    EXPECT_TRUE(blank(paint({60, 60}, [](QPainter& p) {
        paintPaperThumbnail(p, {60, 60}, thumb("blank", Qt::black, true, true));
    })));
    EXPECT_TRUE(blank(paint({60, 60}, [](QPainter& p) {
        paintPaperThumbnail(p, {60, 60}, thumb("unknown", Qt::black, true));
    })));
    const QImage unlined = paint({60, 60}, [](QPainter& p) {
        paintPaperThumbnail(p, {60, 60}, thumb("line", Qt::black, false, true));
    });
    EXPECT_EQ(qAlpha(unlined.pixel(30, 50)), 0);  // no line at 5h/6
    EXPECT_GT(qAlpha(unlined.pixel(24, 8)), 0);   // the title stroke at 0.13h
    EXPECT_TRUE(blank(paint({60, 60}, [](QPainter& p) {
        paintPaperThumbnail(p, {60, 60}, thumb("line", Qt::black, false));
    })));
}

TEST(PageTabPainters, TheLineStyleDoesNotChangeTheThumbnail) {
    PaperThumbnail wavy = thumb("line");
    wavy.lineStyle = QStringLiteral("wavy");
    const QImage a = paint({60, 60}, [&](QPainter& p) { paintPaperThumbnail(p, {60, 60}, thumb("line")); });
    const QImage b = paint({60, 60}, [&](QPainter& p) { paintPaperThumbnail(p, {60, 60}, wavy); });
    EXPECT_EQ(a, b);
    EXPECT_FALSE(blank(a));
    EXPECT_FALSE(wavy == thumb("line"));  // yet a new style repaints
}

TEST(PageTabPainters, PatternsDrawWhereTheirGeometrySays) {
    struct Probe {
        const char* key;
        QPoint on, off;
    };
    // 120 x 120: dots at (24k, 20j), Cornell margin at x = 33.6, to-do boxes at x 7.2..19.2.
    const Probe probes[] = {
        {"dotgrid", {24, 20}, {12, 20}}, {"cornell", {33, 50}, {33, 110}}, {"todo", {7, 20}, {3, 20}}};
    for (const Probe& pr : probes) {
        const QImage img = paint({120, 120}, [&](QPainter& p) { paintPaperThumbnail(p, {120, 120}, thumb(pr.key)); });
        EXPECT_GT(qAlpha(img.pixel(pr.on)), 0) << pr.key;
        EXPECT_EQ(qAlpha(img.pixel(pr.off)), 0) << pr.key;
    }
}

TEST(PageTabPainters, SparkleOfA16PxIcon) {
    const auto pts = sparklePoints({8, 8}, 0.34 * 16);
    for (size_t k = 0; k < pts.size(); ++k) {
        const double d = std::hypot(pts[k].x() - 8, pts[k].y() - 8);
        EXPECT_NEAR(d, k % 2 == 0 ? 5.44 : 1.96, 0.01) << k;
    }
    EXPECT_NEAR(pts[0].x(), 8, 1e-9);  // straight above
    EXPECT_LT(pts[0].y(), 8);
    EXPECT_GT(pts[2].x(), 8);  // then clockwise: right
}

TEST(PageTabPainters, IconsFillTheirMarks) {
    const QColor c(10, 20, 200);
    const QImage preset = paint({16, 16}, [&](QPainter& p) { paintPresetIcon(p, {16, 16}, c); });
    EXPECT_GT(qAlpha(preset.pixel(8, 8)), 200);  // the sparkle's core
    const QImage header = paint({32, 32}, [&](QPainter& p) { paintHeaderIcon(p, {32, 32}, c); });
    EXPECT_GT(qAlpha(header.pixel(16, 9)), 200);  // the header block 0.18h..0.40h
    EXPECT_EQ(qAlpha(header.pixel(16, 15)), 0);
    const QImage lined = paint({32, 32}, [&](QPainter& p) { paintLinedPaperIcon(p, {32, 32}, c); });
    EXPECT_GT(qAlpha(lined.pixel(16, 16)), 200);  // the middle pill at 0.5h
    EXPECT_EQ(qAlpha(lined.pixel(16, 12)), 0);
}

TEST(PageTabPainters, LinePreviewRunsThroughTheMiddle) {
    const QImage img = paint({50, 10}, [](QPainter& p) {
        paintLinePreview(p, {50, 10}, QStringLiteral("solid"), Qt::black);
    });
    EXPECT_GT(qAlpha(img.pixel(25, 5)), 0);
    EXPECT_EQ(qAlpha(img.pixel(25, 0)), 0);
    const QImage none = paint({50, 10}, [](QPainter& p) {
        paintLinePreview(p, {50, 10}, QStringLiteral("none"), Qt::black);
    });
    EXPECT_TRUE(blank(none));
}
