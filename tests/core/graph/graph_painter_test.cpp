#include "core/graph/graph_painter.h"

#include "core/graph/graph_building.h"
#include "image_compare.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace skerrow;

namespace {

QString fixture(const QString& name) { return QStringLiteral(SKERROW_TEST_SOURCE_DIR "/core/graph/fixtures/") + name; }

using skerrow::test::differingShare;

class GraphPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QGuiApplication::font();
        QFont f(QStringLiteral("DejaVu Sans"));
        QGuiApplication::setFont(f);
    }
    void TearDown() override { QGuiApplication::setFont(saved_); }

    // A hub with six neighbours around it, one further note linked to a neighbour, one alone.
    static std::shared_ptr<GraphData> hubGraph() {
        std::vector<GraphNoteInput> notes;
        const QStringList titles = {"Hub of many links", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta",
                                    "Far away", "Alone"};
        for (int i = 0; i < titles.size(); ++i) notes.push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), titles[i], 0, {}});
        GraphLinkTable links;
        links.links = {{"n0", {"n1", "n2", "n3", "n4", "n5", "n6"}}, {"n3", {"n7"}}, {"n2", {"n0"}}, {"n7", {"n3"}}};
        std::shared_ptr<GraphData> g = buildGraphData(notes, &links, QStringLiteral("n4"), false);
        const double placement[][2] = {{0, 0},    {-60, -40}, {60, -40}, {80, 20}, {0, 60},
                                       {-80, 20}, {-20, -70}, {150, 60}, {-150, -80}};
        for (std::size_t i = 0; i < g->nodes().size(); ++i) {
            g->nodes()[i].x = placement[i][0];
            g->nodes()[i].y = placement[i][1];
        }
        return g;
    }

    static GraphPainterInputs base(std::shared_ptr<GraphData> g) {
        GraphPainterInputs in;
        in.graphData = std::move(g);
        in.scale = 1;
        in.offset = QPointF(200, 150);
        return in;
    }

    // A frame drawn directly, or with a view's kept cache when one is given.
    static QImage render(const GraphPainterInputs& in, bool transparent = false, GraphTextCache* kept = nullptr) {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(transparent ? QColor(Qt::transparent) : in.colorScheme.surface);
        QPainter p(&image);
        GraphPainter painter(in, kept);
        painter.paint(p, QSizeF(image.size()));
        return image;
    }

    static void matches(const QImage& image, const QString& name) {
        if (qEnvironmentVariableIsSet("SKERROW_UPDATE_REFERENCE")) {
            ASSERT_TRUE(image.save(fixture(name)));
            return;
        }
        const QImage reference(fixture(name));
        ASSERT_FALSE(reference.isNull()) << name.toStdString();
        ASSERT_EQ(image.size(), reference.size());
        // Small differences in anti-aliasing are allowed; moved or missing shapes are not.
        EXPECT_LT(differingShare(image, reference, 40), 0.002) << name.toStdString();
    }

    QFont saved_;
};

}  // namespace

TEST(GraphTitleTest, DisplayTitleCutsAtACharacterBoundary) {
    struct Case {
        QString title;
        QString shown;
    };
    const QString a21 = QString(21, u'a');
    const QString emoji = QStringLiteral("\U0001F600");  // two code units
    const QString rareHan = QStringLiteral("\U00020000");
    const QList<Case> cases = {
        {QString(22, u'x'), QString(22, u'x')},
        {QString(23, u'x'), QString(21, u'x') + QStringLiteral("…")},
        {QString(20, u'b') + emoji + QStringLiteral("tail"), QString(20, u'b') + QStringLiteral("…")},
        {a21 + emoji, a21 + QStringLiteral("…")},
        {QString(19, u'c') + emoji + rareHan + QStringLiteral("zz"), QString(19, u'c') + emoji + QStringLiteral("…")},
        {QString(20, u'd') + QStringLiteral("e\u0301") + QStringLiteral("fg"), QString(20, u'd') + QStringLiteral("…")},
        {QStringLiteral("短标题"), QStringLiteral("短标题")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString shown = pillDisplayTitle(c.title);
        EXPECT_EQ(shown, c.shown) << c.title.toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].isHighSurrogate()) {
                EXPECT_TRUE(i + 1 < shown.size() && shown[i + 1].isLowSurrogate());
            }
    }
}

TEST_F(GraphPainterTest, PillWidthStaysInItsRange) {
    EXPECT_DOUBLE_EQ(measurePillWidth(QStringLiteral("")), 24);
    EXPECT_DOUBLE_EQ(measurePillWidth(QStringLiteral("An extremely long title that goes on and on")), 150);
    const double w = measurePillWidth(QStringLiteral("Medium"));
    EXPECT_GT(w, 24);
    EXPECT_LT(w, 150);
    EXPECT_DOUBLE_EQ(measurePillWidth(QStringLiteral("Medium"), 2), w / 2);
}

TEST_F(GraphPainterTest, EmptyGraphDrawsNothing) {
    GraphPainterInputs in;
    in.graphData = buildGraphData({}, nullptr, std::nullopt, false);
    const QImage image = render(in, true);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}

TEST_F(GraphPainterTest, LabelPlacesGoRoundTheNodeThenFallBelow) {
    GraphNode n;
    n.x = 0;
    n.y = 0;
    n.radius = 10;
    // The gaps and the trial box are screen pixels: in graph units they grow as the zoom falls.
    for (const double zoom : {0.6, 1.0, 2.5}) {
        const double u = 1 / zoom;
        const QList<QPointF> order = {{0, 10 + 4 * u},       {0, -10 - 14 * u},        {10 + 4 * u, 10 + 4 * u},
                                      {-10 - 4 * u, 10 + 4 * u}, {10 + 4 * u, -10 - 14 * u}, {-10 - 4 * u, -10 - 14 * u},
                                      {10 + 4 * u, 0},       {-10 - 54 * u, 0}};
        // The line a label takes (14 pixels here), with 2 pixels round it.
        const auto trial = [u](const QPointF& d) { return QRectF(d.x() - 55 * u, d.y() - 2 * u, 110 * u, 18 * u); };
        // Each place in turn, with tiny boxes blocking every earlier place but not this one.
        for (int k = 0; k < order.size(); ++k) {
            LabelBoxes boxes;
            for (int j = 0; j < k; ++j) {
                const QRectF t = trial(order[j]).adjusted(0.5, 0.5, -0.5, -0.5);
                for (const QPointF& c : {t.topLeft(), t.topRight(), t.bottomLeft(), t.bottomRight(), t.center()}) {
                    const QRectF dot(c - QPointF(0.1, 0.1), QSizeF(0.2, 0.2));
                    if (!trial(order[k]).intersects(dot)) {
                        boxes.add(dot);
                        break;
                    }
                }
            }
            EXPECT_EQ(GraphPainter::findLabelPosition(n, boxes, zoom), order[k]) << "zoom " << zoom << ", place " << k;
        }
        LabelBoxes full;
        for (const QPointF& d : order) full.add(trial(d));
        EXPECT_FALSE(GraphPainter::findLabelPosition(n, full, zoom).has_value()) << "zoom " << zoom;
        // Boxes that only touch do not collide.
        LabelBoxes touching;
        touching.add(QRectF(55 * u, 10 + 2 * u, 100, 13));
        EXPECT_EQ(GraphPainter::findLabelPosition(n, touching, zoom), order[0]) << "zoom " << zoom;
    }
}

// A crowd of notes titled as a generated vault titles them, drawn at a table of zooms: labels
// keep their screen size, so a title that fits 90 pixels is never cut, and none overlaps another.
TEST_F(GraphPainterTest, LabelsAreMeasuredOnScreenAtTheZoomDrawn) {
    std::vector<GraphNoteInput> notes;
    for (int i = 0; i < 120; ++i)
        notes.push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(1000 + i), 0, {}});
    notes.push_back(GraphNoteInput{"long", "A title far too wide for ninety pixels", 0, {}});
    std::shared_ptr<GraphData> g = buildGraphData(notes, nullptr, std::nullopt, false);
    for (std::size_t i = 0; i < g->nodes().size(); ++i) {
        g->nodes()[i].x = double(i % 11) * 70;
        g->nodes()[i].y = double(i / 11) * 30;
    }
    QFont f = QGuiApplication::font();
    f.setPixelSize(12);
    const double lineHeight = QFontMetricsF(f).height();
    QStringList longTexts;
    for (const double zoom : {0.51, 0.62, 0.8, 1.0, 1.6, 3.0}) {
        GraphPainterInputs in = base(g);
        in.labelMode = LabelMode::all;
        in.scale = zoom;
        in.offset = QPointF(20, 20);
        GraphTextCache cache;
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        GraphPainter painter(in, &cache);
        painter.paint(p, QSizeF(image.size()));
        const auto& placed = painter.placedLabels();
        ASSERT_FALSE(placed.empty()) << "zoom " << zoom;
        const GraphLabelSummary summary = summarizeLabels(*g, placed);
        EXPECT_EQ(summary.overlapping, 0) << "zoom " << zoom;
        int cut = 0;
        for (const auto& l : placed) {
            EXPECT_NEAR(l.rect.height(), lineHeight, 0.5) << "zoom " << zoom;
            EXPECT_LE(l.rect.width(), GraphPainter::kLabelWidthPx + 0.5) << "zoom " << zoom;
            if (l.nodeId == "long") {
                longTexts << l.text;
                ++cut;
            } else {
                EXPECT_EQ(l.text, g->getNode(l.nodeId)->title) << "zoom " << zoom;
            }
        }
        EXPECT_EQ(summary.cut, cut) << "zoom " << zoom << ": only the title wider than 90 pixels is cut";
        // At overview zoom the crowd leaves most notes without a place; they draw no label.
        if (zoom < 0.7) {
            EXPECT_LT(int(placed.size()), 60) << "zoom " << zoom;
        }
    }
    // The long title is cut to the same text at every zoom it is drawn at.
    longTexts.removeDuplicates();
    EXPECT_LE(longTexts.size(), 1);
}

TEST_F(GraphPainterTest, CrowdedHubLabelsTakeTheBestPlacesByPriority) {
    GraphPainterInputs in = base(hubGraph());
    in.labelMode = LabelMode::all;
    in.highlightedNodeId = QStringLiteral("n0");
    in.highlightedNeighborIds = in.graphData->getConnectedNodeIds("n0");
    in.highlightProgress = 0.5;
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    GraphPainter painter(in);
    painter.paint(p, QSizeF(image.size()));
    const auto& placed = painter.placedLabels();
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].nodeId, "n0");  // the hovered node first, directly below
    EXPECT_EQ(placed[0].offset, QPointF(0, in.graphData->getNode("n0")->radius + 4));
    EXPECT_EQ(placed[1].nodeId, "n4");  // then the current note
    // No label overlaps another; only the hovered node and the current note may sit at the
    // fallback place, and an ordinary node without a place has no label.
    for (const auto& l : placed)
        if (l.offset == QPointF(0, in.graphData->getNode(l.nodeId)->radius + 8)) {
            EXPECT_TRUE(l.nodeId == "n0" || l.nodeId == "n4") << l.nodeId.toStdString();
        }
    EXPECT_GE(int(placed.size()), 7);
    EXPECT_EQ(summarizeLabels(*in.graphData, placed).overlapping, 0);
    // At full highlight ordinary nodes fade below 0.2 and lose their labels.
    in.highlightProgress = 1;
    GraphPainter full(in);
    full.paint(p, QSizeF(image.size()));
    for (const auto& l : full.placedLabels()) EXPECT_NE(l.nodeId, "n8") << "Alone is neither neighbour nor current";
    EXPECT_EQ(full.nodeEmphasis(*in.graphData->getNode("n8")), 1 - 0.85);
    EXPECT_EQ(full.nodeEmphasis(*in.graphData->getNode("n4")), 1.0);  // a neighbour of the hub
}

TEST_F(GraphPainterTest, ImportantModeLabelsHubsByThreshold) {
    GraphPainterInputs in = base(hubGraph());
    in.labelThreshold = 3;
    GraphPainter painter(in);
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    painter.paint(p, QSizeF(image.size()));
    QStringList labelled;
    for (const auto& l : painter.placedLabels()) labelled << l.nodeId;
    labelled.sort();
    // The hub (degree 6) and the current note; Gamma has two links in all (the back link from Far
    // away adds no edge) and stays unlabelled.
    EXPECT_EQ(labelled, (QStringList{"n0", "n4"}));
    in.labelThreshold = 2;
    GraphPainter lower(in);
    lower.paint(p, QSizeF(image.size()));
    EXPECT_EQ(int(lower.placedLabels().size()), 3);
    in.scale = 0.5;
    GraphPainter small(in);
    small.paint(p, QSizeF(image.size()));
    EXPECT_TRUE(small.placedLabels().empty()) << "no labels at zoom 0.5";
}

TEST_F(GraphPainterTest, LinkedNodesAtOnePlaceDrawNoEdge) {
    std::vector<GraphNoteInput> notes = {{"a", "A", 0, {}}, {"b", "B", 0, {}}};
    GraphLinkTable links;
    links.links = {{"a", {"b"}}};
    std::shared_ptr<GraphData> linked = buildGraphData(notes, &links, std::nullopt, false);
    std::shared_ptr<GraphData> alone = buildGraphData(notes, nullptr, std::nullopt, false);
    GraphPainterInputs a = base(linked), b = base(alone);
    a.labelMode = b.labelMode = LabelMode::none;
    // The radii differ with the degree; give both the same.
    for (auto* g : {linked.get(), alone.get()})
        for (GraphNode& n : g->nodes()) n.radius = 8;
    EXPECT_EQ(render(a), render(b));
}

TEST_F(GraphPainterTest, DotsMatchReviewedImage) {
    GraphPainterInputs in = base(hubGraph());
    in.pinnedNodeIds = {"n7"};
    matches(render(in), "dots.png");
}

TEST_F(GraphPainterTest, PillsMatchReviewedImage) {
    auto g = hubGraph();
    std::vector<GraphNoteInput> none;
    assignNodeColors(*g, none, NodeColorMode::byDegree);
    for (GraphNode& n : g->nodes()) n.x *= 1.6, n.y *= 1.3;
    g->getNode("n8")->title = QStringLiteral("A title that is much too long for a pill");
    GraphPainterInputs in = base(g);
    in.nodeShape = GraphNodeShape::pill;
    in.colorMode = NodeColorMode::byDegree;
    in.pinnedNodeIds = {"n1"};
    matches(render(in), "pills.png");
}

TEST_F(GraphPainterTest, EdgeStylesMatchReviewedImages) {
    GraphPainterInputs in = base(hubGraph());
    in.labelMode = LabelMode::none;
    in.edgeStyle = GraphEdgeStyle::straight;
    matches(render(in), "edges_straight.png");
    in.edgeStyle = GraphEdgeStyle::curved;
    matches(render(in), "edges_curved.png");
    // A bundle bends the hub's edge to Far away by its own deviation; a two-point one stays plain.
    auto bundles = std::make_shared<EdgeBundles>();
    bundles->insert("n3->n7", {QPointF(80, 20), QPointF(100, 60), QPointF(115, 80), QPointF(130, 70), QPointF(150, 60)});
    bundles->insert("n0->n1", {QPointF(0, 0), QPointF(-60, -40)});
    in.edgeStyle = GraphEdgeStyle::straight;
    in.edgeBundles = bundles;
    matches(render(in), "edges_bundled.png");
}

TEST_F(GraphPainterTest, HighlightAndDimmingMatchReviewedImage) {
    GraphPainterInputs in = base(hubGraph());
    in.highlightedNodeId = QStringLiteral("n3");
    in.highlightedNeighborIds = in.graphData->getConnectedNodeIds("n3");
    in.highlightProgress = 1;
    in.dimmedNodeIds = {"n5", "n6", "n1"};
    matches(render(in), "highlight_dimmed.png");
}

// Fault: a node the tag filter dims was drawn at 8 % of its colour, which vanished on dark paper,
// and a dimmed pill's title kept the ink chosen for the full colour (white on a pill that is
// almost the light paper). Dimmed dots and pills stay visible on both papers, fainter than
// the others, and a dimmed pill's title stands out from the pill.
TEST_F(GraphPainterTest, DimmedNodesKeepAVisibleContrastOnBothPapers) {
    struct Case {
        const char* name;
        GraphColorScheme scheme;
        GraphNodeShape shape;
    };
    const QColor dark(0x1E, 0x1F, 0x22);
    for (const Case& c : {Case{"light dots", {false, Qt::white}, GraphNodeShape::dot},
                          Case{"dark dots", {true, dark}, GraphNodeShape::dot},
                          Case{"light pills", {false, Qt::white}, GraphNodeShape::pill},
                          Case{"dark pills", {true, dark}, GraphNodeShape::pill}}) {
        SCOPED_TRACE(c.name);
        GraphPainterInputs in = base(hubGraph());
        in.colorScheme = c.scheme;
        in.nodeShape = c.shape;
        in.labelMode = LabelMode::none;
        in.dimmedNodeIds = {"n8"};  // "Alone", far from the others at (-150, -80)
        const QImage image = render(in);
        const QImage undimmed = [&] {
            GraphPainterInputs plain = in;
            plain.dimmedNodeIds = {};
            return render(plain);
        }();
        const QPoint centre(200 - 150, 150 - 80);
        const QColor paper = c.scheme.surface;
        // A dot's centre; a pill's fill left of its title.
        const QPoint sample = centre - QPoint(c.shape == GraphNodeShape::pill ? 22 : 0, 0);
        const double dimmed = GraphPainter::contrastRatio(image.pixelColor(sample), paper);
        EXPECT_GE(dimmed, 1.5);
        EXPECT_LT(dimmed, GraphPainter::contrastRatio(undimmed.pixelColor(sample), paper) * 0.8);
        if (c.shape != GraphNodeShape::pill) continue;
        // The title's strongest pixel against the pill's fill.
        const QColor fill = image.pixelColor(sample);
        double strongest = 1;
        for (int y = centre.y() - 6; y <= centre.y() + 6; ++y)
            for (int x = centre.x() - 16; x <= centre.x() + 16; ++x)
                strongest = std::max(strongest, GraphPainter::contrastRatio(image.pixelColor(x, y), fill));
        EXPECT_GE(strongest, 3.0);
    }
}

TEST_F(GraphPainterTest, SearchEmphasisMatchesReviewedImage) {
    GraphPainterInputs in = base(hubGraph());
    in.labelMode = LabelMode::none;
    in.searchQuery = QStringLiteral("a");
    in.searchResultIds = {"n1", "n7", "n5"};
    in.activeSearchResultId = QStringLiteral("n7");
    in.dimmedNodeIds = {"n5"};  // a result is drawn at full search emphasis even when dimmed
    matches(render(in), "search.png");
}

TEST_F(GraphPainterTest, DarkSchemeMatchesReviewedImage) {
    GraphPainterInputs in = base(hubGraph());
    in.colorScheme = GraphColorScheme{true, QColor(0x1E, 0x1F, 0x22)};
    matches(render(in), "dark.png");
}

TEST_F(GraphPainterTest, ShouldRepaintComparesTheFrameInputs) {
    const GraphPainterInputs in = base(hubGraph());
    const GraphPainter a(in);
    EXPECT_FALSE(GraphPainter(in).shouldRepaint(a));
    GraphPainterInputs moved = in;
    moved.offset += QPointF(1, 0);
    EXPECT_TRUE(GraphPainter(moved).shouldRepaint(a));
    GraphPainterInputs pinned = in;
    pinned.pinnedNodeIds = {"n1"};
    EXPECT_TRUE(GraphPainter(pinned).shouldRepaint(a));
    GraphPainterInputs themed = in;
    themed.colorScheme.dark = true;
    EXPECT_FALSE(GraphPainter(themed).shouldRepaint(a)) << "the scheme is not compared";
}

// One edge across the view from a node far left of it to one far right, plus `farEdges` edges
// among nodes far below the view. Hairlines: by degree, neither end current.
std::shared_ptr<GraphData> crossingGraph(int farEdges) {
    std::vector<GraphNoteInput> notes = {{"left", "Left", 0, {}}, {"right", "Right", 0, {}}};
    GraphLinkTable links;
    links.links["left"] << "right";
    for (int i = 0; i < farEdges; ++i) {
        notes.push_back(GraphNoteInput{QStringLiteral("f%1").arg(i), QStringLiteral("Far %1").arg(i), 0, {}});
        if (i > 0) links.links[QStringLiteral("f%1").arg(i)] << QStringLiteral("f%1").arg(i - 1);
    }
    if (farEdges > 0) links.links[QStringLiteral("f0")] << QStringLiteral("f%1").arg(farEdges / 2);
    std::shared_ptr<GraphData> g = buildGraphData(notes, &links, std::nullopt, false);
    for (GraphNode& n : g->nodes()) {
        if (n.id == "left") n.x = -900, n.y = -20;
        else if (n.id == "right") n.x = 900, n.y = 40;
        else n.x = n.id.mid(1).toInt() * 3, n.y = 5000;
    }
    return g;
}

// The distinct colours other than the paper along the middle of the view.
int shadesAcross(const QImage& image) {
    QSet<QRgb> shades;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 100; x < 300; ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) shades.insert(image.pixel(x, y));
    return int(shades.size());
}

// An edge whose ends both lie outside the view is still drawn where it crosses it; nodes and
// edges wholly outside leave the view untouched. Thousands of faint hairlines are drawn without
// smoothing (a few shades: one per fade step), a small graph's with it.
TEST_F(GraphPainterTest, EdgesAreCulledToTheViewAndManyHairlinesLoseTheirSmoothing) {
    struct Case {
        int farEdges;
        bool smooth;
    };
    GraphPainterInputs lone = base(crossingGraph(0));
    lone.colorMode = NodeColorMode::byDegree;
    lone.labelMode = LabelMode::none;
    const QImage alone = render(lone);
    for (const Case c : {Case{0, true}, Case{20, true}, Case{900, false}}) {
        SCOPED_TRACE(c.farEdges);
        GraphPainterInputs in = base(crossingGraph(c.farEdges));
        in.colorMode = NodeColorMode::byDegree;
        in.labelMode = LabelMode::none;
        const QImage image = render(in);
        const int shades = shadesAcross(image);
        EXPECT_GT(shades, 0) << "the crossing edge is drawn";
        if (c.smooth) {
            EXPECT_GT(shades, 4);
        } else {
            EXPECT_LE(shades, 4);
        }
        // What lies outside adds nothing: the frame is the lone crossing edge's (whose ends move
        // by the radii, which shrink as the graph grows).
        if (c.smooth) {
            EXPECT_LT(differingShare(image, alone, 40), 0.002);
        }
    }
}

// A view's kept cache blits the edges it drew while nothing moved a pixel, and draws them again
// once a node moved further, the camera moved or the hover changed; a blitted frame looks like
// one drawn afresh.
TEST_F(GraphPainterTest, KeptEdgeLayerIsReusedOnlyWhileItStillShowsTheEdges) {
    std::shared_ptr<GraphData> g = hubGraph();
    GraphTextCache cache;
    const auto paintKept = [&](const GraphPainterInputs& in) { return render(in, false, &cache); };
    GraphPainterInputs in = base(g);
    in.scale = 2;
    in.offset = QPointF(200, 150);
    const QImage first = paintKept(in);
    EXPECT_EQ(cache.edgeLayerRenders(), 1);
    EXPECT_LT(differingShare(first, render(in), 40), 0.002);

    struct Step {
        const char* what;
        std::function<void(GraphPainterInputs&, GraphData&)> change;
        bool redraws;
    };
    const std::vector<Step> steps = {
        {"same frame", [](GraphPainterInputs&, GraphData&) {}, false},
        {"a node moves 0.4 px on screen", [](GraphPainterInputs&, GraphData& d) { d.nodes()[1].x += 0.2; }, false},
        {"it moves on to 1.2 px", [](GraphPainterInputs&, GraphData& d) { d.nodes()[1].x += 0.4; }, true},
        {"the camera pans", [](GraphPainterInputs& i, GraphData&) { i.offset += QPointF(0.5, 0); }, true},
        {"the zoom changes", [](GraphPainterInputs& i, GraphData&) { i.scale = 2.1; }, true},
        {"a hover fades in", [](GraphPainterInputs& i, GraphData&) {
             i.highlightedNodeId = QStringLiteral("n0");
             i.highlightedNeighborIds = {"n1", "n2"};
             i.highlightProgress = 0.5;
         }, true},
        {"the hover holds", [](GraphPainterInputs&, GraphData&) {}, false},
        {"a search starts", [](GraphPainterInputs& i, GraphData&) {
             i.searchQuery = QStringLiteral("al");
             i.searchResultIds = {"n1"};
         }, true},
        {"the current note changes", [](GraphPainterInputs&, GraphData& d) { d.nodes()[4].isCurrent = !d.nodes()[4].isCurrent; }, true},
        {"pills", [](GraphPainterInputs& i, GraphData&) { i.nodeShape = GraphNodeShape::pill; }, true},
        {"a pill's title grows", [](GraphPainterInputs&, GraphData& d) { d.nodes()[2].title = QStringLiteral("Beta, renamed at length"); }, true},
    };
    for (const Step& s : steps) {
        const int before = cache.edgeLayerRenders();
        s.change(in, *g);
        const QImage kept = paintKept(in);
        EXPECT_EQ(cache.edgeLayerRenders() - before, s.redraws ? 1 : 0) << s.what;
        EXPECT_LT(differingShare(kept, render(in), 40), 0.002) << s.what;
    }
}

// While the layout runs the kept edges are drawn at half resolution, close to the full frame;
// the first frame after it settles draws them again in full.
TEST_F(GraphPainterTest, RunningLayoutDraftsTheEdgeLayerAndASettledFrameRedrawsItInFull) {
    std::shared_ptr<GraphData> g = hubGraph();
    GraphTextCache cache;
    const auto paintKept = [&](const GraphPainterInputs& in) { return render(in, false, &cache); };
    GraphPainterInputs in = base(g);
    in.scale = 2;
    in.offset = QPointF(200, 150);
    in.layoutRunning = true;
    const QImage draft = paintKept(in);
    EXPECT_EQ(cache.edgeLayerRenders(), 1);
    EXPECT_EQ(cache.edgeLayer().image.size(), QSize(200, 150));
    GraphPainterInputs settled = in;
    settled.layoutRunning = false;
    const QImage full = render(settled);
    const double draftShare = differingShare(draft, full, 40);
    EXPECT_GT(draftShare, 0) << "the draft is a coarser drawing";
    EXPECT_LT(draftShare, 0.02) << "but of the same edges";
    // The edges alone (the nodes' frame without them as the base): the draft's edges lie where
    // the full frame's do, so it differs from the full frame far less than either from no edges.
    // (A painter does not scale below a pixel ratio of 1: a half-size layer drawn unscaled put
    // its edges at twice their places.)
    GraphPainterInputs noEdges = settled;
    std::shared_ptr<GraphData> bare = hubGraph();
    for (GraphEdge& e : bare->edges()) e.sourceNode = nullptr;  // an edge without its ends draws nothing
    noEdges.graphData = bare;
    const QImage nodesOnly = render(noEdges);
    const double edgeShare = differingShare(full, nodesOnly, 40);
    EXPECT_GT(edgeShare, 0.003);
    EXPECT_LT(draftShare, 0.35 * edgeShare);
    paintKept(in);
    EXPECT_EQ(cache.edgeLayerRenders(), 1) << "a still draft is blitted";
    const QImage after = paintKept(settled);
    EXPECT_EQ(cache.edgeLayerRenders(), 2);
    EXPECT_EQ(cache.edgeLayer().image.size(), QSize(400, 300));
    EXPECT_LT(differingShare(after, full, 40), 0.002);
}

// Titles drawn once as images and blitted look like titles drawn afresh: on either paper, at
// either pixel ratio, from any fraction of a pixel and at part opacity during a hover's fade.
TEST_F(GraphPainterTest, KeptTitleImagesMatchTitlesDrawnAfresh) {
    struct Case {
        bool dark;
        double ratio;
        QPointF offset;
        GraphNodeShape shape;
        double hover;
    };
    const Case cases[] = {
        {false, 1, {200, 150}, GraphNodeShape::dot, 0},       {true, 1, {200.3, 150.7}, GraphNodeShape::dot, 0},
        {false, 2, {200.55, 149.2}, GraphNodeShape::dot, 0.6}, {true, 2, {199.9, 150.1}, GraphNodeShape::pill, 0},
        {false, 1, {200.25, 150.5}, GraphNodeShape::pill, 0.4},
    };
    for (const Case& c : cases) {
        GraphPainterInputs in = base(hubGraph());
        in.scale = 1.3;
        in.offset = c.offset;
        in.labelMode = LabelMode::all;
        in.nodeShape = c.shape;
        in.colorScheme.dark = c.dark;
        in.colorScheme.surface = c.dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
        if (c.hover > 0) {
            in.highlightedNodeId = QStringLiteral("n3");
            in.highlightedNeighborIds = {"n0", "n7"};
            in.highlightProgress = c.hover;
        }
        const auto paint = [&](GraphTextCache* cache, const GraphPainterInputs& frame) {
            QImage image(QSize(400, 300) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(frame.colorScheme.surface);
            QPainter p(&image);
            GraphPainter painter(frame, cache);
            painter.paint(p, QSizeF(400, 300));
            return image;
        };
        GraphTextCache kept;
        paint(&kept, in);
        const QImage blitted = paint(&kept, in), fresh = paint(nullptr, in);
        const std::string what = (c.dark ? "dark " : "light ") + std::to_string(c.ratio) + (c.shape == GraphNodeShape::pill ? " pills" : " dots");
        EXPECT_LT(differingShare(blitted, fresh, 40), 0.002) << what;
        GraphPainterInputs bare = in;
        bare.labelMode = LabelMode::none;
        if (c.shape == GraphNodeShape::dot) {
            EXPECT_GT(differingShare(blitted, paint(nullptr, bare), 40), 0.005) << what;
        }
    }
}
