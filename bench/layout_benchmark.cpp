// Layout engines, router, bundling and board auto-layout on seeded graphs.
// Run pinned to one core for the quoted figures: taskset -c 2 build/rel/bench/layout_benchmark

#include "core/layout/board_auto_layout.h"
#include "core/layout/edge_bundling.h"
#include "core/layout/edge_router.h"
#include "core/layout/force_simulation.h"
#include "core/layout/layered_layout_engine.h"
#include "utils/seeded_random.h"
#include "core/layout/tree_layout_engine.h"

#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

// n nodes; a spanning tree of random first parents, then extra forward edges up to m.
LayoutInput seededGraph(int n, int m, std::uint64_t seed = 42) {
    SeededRandom rng(seed);
    LayoutInput in;
    for (int i = 0; i < n; ++i)
        in.nodes.push_back({QStringLiteral("n%1").arg(i), QString(), rng.uniform(80, 200), rng.uniform(40, 80), {}});
    for (int i = 1; i < n; ++i)
        in.edges.push_back({in.nodes[int(rng.nextDouble() * i)].id, in.nodes[i].id, EdgeKind::manual});
    while (in.edges.size() < m) {
        int a = int(rng.nextDouble() * n), b = int(rng.nextDouble() * n);
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        in.edges.push_back({in.nodes[a].id, in.nodes[b].id, EdgeKind::manual});
    }
    return in;
}

const LayoutInput& graph1000() {
    static const LayoutInput g = seededGraph(1000, 1500);
    return g;
}

void BM_TreeLayout(benchmark::State& state) {
    const TreeLayoutEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.compute(graph1000()));
}
BENCHMARK(BM_TreeLayout)->Unit(benchmark::kMillisecond);

void BM_LayeredLayout(benchmark::State& state) {
    const LayeredLayoutEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.compute(graph1000()));
}
BENCHMARK(BM_LayeredLayout)->Unit(benchmark::kMillisecond);

// One tick of a simulation that has settled a while (typical of a live graph view).
void BM_ForceTick(benchmark::State& state) {
    ForceSimulation sim(graph1000(), false);
    ForceLayoutOptions o;
    sim.settings.repulsionStrength = o.repulsionStrength;
    sim.settings.springStrength = o.springStrength;
    sim.settings.gravityStrength = o.gravityStrength;
    sim.settings.nodeGap = o.nodeGap;
    for (int i = 0; i < 100; ++i) sim.tick();
    for (auto _ : state) sim.tick();
}
BENCHMARK(BM_ForceTick)->Unit(benchmark::kMillisecond);

void BM_ForceLayout(benchmark::State& state) {
    const ForceLayoutEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.compute(graph1000()));
}
BENCHMARK(BM_ForceLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine on the 1,000-node graph: ticks run, pairs of boxes that overlap, and the mean edge
// length against the mean spring rest length.
void BM_ForceLayoutQuality(benchmark::State& state) {
    const ForceLayoutEngine engine;
    const LayoutInput& g = graph1000();
    LayoutControl control;
    LayoutResult r;
    for (auto _ : state) r = engine.compute(g, control);
    QList<QRectF> boxes;
    QHash<QString, double> heights;
    for (const LayoutNode& n : g.nodes) {
        boxes.push_back(boxAround(r.positions.value(n.id), n.width, n.height));
        heights.insert(n.id, n.height);
    }
    int overlaps = 0;
    for (int i = 0; i < boxes.size(); ++i)
        for (int j = i + 1; j < boxes.size(); ++j) overlaps += boxes[i].intersects(boxes[j]) ? 1 : 0;
    double length = 0, rest = 0;
    for (const LayoutRawEdge& e : g.edges) {
        length += QLineF(r.positions.value(e.from), r.positions.value(e.to)).length();
        rest += (heights.value(e.from) + heights.value(e.to)) / 2 + ForceLayoutOptions{}.nodeGap + 24;
    }
    state.counters["ticks"] = control.steps();
    state.counters["overlaps"] = overlaps;
    state.counters["edgeToRest"] = length / rest;
}
BENCHMARK(BM_ForceLayoutQuality)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Bundling800(benchmark::State& state) {
    SeededRandom rng(42);
    QList<BundledEdgeInput> edges;
    for (int i = 0; i < 800; ++i)
        edges.push_back({QString::number(i), QPointF(rng.uniform(0, 2000), rng.uniform(0, 2000)),
                         QPointF(rng.uniform(0, 2000), rng.uniform(0, 2000))});
    for (auto _ : state) benchmark::DoNotOptimize(bundleEdges(edges));
}
BENCHMARK(BM_Bundling800)->Unit(benchmark::kMillisecond);

// Routes across a 20 x 10 field of 200 nodes, from the left column to the right one.
void BM_RouterPerEdge(benchmark::State& state) {
    QList<QRectF> nodes;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c) nodes.push_back(QRectF(c * 260, r * 180, 140, 60));
    EdgeRouterOptions o;
    o.obstacleMargin = 32;
    o.bendPenalty = 8;
    const EdgeRouter router(o);
    int i = 0;
    for (auto _ : state) {
        const QRectF& from = nodes[(i % 10) * 20];
        const QRectF& to = nodes[((i * 7) % 10) * 20 + 19];
        benchmark::DoNotOptimize(router.route(QPointF(from.right(), from.center().y()), QPointF(to.left(), to.center().y()),
                                              nodes, from, to));
        ++i;
    }
}
BENCHMARK(BM_RouterPerEdge)->Unit(benchmark::kMillisecond);

CanvasData seededBoard(int n) {
    const LayoutInput g = seededGraph(n, n * 3 / 2, 7);
    CanvasData d;
    SeededRandom rng(7);
    for (const LayoutNode& ln : g.nodes) {
        CanvasNode node;
        node.id = ln.id;
        node.x = rng.uniform(0, 3000);
        node.y = rng.uniform(0, 2000);
        node.width = ln.width;
        node.height = ln.height;
        d.nodes.push_back(node);
    }
    int k = 0;
    for (const LayoutRawEdge& e : g.edges) {
        CanvasEdge edge;
        edge.id = QStringLiteral("e%1").arg(k++);
        edge.fromNode = e.from;
        edge.toNode = e.to;
        d.edges.push_back(edge);
    }
    return d;
}

void BM_AutoLayout200(benchmark::State& state) {
    const CanvasData board = seededBoard(200);
    const LayoutAlgorithm algorithm = LayoutAlgorithm(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CanvasData copy = board;
        state.ResumeTiming();
        benchmark::DoNotOptimize(BoardAutoLayout::run(copy, algorithm));
    }
}
BENCHMARK(BM_AutoLayout200)
    ->Arg(int(LayoutAlgorithm::autoSelect))
    ->Arg(int(LayoutAlgorithm::tree))
    ->Arg(int(LayoutAlgorithm::forceDirected))
    ->Unit(benchmark::kMillisecond);

}  // namespace

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
