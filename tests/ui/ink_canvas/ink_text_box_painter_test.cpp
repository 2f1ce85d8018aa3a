#include "core/ink_canvas/ink_entity_painters.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

// Leftmost and rightmost inked columns.
std::pair<int, int> inkedColumns(const QImage& img) {
    int lo = img.width(), hi = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

QImage paint(const TextBoxEntity& box) {
    QImage img(300, 200, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintInkEntity(p, box);
    return img;
}

const TextBoxEntity kBox{.id = 1, .color = 0xFF000000u, .fontSize = 18, .bbox = {20, 20, 280, 120},
                         .text = QStringLiteral("Hi")};

TEST(InkTextBoxPainterTest, AlignmentCodes) {
    const auto left = inkedColumns(paint(kBox));
    const auto unknown = inkedColumns(paint(kBox.copyWith({.textAlign = 7})));
    const auto centre = inkedColumns(paint(kBox.copyWith({.textAlign = 1})));
    const auto right = inkedColumns(paint(kBox.copyWith({.textAlign = 2})));
    ASSERT_GE(left.second, 0);
    EXPECT_EQ(unknown, left);
    EXPECT_LT(left.first, 30);
    EXPECT_GT(centre.first, 120);
    EXPECT_LT(centre.second, 180);
    EXPECT_GT(right.second, 270);
}

TEST(InkTextBoxPainterTest, ClippedToItsBoxAndEmptyBoxesPaintNothing) {
    const QString longText(400, QLatin1Char('W'));
    const QImage img = paint(kBox.copyWith({.bbox = InkRect{20, 20, 120, 60}, .text = longText}));
    for (int y = 0; y < img.height(); ++y) {
        EXPECT_EQ(qAlpha(img.pixel(150, y)), 0);
        if (y > 62) {
            EXPECT_EQ(qAlpha(img.pixel(60, y)), 0) << y;
        }
    }
    EXPECT_EQ(inkedColumns(paint(kBox.copyWith({.text = QString()}))).second, -1);
    EXPECT_EQ(inkedColumns(paint(kBox.copyWith({.bbox = InkRect{20, 20, 20, 120}}))).second, -1);
}

TEST(InkTextBoxPainterTest, RotatedBoxIsClippedInItsRotatedFrame) {
    // A box 100 x 40 centred on (150, 70), turned a quarter: it covers x 130..170, y 20..120.
    const QString longText(400, QLatin1Char('W'));
    const QImage img = paint(kBox.copyWith({.rotation = 1.5707963267948966, .bbox = InkRect{100, 50, 200, 90},
                                            .text = longText}));
    const auto [lo, hi] = inkedColumns(img);
    EXPECT_GE(lo, 129);
    EXPECT_LE(hi, 171);
    bool below = false;
    for (int y = 92; y < 120; ++y)
        for (int x = 130; x < 170; ++x) below = below || qAlpha(img.pixel(x, y)) > 0;
    EXPECT_TRUE(below);  // ink outside the unrotated box: the text turned with it
}

}  // namespace
}  // namespace skerrow
