#include "core/canvas/canvas_edge_painter.h"

#include "core/layout/path_measure.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

CanvasNode node(const QString& id, double x, double y, double w = 100, double h = 100) {
    CanvasNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

CanvasEdge edge(const QString& id, const QString& from, const QString& to) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    return e;
}

struct Board {
    QList<CanvasNode> nodes;
    QList<CanvasEdge> edges;
    CanvasEdgePainter::Inputs inputs() const {
        CanvasEdgePainter::Inputs in;
        in.edges = std::make_shared<const QList<CanvasEdge>>(edges);
        in.nodeLookup = [this](const QString& id) -> const CanvasNode* {
            for (const auto& n : nodes)
                if (n.id == id) return &n;
            return nullptr;
        };
        return in;
    }
};

void paintOnce(CanvasEdgePainter& painter) {
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    painter.paint(p, QSizeF(400, 400));
}

}  // namespace

TEST(CanvasEdgePainterTest, PortsSpreadAlongASide) {
    Board b;
    b.nodes = {node("hub", 0, 0), node("low", 400, 200), node("mid", 400, 0), node("high", 400, -200)};
    b.edges = {edge("e1", "hub", "low"), edge("e2", "hub", "mid"), edge("e3", "hub", "high")};
    for (auto& e : b.edges) e.fromSide = "right";
    CanvasEdgePainter painter(b.inputs());
    paintOnce(painter);
    EXPECT_EQ(painter.portMap().value("hub_right"), QStringList({"e3", "e2", "e1"}));
    EXPECT_EQ(painter.endsOf(b.edges[2])->start, QPointF(100, 35));
    EXPECT_EQ(painter.endsOf(b.edges[1])->start, QPointF(100, 50));
    EXPECT_EQ(painter.endsOf(b.edges[0])->start, QPointF(100, 65));

    // A single edge attaches at the midpoint, or on a hexagon's side.
    Board h;
    h.nodes = {node("a", 0, 0), node("b", 400, 0)};
    h.nodes[0].shape = "hexagon";
    h.edges = {edge("e", "a", "b")};
    CanvasEdgePainter single(h.inputs());
    paintOnce(single);
    EXPECT_NEAR(single.endsOf(h.edges[0])->start.x(), 50 + 50 * std::cos(M_PI / 6), 1e-9);
}

TEST(CanvasEdgePainterTest, ChannelsAndStraightClips) {
    Board b;
    b.nodes = {node("a", 0, 0), node("b", 0, 150), node("c", 300, 40), node("d", 300, 190)};
    b.edges = {edge("e1", "a", "c"), edge("e2", "b", "d"), edge("w", "a", "d")};
    for (auto& e : b.edges) {
        e.style = "orthogonal";
        e.fromSide = "right";
        e.toSide = "left";
    }
    b.edges[2].waypoints = QList<QPointF>{{200, 100}};
    CanvasEdgePainter painter(b.inputs());
    paintOnce(painter);
    EXPECT_EQ(painter.channelOffsets().value("e1"), -12);
    EXPECT_EQ(painter.channelOffsets().value("e2"), 12);
    EXPECT_FALSE(painter.channelOffsets().contains("w"));

    Board s;
    s.nodes = {node("a", 0, 0), node("b", 300, 0)};
    s.edges = {edge("e", "a", "b")};
    s.edges[0].style = "straight";
    CanvasEdgePainter clip(s.inputs());
    paintOnce(clip);
    EXPECT_EQ(clip.endsOf(s.edges[0])->start, QPointF(100, 50));
    EXPECT_EQ(clip.endsOf(s.edges[0])->end, QPointF(300, 50));
}

TEST(CanvasEdgePainterTest, Looks) {
    Board b;
    b.nodes = {node("a", 0, 0), node("b", 300, 0), node("c", 0, 300)};
    b.edges = {edge("thin", "a", "b"), edge("wide", "a", "b"), edge("other", "b", "c"), edge("plain", "a", "c")};
    b.edges[0].strokeWidth = 1;
    b.edges[1].strokeWidth = 4;
    auto in = b.inputs();
    in.selectedEdgeIds = std::make_shared<const QSet<QString>>(QSet<QString>{"thin", "wide"});
    CanvasEdgePainter selected(in);
    EXPECT_EQ(selected.lookOf(b.edges[0]).width, 3);
    EXPECT_EQ(selected.lookOf(b.edges[0]).color.rgba(), 0xFF5B9BD5u);
    EXPECT_EQ(selected.lookOf(b.edges[1]).width, 5);

    auto hovered = b.inputs();
    hovered.hoveredNodeId = "c";
    CanvasEdgePainter hover(hovered);
    EXPECT_DOUBLE_EQ(hover.lookOf(b.edges[0]).opacity, 0.18);
    EXPECT_EQ(hover.lookOf(b.edges[3]).width, 2.5);

    auto exporting = hovered;
    exporting.isExporting = true;
    CanvasEdgePainter exp(exporting);
    EXPECT_EQ(exp.lookOf(b.edges[3]).width, 3);
    EXPECT_EQ(exp.lookOf(b.edges[3]).opacity, 1);

    b.edges[3].color = "#zz0000";
    auto bad = b.inputs();
    bad.edgeColor = QColor(1, 2, 3);
    EXPECT_EQ(CanvasEdgePainter(bad).lookOf(b.edges[3]).color.rgb(), QColor(1, 2, 3).rgb());
}

TEST(CanvasEdgePainterTest, ShortenPath) {
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    EXPECT_EQ(CanvasEdgePainter::shortenPath(line, 0, 0), line);
    const auto cut = measurePath(CanvasEdgePainter::shortenPath(line, 8, 8));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].points().first(), QPointF(8, 0));
    EXPECT_EQ(cut[0].points().last(), QPointF(92, 0));
    EXPECT_TRUE(CanvasEdgePainter::shortenPath(line, 60, 60).isEmpty());
}

TEST(CanvasEdgePainterTest, ShouldRepaint) {
    Board b;
    b.nodes = {node("a", 0, 0)};
    const auto in = b.inputs();
    CanvasEdgePainter one(in), same(in);
    EXPECT_FALSE(same.shouldRepaint(one));
    auto zoomed = in;
    zoomed.zoom = 2;
    EXPECT_TRUE(CanvasEdgePainter(zoomed).shouldRepaint(one));
    auto recoloured = in;
    recoloured.edgeColor = Qt::red;  // colours are not compared
    EXPECT_FALSE(CanvasEdgePainter(recoloured).shouldRepaint(one));
    auto copied = in;
    copied.edges = std::make_shared<const QList<CanvasEdge>>(*in.edges);  // a new list object
    EXPECT_TRUE(CanvasEdgePainter(copied).shouldRepaint(one));
}

TEST(CanvasGridPainterTest, DotLook) {
    EXPECT_FALSE(CanvasGridPainter({}, 0.2).dotLook());
    const auto quarter = CanvasGridPainter({}, 0.25).dotLook();
    ASSERT_TRUE(quarter);
    EXPECT_DOUBLE_EQ(quarter->first, 0.5);
    EXPECT_DOUBLE_EQ(quarter->second, 0.15);
    const auto two = CanvasGridPainter({}, 2).dotLook();
    EXPECT_DOUBLE_EQ(two->first, 1.5);
    EXPECT_DOUBLE_EQ(two->second, 0.6);
    EXPECT_FALSE(CanvasGridPainter({}, 1, 5).dotLook());  // a step below 6 pixels

    // Dots sit on board multiples of the spacing: with pan (10, 10) the first is at (10, 10).
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    CanvasGridPainter({10, 10}, 1, 24, 1, Qt::black).paint(p, QSizeF(50, 50));
    p.end();
    EXPECT_LT(qRed(image.pixel(10, 10)), 200);
    EXPECT_EQ(qRed(image.pixel(22, 22)), 255);
    EXPECT_LT(qRed(image.pixel(34, 34)), 200);
}
