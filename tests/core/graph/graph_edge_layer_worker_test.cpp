#include "core/graph/graph_edge_layer_worker.h"

#include "core/graph/graph_building.h"
#include "core/graph/graph_layout.h"
#include "image_compare.h"
#include "utils/seeded_random.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace skerrow;

namespace {

using skerrow::test::differingShare;
using Request = GraphEdgeLayerWorker::Request;

// n notes with two links each, placed at random in a box of the view's size around 0.
std::shared_ptr<GraphData> generated(int n, QSizeF box) {
    std::vector<GraphNoteInput> notes;
    GraphLinkTable links;
    SeededRandom random(11);
    for (int i = 0; i < n; ++i) {
        notes.push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note number %1").arg(i), 0, {}});
        for (int k = 0; k < 2; ++k)
            links.links[QStringLiteral("n%1").arg(i)] << QStringLiteral("n%1").arg(random.nextBelow(quint32(n)));
    }
    std::shared_ptr<GraphData> g = buildGraphData(notes, &links, QStringLiteral("n0"), false);
    for (GraphNode& node : g->nodes()) {
        node.x = (random.nextDouble() - 0.5) * box.width();
        node.y = (random.nextDouble() - 0.5) * box.height();
    }
    return g;
}

GraphPainterInputs inputsFor(std::shared_ptr<GraphData> g, QSizeF view) {
    GraphPainterInputs in;
    in.graphData = std::move(g);
    in.scale = 1;
    in.offset = QPointF(view.width() / 2, view.height() / 2);
    in.layoutRunning = true;
    in.labelMode = LabelMode::none;
    return in;
}

Request requestFor(const GraphPainterInputs& in, QSizeF view) {
    Request r;
    for (const GraphNode& n : in.graphData->nodes()) r.positions.emplace_back(n.x, n.y);
    r.scale = in.scale;
    r.offset = in.offset;
    r.highlightProgress = in.highlightProgress;
    r.size = view;
    r.ratio = 1;
    return r;
}

// A view's frame: its kept cache, and the worker's edges when given.
QImage frame(const GraphPainterInputs& in, GraphTextCache& cache, QSizeF view, double ratio = 1) {
    QImage image((view * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(in.colorScheme.surface);
    QPainter p(&image);
    GraphPainter painter(in, &cache);
    painter.paint(p, view);
    return image;
}

bool waitFor(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class GraphEdgeLayerWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QGuiApplication::font();
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    }
    void TearDown() override { QGuiApplication::setFont(saved_); }
    QFont saved_;
};

}  // namespace

// The worker's layer, on its thread or stepped, is the very layer a frame draws for itself, in
// every way of drawing edges; a frame that blits it is the frame that drew its own draft (but
// for a level of rounding, from smoothing before blending).
TEST_F(GraphEdgeLayerWorkerTest, WorkersLayerIsTheLayerAFrameDrawsItself) {
    const QSizeF view(400, 300);
    struct Case {
        const char* what;
        std::function<void(GraphPainterInputs&)> set;
    };
    const std::vector<Case> cases = {
        {"dots", [](GraphPainterInputs&) {}},
        {"pills (their widths end the edges)", [](GraphPainterInputs& in) { in.nodeShape = GraphNodeShape::pill; }},
        {"colours by degree, curved",
         [](GraphPainterInputs& in) {
             in.colorMode = NodeColorMode::byDegree;
             in.edgeStyle = GraphEdgeStyle::curved;
         }},
        {"a hover half faded in",
         [](GraphPainterInputs& in) {
             in.highlightedNodeId = QStringLiteral("n3");
             in.highlightedNeighborIds = in.graphData->getConnectedNodeIds(QStringLiteral("n3"));
             in.highlightProgress = 0.5;
         }},
        {"a search and dimmed notes",
         [](GraphPainterInputs& in) {
             in.searchQuery = QStringLiteral("1");
             in.searchResultIds = {"n1", "n10", "n11"};
             in.dimmedNodeIds = {"n2", "n4", "n5", "n6"};
         }},
        {"dark paper, zoomed",
         [](GraphPainterInputs& in) {
             in.colorScheme = GraphColorScheme{true, QColor(0x1E, 0x1E, 0x1E)};
             in.scale = 1.7;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphPainterInputs in = inputsFor(generated(60, view), view);
        c.set(in);
        GraphTextCache own;
        const QImage direct = GraphPainter::renderEdgeLayer(in, own, view, 1);
        ASSERT_EQ(direct.size(), QSize(200, 150));  // a draft while the layout runs
        // The worker hands it on smoothed up to the frame's pixels, as a frame blits it.
        QImage whole(view.toSize(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(in.colorScheme.surface);  // on the paper, to be copied by the frame
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(QPointF(0, 0), view), direct);
        }

        GraphTextCache measured;
        const auto scene = GraphEdgeScene::make(in, measured);
        for (const auto mode : {GraphEdgeLayerWorker::Mode::stepped, GraphEdgeLayerWorker::Mode::thread}) {
            GraphEdgeLayerWorker worker(mode);
            const int generation = worker.setScene(scene);
            ASSERT_TRUE(worker.request(generation, requestFor(in, view)));
            if (mode == GraphEdgeLayerWorker::Mode::stepped) worker.step();
            std::shared_ptr<const GraphEdgeImage> drawn;
            ASSERT_TRUE(waitFor([&] { return bool(drawn = worker.take()); }, 10000));
            EXPECT_EQ(drawn->generation, generation);
            EXPECT_TRUE(drawn->opaque);
            EXPECT_EQ(drawn->image, whole);
            EXPECT_FALSE(worker.take()) << "taken once";
            // Blitted at the camera it was drawn for, it is the frame's own draft.
            GraphTextCache kept, blitting;
            GraphPainterInputs withLayer = in;
            withLayer.edgeImage = drawn;
            EXPECT_EQ(differingShare(frame(withLayer, blitting, view), frame(in, kept, view), 2), 0);
            EXPECT_EQ(blitting.edgeLayerRenders(), 0) << "the frame drew no edges";
            EXPECT_EQ(kept.edgeLayerRenders(), 1);
        }
    }
}

// With the nodes and labels recorded on the frame's thread and drawn on the worker's, a frame
// that blits the layer is the frame that drew everything itself (but for a level or two of
// rounding: the worker blends onto a clear layer, the frame onto the paper) and draws no node,
// title or shape of its own; in every way of drawing the nodes and their labels.
TEST_F(GraphEdgeLayerWorkerTest, LayerWithTheNodesIsTheFrameDrawnInFrame) {
    const QSizeF view(400, 300);
    struct Case {
        const char* what;
        std::function<void(GraphPainterInputs&)> set;
        double ratio = 1;
        bool bigDots = false;  // some dots drawn as shapes, past the size kept as images
    };
    const auto hover = [](GraphPainterInputs& in, double progress) {
        in.highlightedNodeId = QStringLiteral("n3");
        in.highlightedNeighborIds = in.graphData->getConnectedNodeIds(QStringLiteral("n3"));
        in.highlightProgress = progress;
    };
    const std::vector<Case> cases = {
        {"dots, every label", [](GraphPainterInputs& in) { in.labelMode = LabelMode::all; }},
        {"dots, labels by degree, pins",
         [](GraphPainterInputs& in) {
             in.labelMode = LabelMode::important;
             in.labelThreshold = 2;
             in.pinnedNodeIds = {"n4", "n7"};
         }},
        {"a hover half faded in, labels",
         [&](GraphPainterInputs& in) {
             in.labelMode = LabelMode::important;
             hover(in, 0.5);
         }},
        {"a hover at full, colours by degree",
         [&](GraphPainterInputs& in) {
             in.labelMode = LabelMode::all;
             in.colorMode = NodeColorMode::byDegree;
             hover(in, 1);
         }},
        {"a search with its active result, dimmed notes",
         [](GraphPainterInputs& in) {
             in.labelMode = LabelMode::important;
             in.searchQuery = QStringLiteral("1");
             in.searchResultIds = {"n1", "n10", "n11"};
             in.activeSearchResultId = QStringLiteral("n10");
             in.dimmedNodeIds = {"n2", "n4", "n5", "n6", "n10"};
         }},
        {"pills, a pin, dimmed",
         [](GraphPainterInputs& in) {
             in.nodeShape = GraphNodeShape::pill;
             in.colorMode = NodeColorMode::byDegree;
             in.pinnedNodeIds = {"n5"};
             in.dimmedNodeIds = {"n2", "n9"};
         }},
        {"dark paper, zoomed, every label at pixel ratio 2",
         [](GraphPainterInputs& in) {
             in.colorScheme = GraphColorScheme{true, QColor(0x1E, 0x1E, 0x1E)};
             in.scale = 1.7;
             in.offset += QPointF(0.3, 0.6);
             in.labelMode = LabelMode::all;
         },
         2},
        {"zoomed far in: dots too big for images are shapes",
         [](GraphPainterInputs& in) {
             in.scale = 9;
             in.labelMode = LabelMode::all;
             in.pinnedNodeIds = {"n0"};
         },
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphPainterInputs in = inputsFor(generated(60, view), view);
        c.set(in);
        GraphTextCache inFrame;
        const QImage reference = frame(in, inFrame, view, c.ratio);
        GraphTextCache measured;
        const auto scene = GraphEdgeScene::make(in, measured);
        for (const auto mode : {GraphEdgeLayerWorker::Mode::stepped, GraphEdgeLayerWorker::Mode::thread}) {
            GraphTextCache recording;  // the view's, shaping its titles on its own thread
            GraphEdgeLayerWorker worker(mode);
            const int generation = worker.setScene(scene);
            const Request request = GraphEdgeLayerWorker::requestFor(in, recording, view, c.ratio);
            ASSERT_TRUE(request.nodes);
            EXPECT_FALSE(request.nodes->empty());
            const bool shapes = std::any_of(request.nodes->begin(), request.nodes->end(), [](const GraphDrawOp& op) {
                return op.kind == GraphDrawOp::Kind::ellipse && op.rx >= 64;
            });
            EXPECT_EQ(shapes, c.bigDots);
            ASSERT_TRUE(worker.request(generation, request));
            if (mode == GraphEdgeLayerWorker::Mode::stepped) worker.step();
            std::shared_ptr<const GraphEdgeImage> drawn;
            ASSERT_TRUE(waitFor([&] { return bool(drawn = worker.take()); }, 10000));
            EXPECT_TRUE(drawn->withNodes);
            GraphTextCache blitting;
            GraphPainterInputs withLayer = in;
            withLayer.edgeImage = drawn;
            const QImage blitted = frame(withLayer, blitting, view, c.ratio);
            EXPECT_EQ(differingShare(blitted, reference, 3), 0);
            EXPECT_EQ(blitting.spritesMade(), 0) << "the frame drew no dot or title";
            EXPECT_EQ(blitting.size(), 0) << "nor shaped one";
            EXPECT_EQ(blitting.edgeLayerRenders(), 0);
            // And the nodes are really on it: without them the layer is another picture.
            Request bare = request;
            bare.nodes.reset();
            GraphTextCache own;
            std::shared_ptr<GraphData> copy;
            const GraphEdgeImage edgesOnly = GraphEdgeLayerWorker::draw(*scene, bare, own, copy);
            EXPECT_FALSE(edgesOnly.withNodes);
            EXPECT_GT(differingShare(edgesOnly.image, drawn->image, 40), 0.002);
        }
    }
}

// A layer drawn for one camera is placed by the next: panned by two pixels and zoomed in, the
// frame's edges lie where a fresh draft puts them; a settled frame ignores it and draws in full.
TEST_F(GraphEdgeLayerWorkerTest, LayerIsPlacedByTheCameraOfTheFrame) {
    const QSizeF view(400, 300);
    GraphPainterInputs in = inputsFor(generated(60, view), view);
    GraphTextCache measured;
    GraphEdgeLayerWorker worker(GraphEdgeLayerWorker::Mode::stepped);
    const int generation = worker.setScene(GraphEdgeScene::make(in, measured));
    ASSERT_TRUE(worker.request(generation, requestFor(in, view)));
    worker.step();
    const auto drawn = worker.take();
    ASSERT_TRUE(drawn);
    GraphTextCache bare;
    GraphPainterInputs noEdges = in;
    std::shared_ptr<GraphData> copy = generated(60, view);
    for (GraphEdge& e : copy->edges()) e.sourceNode = nullptr;  // an edge without its ends draws nothing
    noEdges.graphData = copy;
    for (const auto& [pan, zoom] : {std::pair{QPointF(2, -2), 1.0}, std::pair{QPointF(-30, 10), 1.25}}) {
        GraphPainterInputs moved = in;
        moved.scale = in.scale * zoom;
        moved.offset = QPointF(200, 150) + (in.offset - QPointF(200, 150)) * zoom + pan;
        GraphPainterInputs blitted = moved;
        blitted.edgeImage = drawn;
        GraphTextCache a, b, c;
        const QImage fresh = frame(moved, a, view);
        const double share = differingShare(frame(blitted, b, view), fresh, 16);
        noEdges.scale = moved.scale;
        noEdges.offset = moved.offset;
        const double edgeShare = differingShare(fresh, frame(noEdges, c, view), 16);
        EXPECT_GT(edgeShare, 0.01);
        EXPECT_LT(share, 0.05 * edgeShare) << zoom;
    }
    GraphPainterInputs settled = in;
    settled.layoutRunning = false;
    GraphPainterInputs settledWithLayer = settled;
    settledWithLayer.edgeImage = drawn;
    GraphTextCache a, b;
    EXPECT_EQ(frame(settledWithLayer, a, view), frame(settled, b, view));
    EXPECT_EQ(a.edgeLayerRenders(), 1);
    // A layer of another size (the view was resized since) is shown as it was drawn: where it
    // reaches, as at its own size; beyond it, the paper and the nodes, no edges drawn.
    GraphPainterInputs blitted = in;
    blitted.edgeImage = drawn;
    GraphTextCache d, e, f;
    const QSizeF wider(500, 300);
    const QImage wide = frame(blitted, d, wider);
    EXPECT_EQ(d.edgeLayerRenders(), 0);
    EXPECT_LT(differingShare(wide.copy(0, 0, 400, 300), frame(blitted, e, view), 16), 0.002);
    noEdges.scale = in.scale;
    noEdges.offset = in.offset;
    const QImage nodesOnly = frame(noEdges, f, wider);
    EXPECT_LT(differingShare(wide.copy(400, 0, 100, 300), nodesOnly.copy(400, 0, 100, 300), 16), 0.002);
}

// A frame that puts down its own paper (the view paints opaque) is the frame drawn on the paper,
// whatever was under it: settled, copying the worker's opaque layer at its camera, panned off it
// (the uncovered margin gets the paper) and zoomed; on light and dark paper.
TEST_F(GraphEdgeLayerWorkerTest, FramePaintingItsOwnPaperIsTheFrameOnThePaper) {
    const QSizeF view(400, 300);
    for (const GraphColorScheme scheme : {GraphColorScheme{}, GraphColorScheme{true, QColor(0x1E, 0x1E, 0x1E)}}) {
        GraphPainterInputs in = inputsFor(generated(60, view), view);
        in.colorScheme = scheme;
        in.labelMode = LabelMode::all;
        GraphTextCache measured, recording;
        GraphEdgeLayerWorker worker(GraphEdgeLayerWorker::Mode::stepped);
        const int generation = worker.setScene(GraphEdgeScene::make(in, measured));
        ASSERT_TRUE(worker.request(generation, GraphEdgeLayerWorker::requestFor(in, recording, view, 1)));
        worker.step();
        const auto drawn = worker.take();
        ASSERT_TRUE(drawn && drawn->opaque);
        struct Case {
            const char* what;
            QPointF pan;
            double zoom;
            bool withLayer, running;
        };
        for (const Case& c : {Case{"settled", {}, 1, false, false}, Case{"the layer's camera", {}, 1, true, true},
                              Case{"panned off the layer", {7, -5}, 1, true, true},
                              Case{"panned the other way", {-9, 4}, 1, true, true},
                              Case{"zoomed", {3, 2}, 1.2, true, true}}) {
            SCOPED_TRACE(c.what);
            GraphPainterInputs on = in;
            on.layoutRunning = c.running;
            on.scale = in.scale * c.zoom;
            on.offset = in.offset + c.pan;
            if (c.withLayer) on.edgeImage = drawn;
            GraphTextCache a, b;
            const QImage reference = frame(on, a, view);
            GraphPainterInputs own = on;
            own.paintsPaper = true;
            QImage image(view.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(255, 0, 255, 128));  // what the paper must cover
            {
                QPainter p(&image);
                GraphPainter painter(own, &b);
                painter.paint(p, view);
            }
            EXPECT_EQ(differingShare(image, reference, 1), 0);
        }
    }
}

// A new scene drops the request not yet drawn, the image not taken and the image of a drawing
// under way; requests of the old generation, for another graph or asked twice are refused.
TEST_F(GraphEdgeLayerWorkerTest, StaleGenerationsAreDropped) {
    const QSizeF view(400, 300);
    GraphPainterInputs in = inputsFor(generated(60, view), view);
    GraphTextCache measured;
    const auto scene = GraphEdgeScene::make(in, measured);
    GraphEdgeLayerWorker stepped(GraphEdgeLayerWorker::Mode::stepped);
    const int a = stepped.setScene(scene);
    EXPECT_TRUE(stepped.request(a, requestFor(in, view)));
    EXPECT_FALSE(stepped.request(a, requestFor(in, view))) << "the same places asked again";
    Request fewer = requestFor(in, view);
    fewer.positions.pop_back();
    EXPECT_FALSE(stepped.request(a, fewer)) << "places of another graph";
    const int b = stepped.setScene(scene);
    EXPECT_GT(b, a);
    stepped.step();
    EXPECT_FALSE(stepped.take()) << "the old request was dropped";
    EXPECT_EQ(stepped.layersDrawn(), 0);
    EXPECT_FALSE(stepped.request(a, requestFor(in, view)));
    EXPECT_TRUE(stepped.request(b, requestFor(in, view)));
    stepped.step();
    EXPECT_EQ(stepped.layersDrawn(), 1);
    stepped.setScene(scene);
    EXPECT_FALSE(stepped.take()) << "an image of the old generation not taken";

    // On the thread: a new scene while a layer is drawn. A big frame, so that the drawing is
    // usually caught under way; either way its image must not come out.
    const QSizeF big(1600, 1000);
    GraphPainterInputs large = inputsFor(generated(2000, big), big);
    large.labelMode = LabelMode::all;
    GraphEdgeLayerWorker worker;
    const int c = worker.setScene(GraphEdgeScene::make(large, measured));
    GraphTextCache recording;
    ASSERT_TRUE(worker.request(c, GraphEdgeLayerWorker::requestFor(large, recording, big, 1)));
    waitFor([&] { return worker.isDrawing() || worker.layersDrawn() > 0; }, 10000);
    const int d = worker.setScene(GraphEdgeScene::make(large, measured));
    ASSERT_TRUE(waitFor([&] { return !worker.isDrawing() && worker.layersDrawn() == 1; }, 10000));
    EXPECT_FALSE(worker.take());
    EXPECT_EQ(worker.generation(), d);
}

// Stopped (the view closes) while a layer is drawn: the stop waits for it, frees the worker's
// copies on its thread, and the worker takes no more work.
TEST_F(GraphEdgeLayerWorkerTest, StoppingWhileALayerIsDrawnIsSafe) {
    const QSizeF big(1600, 1000);
    GraphTextCache measured;
    for (int round = 0; round < 3; ++round) {
        auto worker = std::make_unique<GraphEdgeLayerWorker>();
        std::shared_ptr<GraphData> g = generated(2000, big);
        GraphPainterInputs in = inputsFor(g, big);
        in.labelMode = LabelMode::all;
        const int generation = worker->setScene(GraphEdgeScene::make(in, measured));
        {
            // The nodes' images outlive the cache that inked them.
            GraphTextCache recording;
            Request request = GraphEdgeLayerWorker::requestFor(in, recording, big, 1);
            ASSERT_TRUE(request.nodes);
            ASSERT_TRUE(worker->request(generation, std::move(request)));
        }
        if (round > 0) waitFor([&] { return worker->isDrawing(); }, 10000);
        g.reset();  // the view's graph goes first: the worker draws from its own copy
        in.graphData.reset();
        if (round == 2) {
            worker->stop();
            EXPECT_TRUE(worker->isStopped());
            EXPECT_FALSE(worker->take());
            EXPECT_EQ(worker->setScene(nullptr), generation) << "no more work after the stop";
        }
        worker.reset();
    }
}

// What a scene holds: places, camera and fade come with each request; anything else the edges
// are drawn from starts a new scene.
TEST_F(GraphEdgeLayerWorkerTest, SceneHoldsUntilWhatTheEdgesShowChanges) {
    const QSizeF view(400, 300);
    GraphTextCache measured;
    struct Case {
        const char* what;
        std::function<void(GraphPainterInputs&, GraphData&)> change;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"nothing", [](GraphPainterInputs&, GraphData&) {}, true},
        {"places", [](GraphPainterInputs&, GraphData& d) { d.nodes()[2].x += 40; }, true},
        {"camera and fade",
         [](GraphPainterInputs& i, GraphData&) {
             i.scale = 3;
             i.offset = QPointF(1, 2);
             i.highlightProgress = 0.3;
         },
         true},
        {"a dot's title", [](GraphPainterInputs&, GraphData& d) { d.nodes()[1].title = QStringLiteral("Renamed"); },
         true},
        {"the hovered node", [](GraphPainterInputs& i, GraphData&) { i.highlightedNodeId = QStringLiteral("n1"); },
         false},
        {"a search", [](GraphPainterInputs& i, GraphData&) { i.searchQuery = QStringLiteral("x"); }, false},
        {"dimmed notes", [](GraphPainterInputs& i, GraphData&) { i.dimmedNodeIds = {"n1"}; }, false},
        {"a pin", [](GraphPainterInputs& i, GraphData&) { i.pinnedNodeIds = {"n1"}; }, false},
        {"the active search result",
         [](GraphPainterInputs& i, GraphData&) { i.activeSearchResultId = QStringLiteral("n2"); }, false},
        {"the label rule", [](GraphPainterInputs& i, GraphData&) { i.labelMode = LabelMode::all; }, false},
        {"the label threshold", [](GraphPainterInputs& i, GraphData&) { i.labelThreshold = 7; }, false},
        {"colour mode", [](GraphPainterInputs& i, GraphData&) { i.colorMode = NodeColorMode::byAge; }, false},
        {"edge style", [](GraphPainterInputs& i, GraphData&) { i.edgeStyle = GraphEdgeStyle::straight; }, false},
        {"dark paper",
         [](GraphPainterInputs& i, GraphData&) {
             i.colorScheme = GraphColorScheme{true, Qt::black};
         },
         false},
        {"a node's colour", [](GraphPainterInputs&, GraphData& d) { d.nodes()[3].color = QColor(Qt::red); }, false},
        {"the current note", [](GraphPainterInputs&, GraphData& d) { d.setCurrentNote(QStringLiteral("n5")); }, false},
        {"an edge's group", [](GraphPainterInputs&, GraphData& d) { d.edges()[0].sameGroup = !d.edges()[0].sameGroup; },
         false},
        {"another graph", [&](GraphPainterInputs& i, GraphData&) { i.graphData = generated(30, view); }, false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<GraphData> data = generated(30, view);
        GraphPainterInputs in = inputsFor(data, view);
        const auto scene = GraphEdgeScene::make(in, measured);
        EXPECT_TRUE(scene->holds(in));
        c.change(in, *data);
        EXPECT_EQ(scene->holds(in), c.holds) << c.what;
    }
    // Pills end their edges at their widths: a renamed pill starts a new scene.
    std::shared_ptr<GraphData> data = generated(30, view);
    GraphPainterInputs pills = inputsFor(data, view);
    pills.nodeShape = GraphNodeShape::pill;
    const auto scene = GraphEdgeScene::make(pills, measured);
    EXPECT_TRUE(scene->holds(pills));
    data->nodes()[1].title = QStringLiteral("Renamed at some length");
    EXPECT_FALSE(scene->holds(pills));
}
