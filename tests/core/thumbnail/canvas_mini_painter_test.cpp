#include "core/thumbnail/canvas_mini_painter.h"

#include "qstring_printer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::thumbnail::CanvasMiniPainter;

namespace {

CanvasNode node(QString id, double x, double y, double w, double h) {
    CanvasNode n;
    n.id = std::move(id);
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

QImage paint(const CanvasMiniPainter& painter, QSize size = {300, 110}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

int nonWhite(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

TEST(CanvasMiniPainterTest, TheBoardIsFittedCentredWithAFivePercentMargin) {
    const std::optional<QTransform> t = CanvasMiniPainter::fit({node("a", 0, 0, 200, 100)}, QSizeF(300, 110));
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->m11(), 1.0);
    EXPECT_DOUBLE_EQ(t->map(QPointF(0, 0)).x(), 50.0);
    EXPECT_DOUBLE_EQ(t->map(QPointF(200, 100)).x(), 250.0);
    EXPECT_DOUBLE_EQ(t->map(QPointF(0, 0)).y(), 5.0);
}

TEST(CanvasMiniPainterTest, ABoardFarFromTheOriginStillFillsTheBox) {
    const QList<CanvasNode> nodes = {node("a", 900000, -400000, 400, 200), node("b", 903600, -398000, 400, 200)};
    const std::optional<QTransform> t = CanvasMiniPainter::fit(nodes, QSizeF(300, 110));
    ASSERT_TRUE(t);
    const QRectF shown = t->mapRect(QRectF(900000, -400000, 4000, 2200));
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), 300.0001);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), 110.0001);
    // It fills one of the two directions (less the margin).
    EXPECT_TRUE(shown.width() > 250 || shown.height() > 95);

    CanvasNode far = node("c", 900000, -400000, 400, 200);
    far.color = QStringLiteral("#D32F2F");
    const QImage image = paint(CanvasMiniPainter({far}, {}, std::nullopt, Qt::white, Qt::black, std::nullopt));
    EXPECT_EQ(image.pixelColor(150, 55), QColor(0xD3, 0x2F, 0x2F));
}

TEST(CanvasMiniPainterTest, NodesWithoutAreaPaintNothing) {
    EXPECT_FALSE(CanvasMiniPainter::fit({node("a", 5, 0, 0, 50), node("b", 5, 40, 0, 80)}, QSizeF(300, 110)));
    EXPECT_FALSE(CanvasMiniPainter::fit({}, QSizeF(300, 110)));
    const QImage image = paint(CanvasMiniPainter({node("a", 0, 0, 0, 50)}, {}, std::nullopt, Qt::white, Qt::black,
                                                 std::nullopt));
    EXPECT_EQ(nonWhite(image), 0);
}

TEST(CanvasMiniPainterTest, AnEdgeWithAMissingEndIsLeftOutAndTheOthersDrawn) {
    CanvasNode a = node("a", 0, 0, 100, 100), b = node("b", 400, 0, 100, 100);
    a.color = b.color = QStringLiteral("#FFFFFF");
    CanvasEdge good;
    good.fromNode = "a";
    good.toNode = "b";
    good.color = QStringLiteral("#0000FF");
    good.style = QStringLiteral("straight");
    CanvasEdge dangling = good;
    dangling.toNode = "gone";
    dangling.color = QStringLiteral("#FF0000");
    const QImage image = paint(CanvasMiniPainter({a, b}, {dangling, good}, std::nullopt, Qt::white, Qt::black,
                                                 std::nullopt));
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80) ++blue;
            if (c.red() > 200 && c.blue() < 80 && c.green() < 80) ++red;
        }
    EXPECT_GT(blue, 20);
    EXPECT_EQ(red, 0);
}

TEST(CanvasMiniPainterTest, ColourTexts) {
    const QColor fallback(1, 2, 3);
    struct Case {
        QString text;
        QRgb want;
    };
    const std::vector<Case> cases = {
        {"#1E88E5", 0xFF1E88E5},
        {" 80FF0000 ", 0x80FF0000},
        {"abc", 0x00000ABC},  // three digits: alpha 0, not the fallback
        {"zzz", fallback.rgba()},
        {"", fallback.rgba()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CanvasMiniPainter::parseHexOrDefault(c.text, fallback).rgba(), c.want);
    }
}

TEST(CanvasMiniPainterTest, CardBackgroundLabelColourAndLabels) {
    EXPECT_NEAR(CanvasMiniPainter::paperCardBg(Qt::white).lightnessF(), 0.95, 0.005);
    EXPECT_NEAR(CanvasMiniPainter::paperCardBg(Qt::black).lightnessF(), 0.08, 0.005);
    EXPECT_EQ(CanvasMiniPainter::textColorForFill(Qt::white), QColor(0x1A, 0x1A, 0x1A));
    EXPECT_EQ(CanvasMiniPainter::textColorForFill(QColor(0x20, 0x20, 0x40)), QColor(0xF5, 0xF5, 0xF5));

    CanvasNode ref = node("r", 0, 0, 10, 10);
    ref.type = QStringLiteral("note_ref");
    ref.text = QStringLiteral("  fallback text ");
    EXPECT_EQ(CanvasMiniPainter::labelOf(ref), QStringLiteral("fallback text"));
    ref.targetTitle = QStringLiteral("Target");
    EXPECT_EQ(CanvasMiniPainter::labelOf(ref), QStringLiteral("Target"));
    CanvasNode image = node("i", 0, 0, 10, 10);
    image.type = QStringLiteral("image");
    image.text = QStringLiteral("ignored");
    EXPECT_EQ(CanvasMiniPainter::labelOf(image), QString());
    image.emojiBadge = QStringLiteral("⭐");
    EXPECT_EQ(CanvasMiniPainter::labelOf(image), QStringLiteral("⭐"));
    CanvasNode embed = node("w", 0, 0, 10, 10);
    embed.type = QStringLiteral("web_embed");
    embed.url = QStringLiteral("https://example.org");
    EXPECT_EQ(CanvasMiniPainter::labelOf(embed), QStringLiteral("https://example.org"));
}

TEST(CanvasMiniPainterTest, AGroupWithoutColourIsTintedTowardsBlueGrey) {
    CanvasNode group = node("g", 0, 0, 200, 100);
    group.type = QStringLiteral("group");
    const QImage image = paint(CanvasMiniPainter({group}, {}, std::nullopt, Qt::white, Qt::black, std::nullopt));
    const QColor mid = image.pixelColor(200, 80);  // inside, away from the label
    const QColor want = QColor::fromRgbF(1 + (0x90 / 255.0f - 1) * 0.12f, 1 + (0xA4 / 255.0f - 1) * 0.12f,
                                         1 + (0xAE / 255.0f - 1) * 0.12f);
    EXPECT_NEAR(mid.red(), want.red(), 2);
    EXPECT_NEAR(mid.green(), want.green(), 2);
    EXPECT_NEAR(mid.blue(), want.blue(), 2);
}

}  // namespace
