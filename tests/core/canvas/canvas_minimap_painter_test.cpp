#include "core/canvas/canvas_minimap_painter.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

CanvasNode node(const QString& id, double x, double y, double w, double h, std::optional<QString> color = {}) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.color = std::move(color);
    return n;
}

QImage paint(const CanvasData& board, const CanvasView& view, QSizeF viewSize, QColor ink = Qt::black, bool dark = false) {
    QImage image(160, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintMinimapContent(painter, board, {160, 100}, view, viewSize, ink, dark);
    painter.end();
    return image;
}

}  // namespace

TEST(CanvasMinimapPainter, OneNodeIsCentredAtTheBoxScale) {
    const auto g = minimapGeometry({node("a", 0, 0, 200, 120)});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->box, QRectF(-80, -80, 360, 280));
    EXPECT_DOUBLE_EQ(g->scale, 100.0 / 280);
    const QPointF centre = g->toMap(QPointF(100, 60));
    EXPECT_NEAR(centre.x(), 80, 1e-9);
    EXPECT_NEAR(centre.y(), 50, 1e-9);
    // The centre of the map stands for the node's centre.
    const QPointF back = g->toCanvas(QPointF(80, 50));
    EXPECT_NEAR(back.x(), 100, 1e-9);
    EXPECT_NEAR(back.y(), 60, 1e-9);
    EXPECT_FALSE(minimapGeometry({}));
    EXPECT_FALSE(minimapGeometry({node("x", 0, 0, INFINITY, 10)}));
}

TEST(CanvasMinimapPainter, ColourTexts) {
    struct Case {
        std::optional<QString> text;
        std::optional<QRgb> rgba;
    };
    const Case cases[] = {
        {QStringLiteral("#FFCDD2"), qRgba(0xFF, 0xCD, 0xD2, 0xFF)}, {QStringLiteral("80112233"), qRgba(0x11, 0x22, 0x33, 0x80)},
        {QStringLiteral("#abc"), std::nullopt},   {QStringLiteral("red"), std::nullopt},
        {QStringLiteral("#GGGGGG"), std::nullopt}, {std::nullopt, std::nullopt},
        {QStringLiteral("##FFCDD2"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto colour = minimapParseHex(c.text);
        ASSERT_EQ(colour.has_value(), c.rgba.has_value()) << c.text.value_or("none").toStdString();
        if (colour) {
            EXPECT_EQ(colour->rgba(), *c.rgba);
        }
    }
}

TEST(CanvasMinimapPainter, NodesEdgesAndTheViewAreDrawnWhereTheyBelong) {
    CanvasData board;
    // A tiny node far from a large one still shows as a 3 x 3 box.
    board.nodes = {node("big", 0, 0, 2000, 1000, QStringLiteral("#FF0000")), node("tiny", 3000, 1500, 1, 1, QStringLiteral("#0000FF"))};
    board.edges = {CanvasEdge{}};
    board.edges[0].id = "e";
    board.edges[0].fromNode = "big";
    board.edges[0].toNode = "gone";  // its target is missing: no line
    const auto g = minimapGeometry(board.nodes);
    ASSERT_TRUE(g);
    // A view far away leaves the nodes' colours untouched.
    const QImage image = paint(board, CanvasView{QPointF(-1e6, -1e6), 1}, {10, 10});
    const QPoint big = g->toMap(QPointF(1000, 500)).toPoint();
    EXPECT_EQ(image.pixelColor(big).red(), 255);
    const QPointF tiny = g->toMap(QPointF(3000, 1500));
    EXPECT_EQ(image.pixelColor(int(tiny.x() + 1.5), int(tiny.y() + 1.5)).blue(), 255);
    // Between the big node and the far corner lies no line.
    const QPoint between = g->toMap(QPointF(2500, 1250)).toPoint();
    EXPECT_EQ(qAlpha(image.pixel(between)), 0);
}

TEST(CanvasMinimapPainter, ViewRectangleEnclosesEveryNodeInView) {
    CanvasData board;
    board.nodes = {node("a", 0, 0, 100, 100), node("b", 400, 200, 100, 100)};
    const auto g = minimapGeometry(board.nodes);
    ASSERT_TRUE(g);
    // The view shows (-100,-100)..(700,500): every node is inside it.
    const QImage image = paint(board, CanvasView{QPointF(100, 100), 1}, {800, 600});
    const QPointF topLeft = g->toMap(QPointF(-100, -100));
    const QPointF bottomRight = g->toMap(QPointF(700, 500));
    for (const CanvasNode& n : board.nodes) {
        EXPECT_LT(topLeft.x(), g->toMap(QPointF(n.x, n.y)).x());
        EXPECT_GT(bottomRight.y(), g->toMap(QPointF(n.x + n.width, n.y + n.height)).y());
    }
    // The outline is blue where the rectangle's left edge crosses the map.
    const QColor edge = image.pixelColor(int(std::round(std::max(0.0, topLeft.x()))), 50);
    EXPECT_GT(edge.blue(), edge.red());
}
