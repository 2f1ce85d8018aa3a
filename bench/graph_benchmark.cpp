// The note graph on a generated vault of 2,000 notes and 4,000 links: building the graph and
// its first frame, one animation frame on the UI thread (the worker's newest places taken and
// the repaint, while the simulation ticks on its worker and the edges are drawn on another),
// the same with the edges drawn in the frame, the same done on one thread, and frames with
// every label shown and with pills. Painted offscreen into a 1600 x 1000 image.

#include "core/graph/graph_building.h"
#include "core/graph/graph_edge_layer_worker.h"
#include "core/graph/graph_layout.h"
#include "core/graph/graph_layout_worker.h"
#include "core/graph/graph_page_state.h"
#include "core/graph/graph_painter.h"
#include "utils/seeded_random.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace skerrow;

namespace {

constexpr const char* kUsage =
    "usage: graph_benchmark [Google Benchmark flags]\n"
    "The note graph on 2,000 generated notes and 4,000 links, painted offscreen at 1600 x 1000:\n"
    "BM_BuildAndFirstFrame (graph, colours, simulation and the first paint; aim <= 300 ms),\n"
    "BM_AnimationTick (a tick of the running layout on the UI thread: the layout worker's newest\n"
    "places taken, the newest layer of edges, nodes and labels the edge worker drew blitted, the\n"
    "repaint and the next layer asked for with its nodes recorded; until the first layer comes the\n"
    "settled frame painted before the run is shown; aim <= 4 ms),\n"
    "BM_AnimationTickEdgesInFrame (the same with the edges drawn in the frame, as before the edge\n"
    "worker), BM_TickAndRepaintOneThread (a simulation tick plus the\n"
    "repaint on one thread, as before the layout worker), BM_RepaintOnly,\n"
    "BM_RecordNodes (the nodes and labels of a running frame recorded for the edge worker),\n"
    "BM_SimulationTickOnly, BM_FrameAllLabels\n"
    "(every title shown) and BM_FramePills; the graph page's BM_SearchKeystroke, BM_TagFilterChange\n"
    "and BM_StatisticsCard on the same notes.\n"
    "  --frame FILE.png  write the frame BM_RepaintOnly paints (after 300 ticks) to FILE.png and exit\n";

constexpr int kNotes = 2000;
constexpr int kLinks = 4000;
const QSizeF kView(1600, 1000);

struct Vault {
    std::vector<GraphNoteInput> notes;
    GraphLinkTable links;
};

const Vault& vault() {
    static const Vault v = [] {
        Vault out;
        SeededRandom random(7);
        const QStringList tags = {"work", "home", "reading", "ideas", "travel", "code"};
        for (int i = 0; i < kNotes; ++i)
            out.notes.push_back(GraphNoteInput{QStringLiteral("note-%1").arg(i),
                                               QStringLiteral("Generated note number %1").arg(i),
                                               1'600'000'000'000 + qint64(i) * 3'600'000,
                                               {tags[int(random.nextBelow(6))]}});
        // Hubs get more: a link goes to a low-numbered note half of the time.
        for (int k = 0; k < kLinks; ++k) {
            const int from = int(random.nextBelow(kNotes));
            const int to = random.nextDouble() < 0.5 ? int(random.nextBelow(60)) : int(random.nextBelow(kNotes));
            out.links.links[QStringLiteral("note-%1").arg(from)] << QStringLiteral("note-%1").arg(to);
        }
        return out;
    }();
    return v;
}

GraphPainterInputs frameInputs(std::shared_ptr<GraphData> g, const GraphCamera& camera) {
    GraphPainterInputs in;
    in.graphData = std::move(g);
    in.scale = camera.scale;
    in.offset = camera.offset;
    return in;
}

void paintInto(QImage& image, const GraphPainterInputs& in, GraphTextCache& cache) {
    if (!in.paintsPaper) image.fill(Qt::white);
    QPainter p(&image);
    GraphPainter painter(in, &cache);
    painter.paint(p, QSizeF(image.size()));
}

// The simulation's places copied onto the graph's nodes, as the view does on each tick.
void copyPlaces(GraphData& g, const ForceSimulation& sim, std::vector<int>& index) {
    if (index.size() != g.nodes().size()) {
        index.clear();
        for (const GraphNode& n : g.nodes()) index.push_back(sim.nodeIndex(n.id));
    }
    for (std::size_t k = 0; k < index.size(); ++k)
        if (index[k] >= 0) {
            const QPointF at = sim.positionAt(index[k]);
            g.nodes()[k].x = at.x();
            g.nodes()[k].y = at.y();
        }
}

struct Laid {
    std::shared_ptr<GraphData> graph;
    std::unique_ptr<ForceSimulation> simulation;
    std::vector<int> index;
};

Laid laidOut(int ticks) {
    Laid l;
    l.graph = buildGraphData(vault().notes, &vault().links, QStringLiteral("note-0"), false);
    assignNodeColors(*l.graph, vault().notes, NodeColorMode::byDegree);
    l.simulation = makeGraphSimulation(*l.graph, GraphNodeShape::dot, kView, nullptr);
    for (int i = 0; i < ticks; ++i) l.simulation->tick();
    copyPlaces(*l.graph, *l.simulation, l.index);
    return l;
}

void BM_BuildAndFirstFrame(benchmark::State& state) {
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        GraphTextCache cache;  // a new view shapes its titles anew
        std::shared_ptr<GraphData> g = buildGraphData(vault().notes, &vault().links, QStringLiteral("note-0"), false);
        assignNodeColors(*g, vault().notes, NodeColorMode::uniform);
        computeSameGroup(*g);
        auto sim = makeGraphSimulation(*g, GraphNodeShape::dot, kView, nullptr);
        std::vector<int> index;
        copyPlaces(*g, *sim, index);
        paintInto(image, frameInputs(g, GraphCamera{1, QPointF()}), cache);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["edges"] = double(buildGraphData(vault().notes, &vault().links, std::nullopt, false)->edges().size());
}
BENCHMARK(BM_BuildAndFirstFrame)->Unit(benchmark::kMillisecond);

// Waits, untimed, for the layout worker's next places and puts them on the graph's nodes.
void takeWorkerPlaces(benchmark::State& state, GraphLayoutWorker& worker, Laid& l) {
    state.PauseTiming();
    std::optional<GraphLayoutWorker::Frame> frame;
    while (!(frame = worker.take())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.ResumeTiming();
    auto& nodes = l.graph->nodes();
    for (std::size_t k = 0; k < l.index.size(); ++k)
        if (const int i = l.index[k]; i >= 0) {
            nodes[k].x = frame->positions[std::size_t(i)].x();
            nodes[k].y = frame->positions[std::size_t(i)].y();
        }
}

// The UI thread's work in a tick while the layout runs, as the view does it: the layout worker
// ticks on its own thread at the view's pace, and each timed tick takes its newest places and the
// newest layer the edge worker drew (edges, nodes and labels), repaints (the layer blitted and
// placed by the camera) and asks for the layer of these places with their nodes and labels
// recorded. Until the run's first layer comes the frame shows the settled frame painted before
// the run, and the ticks do not paint for their places but ask for the layer themselves (the wait
// for a new tick is not timed: the view paints only when places came).
void BM_AnimationTick(benchmark::State& state) {
    Laid l = laidOut(int(state.range(0)));
    const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    // The settled frame shown before the run, drawn in full into the image the view keeps of it
    // (the view's titles are shaped by now).
    GraphPainterInputs settled = frameInputs(l.graph, camera);
    settled.paintsPaper = true;
    auto settledFrame = std::make_shared<GraphEdgeImage>();
    GraphPainter::paintFrame(settled, cache, kView, 1, *settledFrame);
    std::shared_ptr<const GraphEdgeImage> shown = settledFrame;
    GraphPainterInputs running = frameInputs(l.graph, camera);
    running.layoutRunning = true;
    running.paintsPaper = true;  // as the view: its paper is the layer's, or its own fill
    GraphEdgeLayerWorker edges;
    std::shared_ptr<const GraphEdgeScene> scene = GraphEdgeScene::make(running, cache);
    const int generation = edges.setScene(scene);
    std::shared_ptr<const GraphEdgeImage> layer;
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, kGraphTickMs);
    worker.start(std::move(l.simulation));
    const int layersBefore = cache.edgeLayerRenders();
    const int ticksBefore = worker.ticksMade();
    int blitted = 0, withNodes = 0, recorded = 0, kept = 0, painted = 0;
    const int spritesBefore = cache.spritesMade();
    std::chrono::duration<double, std::milli> paintTime{}, recordTime{};
    const auto ask = [&] {
        const auto start = std::chrono::steady_clock::now();
        if (edges.idle()) {
            edges.request(generation, GraphEdgeLayerWorker::requestFor(running, cache, kView, 1));
            ++recorded;
        }
        recordTime += std::chrono::steady_clock::now() - start;
    };
    bool first = true;  // the run's start paints
    for (auto _ : state) {
        takeWorkerPlaces(state, worker, l);
        if (!scene->holds(running)) state.SkipWithError("the scene changed");
        if (auto fresh = edges.take()) layer = std::move(fresh);
        // With a layer the places moved are painted over the newest one; waiting for the first
        // layer, the tick asks for it instead.
        if (!layer) ask();
        if (layer || first) {
            running.edgeImage = layer ? layer : shown;
            if (layer) ++blitted;
            else ++kept;
            if (layer && layer->withNodes) ++withNodes;
            const auto start = std::chrono::steady_clock::now();
            paintInto(image, running, cache);
            paintTime += std::chrono::steady_clock::now() - start;
            if (layer) shown = layer;
            ++painted;
            ask();
        }
        first = false;
        benchmark::DoNotOptimize(image.constBits());
    }
    const int ticks = worker.ticksMade() - ticksBefore;
    worker.stop();
    edges.stop();
    // Per tick: frames that drew their edges themselves, frames painted, frames that blitted the
    // edge worker's layer and that showed the settled frame before the first layer came; the
    // layers it drew and the layout worker's ticks.
    state.counters["edgeRedraws"] = double(cache.edgeLayerRenders() - layersBefore) / double(state.iterations());
    state.counters["painted"] = double(painted) / double(state.iterations());
    state.counters["blitted"] = double(blitted) / double(state.iterations());
    state.counters["keptFrames"] = kept;
    state.counters["withNodes"] = double(withNodes) / double(state.iterations());
    // Of a tick's time, in ms: the paint (blits) and the recording of the nodes and labels for
    // the next layer.
    state.counters["paintMs"] = paintTime.count() / double(state.iterations());
    state.counters["recordMs"] = recordTime.count() / double(state.iterations());
    // Ticks that recorded nodes for the worker (it was idle), and dot or title images made.
    state.counters["recorded"] = double(recorded) / double(state.iterations());
    state.counters["spritesMade"] = double(cache.spritesMade() - spritesBefore) / double(state.iterations());
    state.counters["layersDrawn"] = edges.layersDrawn();
    state.counters["workerTicks"] = ticks;
}
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(60)->Arg(300);

// As above with the edges drawn in the frame (at half resolution while nodes move a pixel), as
// the view did before the edge worker.
void BM_AnimationTickEdgesInFrame(benchmark::State& state) {
    Laid l = laidOut(int(state.range(0)));
    const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    paintInto(image, frameInputs(l.graph, camera), cache);
    GraphPainterInputs running = frameInputs(l.graph, camera);
    running.layoutRunning = true;  // as the view paints while the layout moves
    paintInto(image, running, cache);
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, kGraphTickMs);
    worker.start(std::move(l.simulation));
    const int layersBefore = cache.edgeLayerRenders();
    const int ticksBefore = worker.ticksMade();
    for (auto _ : state) {
        takeWorkerPlaces(state, worker, l);
        paintInto(image, running, cache);
        benchmark::DoNotOptimize(image.constBits());
    }
    const int ticks = worker.ticksMade() - ticksBefore;
    worker.stop();
    // How many frames drew their edges again (nodes moved a pixel), and the worker's ticks.
    state.counters["edgeRedraws"] = double(cache.edgeLayerRenders() - layersBefore) / double(state.iterations());
    state.counters["workerTicks"] = ticks;
}
BENCHMARK(BM_AnimationTickEdgesInFrame)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(60)->Arg(300);

// The frame as it was before the worker: the simulation's tick and the repaint on one thread.
void BM_TickAndRepaintOneThread(benchmark::State& state) {
    Laid l = laidOut(int(state.range(0)));
    const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    paintInto(image, frameInputs(l.graph, camera), cache);
    GraphPainterInputs running = frameInputs(l.graph, camera);
    running.layoutRunning = true;
    for (auto _ : state) {
        l.simulation->tick();
        copyPlaces(*l.graph, *l.simulation, l.index);
        paintInto(image, running, cache);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TickAndRepaintOneThread)->Unit(benchmark::kMillisecond)->Arg(300);

void BM_RepaintOnly(benchmark::State& state) {
    Laid l = laidOut(int(state.range(0)));
    const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    paintInto(image, frameInputs(l.graph, camera), cache);  // the view's titles are shaped by now
    for (auto _ : state) {
        paintInto(image, frameInputs(l.graph, camera), cache);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->Arg(300);

// The nodes and labels of a running frame recorded for the edge worker (the UI thread's share).
void BM_RecordNodes(benchmark::State& state) {
    Laid l = laidOut(300);
    const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    GraphPainterInputs running = frameInputs(l.graph, camera);
    running.layoutRunning = true;
    paintInto(image, running, cache);
    GraphDrawOps ops;
    for (auto _ : state) {
        GraphPainter::recordNodes(running, cache, kView, 1, ops);
        benchmark::DoNotOptimize(ops.data());
    }
    state.counters["ops"] = double(ops.size());
}
BENCHMARK(BM_RecordNodes)->Unit(benchmark::kMillisecond);

void BM_SimulationTickOnly(benchmark::State& state) {
    Laid l = laidOut(int(state.range(0)));
    for (auto _ : state) l.simulation->tick();
}
BENCHMARK(BM_SimulationTickOnly)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(60)->Arg(300);

void frame(benchmark::State& state, LabelMode labels, GraphNodeShape shape) {
    Laid l = laidOut(300);
    // Zoomed in past 0.5 so that dots are labelled; the whole graph is still painted.
    GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
    camera.scale = std::max(camera.scale, 0.6);
    GraphPainterInputs in = frameInputs(l.graph, camera);
    in.labelMode = labels;
    in.nodeShape = shape;
    QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
    GraphTextCache cache;
    paintInto(image, in, cache);
    int labelled = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        GraphPainter painter(in, &cache);
        painter.paint(p, QSizeF(image.size()));
        labelled = int(painter.placedLabels().size());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["labels"] = labelled;
}

void BM_FrameAllLabels(benchmark::State& state) { frame(state, LabelMode::all, GraphNodeShape::dot); }
BENCHMARK(BM_FrameAllLabels)->Unit(benchmark::kMillisecond);

void BM_FramePills(benchmark::State& state) { frame(state, LabelMode::important, GraphNodeShape::pill); }
BENCHMARK(BM_FramePills)->Unit(benchmark::kMillisecond);

// The graph page's state on the same vault: a search keystroke (matches recounted over the shown
// notes) and a tag filter change (the dimmed set worked out again), without the view.
void BM_SearchKeystroke(benchmark::State& state) {
    auto notes = std::make_shared<const std::vector<GraphNoteInput>>(vault().notes);
    GraphPageState page(notes, std::nullopt, &vault().links, nullptr);
    page.setSearchOpen(true);
    int i = 0;
    for (auto _ : state) {
        page.performSearch(i++ % 2 ? QStringLiteral("number 1") : QStringLiteral("number 12"));
        benchmark::DoNotOptimize(page.searchMatches().size());
    }
    state.counters["matches"] = double(page.searchMatches().size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_TagFilterChange(benchmark::State& state) {
    auto notes = std::make_shared<const std::vector<GraphNoteInput>>(vault().notes);
    GraphTagTable tags;
    tags.tags = {{"work", "work"}, {"home", "home"}, {"code", "code"}};
    tags.parents = {{"code", {"work"}}};
    GraphPageState page(notes, std::nullopt, &vault().links, &tags);
    for (auto _ : state) {
        page.toggleTag(QStringLiteral("work"));
        benchmark::DoNotOptimize(page.dimmedNodeIds().size());
    }
}
BENCHMARK(BM_TagFilterChange)->Unit(benchmark::kMicrosecond);

void BM_StatisticsCard(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(computeStats(vault().notes, &vault().links).links);
}
BENCHMARK(BM_StatisticsCard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--frame") == 0) {
            if (i + 1 >= argc) {
                std::fputs("graph_benchmark: --frame needs a file name\n", stderr);
                return 2;
            }
            Laid l = laidOut(300);
            const GraphCamera camera = fitCamera(*l.graph, kView).value_or(GraphCamera{});
            QImage image(kView.toSize(), QImage::Format_ARGB32_Premultiplied);
            GraphTextCache cache;
            paintInto(image, frameInputs(l.graph, camera), cache);
            if (!image.save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
                std::fprintf(stderr, "graph_benchmark: cannot write %s\n", argv[i + 1]);
                return 2;
            }
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
