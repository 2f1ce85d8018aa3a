// Formula pictures for the exporters over the real typesetter: keys, sizes, the cap, the
// error picture and the cache's bound.

#include "export/typography/math_image_renderer.h"

#include <QImage>
#include <gtest/gtest.h>

#include "core/math/math_render_service.h"
#include "utils/wait_for.h"

namespace skerrow::typography {
namespace {

QImage decoded(const MathImageResult& r) { return QImage::fromData(r.pngBytes, "PNG"); }

std::optional<MathImageResult> render(MathImageRenderer& m, const QString& latex, QColor background = Qt::white,
                                      double size = 16, MathStyle style = MathStyle::display) {
    return waitForTask(m.renderLatex(latex, background, QColor(0x33, 0x33, 0x33), size, style));
}

TEST(MathImageRendererTest, APictureIsTheTypesetSizeWithItsPaddingAtRatioTwo) {
    MathImageRenderer m;
    const auto r = render(m, QStringLiteral("\\frac{a}{b}"), Qt::white, 20);
    ASSERT_TRUE(r);
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(QStringLiteral("\\frac{a}{b}"), true));
    EXPECT_NEAR(r->width, t->widthEm() * 20 + 8, 1e-6);
    EXPECT_NEAR(r->height, t->heightEm() * 20 + 8, 1e-6);
    const QImage image = decoded(*r);
    EXPECT_EQ(image.width(), int(std::ceil(r->width * 2)));
    EXPECT_EQ(image.height(), int(std::ceil(r->height * 2)));
    // The padding is the page colour; the formula is drawn in the ink inside it.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
    int ink = 0;
    for (int y = 8; y < image.height() - 8; ++y)
        for (int x = 8; x < image.width() - 8; ++x) ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 30);
}

TEST(MathImageRendererTest, KeysTellTextColoursSizesAndStylesApart) {
    MathImageRenderer m;
    const auto first = render(m, QStringLiteral("x^2"));
    const auto again = render(m, QStringLiteral("x^2"));
    const auto third = render(m, QStringLiteral("x^2"));
    ASSERT_TRUE(first && again && third);
    EXPECT_EQ(first->pngBytes, again->pngBytes);
    // A hit hands out a copy and keeps the picture for the next one.
    EXPECT_EQ(first->pngBytes, third->pngBytes);
    EXPECT_EQ(m.cachedCount(), 1);
    const auto onGrey = render(m, QStringLiteral("x^2"), QColor(0xEE, 0xEE, 0xEE));
    ASSERT_TRUE(onGrey);
    EXPECT_NE(onGrey->pngBytes, first->pngBytes);
    EXPECT_EQ(m.cachedCount(), 2);
    // Spaces around the formula make another key, but the same picture.
    const auto spaced = render(m, QStringLiteral("  x^2 "));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(m.cachedCount(), 3);
    EXPECT_EQ(decoded(*spaced), decoded(*first));
    // The text style is the smaller layout, under a key of its own.
    const auto display = render(m, QStringLiteral("\\sum_{i=1}^n i"));
    const auto inlineStyle = render(m, QStringLiteral("\\sum_{i=1}^n i"), Qt::white, 16, MathStyle::text);
    ASSERT_TRUE(display && inlineStyle);
    EXPECT_LT(inlineStyle->height, display->height);
    EXPECT_EQ(m.cachedCount(), 5);
}

TEST(MathImageRendererTest, AFormulaThatDoesNotParseGivesAPictureOfItsError) {
    MathImageRenderer m;
    const auto r = render(m, QStringLiteral("\\frac{"));
    ASSERT_TRUE(r);
    const QImage image = decoded(*r);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 140 && c.blue() < 140;
        }
    EXPECT_GT(red, 20);
    // "LaTeX Error: Missing close brace" is wider than any picture of "\frac{" would be.
    EXPECT_GT(r->width, 16 * 0.8 * 10);
    EXPECT_EQ(m.cachedCount(), 1);
}

TEST(MathImageRendererTest, PicturesAreCappedAt2000By500) {
    MathImageRenderer m;
    QString wide;
    for (int i = 0; i < 60; ++i) wide += QStringLiteral("x_{%1} + ").arg(i);
    QString rows;
    for (int i = 0; i < 20; ++i) rows += QStringLiteral("%1\\\\").arg(i);
    const auto r = render(m, wide + QStringLiteral("\\begin{matrix}") + rows + QStringLiteral("\\end{matrix}"), Qt::white, 48);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->width, 2000);
    EXPECT_DOUBLE_EQ(r->height, 500);
    EXPECT_EQ(decoded(*r).size(), QSize(4000, 1000));
}

TEST(MathImageRendererTest, TheCacheStaysWithinItsBytes) {
    const QByteArray one = render(*std::make_unique<MathImageRenderer>(), QStringLiteral("a"))->pngBytes;
    MathImageRenderer m({}, one.size() * 3 + 300);
    for (const QString& f : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                             QStringLiteral("e"), QStringLiteral("f")}) {
        ASSERT_TRUE(render(m, f));
        EXPECT_LE(m.cachedBytes(), one.size() * 3 + 300);
    }
    EXPECT_GE(m.cachedCount(), 1);
    EXPECT_LT(m.cachedCount(), 6);
}

}  // namespace
}  // namespace skerrow::typography
