// The tag map on 1,000 seeded tags (a forest with some second parents): the layered layout,
// one tick of the force simulation the view steps every 16 ms, and the settled view's timers.

#include "config/s.h"
#include "core/layout/force_simulation.h"
#include "core/layout/hierarchy_engine.h"
#include "core/tags/tag_map_logic.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/views/tag_graph_view.h"
#include "utils/clock.h"
#include "utils/seeded_random.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

constexpr const char* kUsage =
    "usage: tag_map_benchmark [Google Benchmark flags]\n"
    "The tag map on 1,000 seeded tags: BM_HierarchyCompute (the layered layout; aim <= 100 ms),\n"
    "BM_SimulationTick (one force tick; aim <= 4 ms) and BM_SettledViewTimers (the view in force\n"
    "mode run until calm on a manual clock; the counter timers_left must be 0).\n";

constexpr int kTags = 1000;

QList<TagNode> seededTags() {
    SeededRandom random(11);
    QList<TagNode> out;
    for (int i = 0; i < kTags; ++i) {
        TagNode n = TagNode::make(QStringLiteral("tag-%1").arg(i), QStringLiteral("tag-%1").arg(i));
        if (i > 0 && random.nextDouble() < 0.8) n.parents << QStringLiteral("tag-%1").arg(random.nextBelow(std::uint64_t(i)));
        if (i > 1 && random.nextDouble() < 0.1) {
            const QString second = QStringLiteral("tag-%1").arg(random.nextBelow(std::uint64_t(i)));
            if (!n.parents.contains(second)) n.parents << second;
        }
        out << n;
    }
    return out;
}

LayoutInput seededInput() {
    TagGraph g;
    for (const TagNode& n : seededTags()) g.addTag(n);
    LayoutInput in;
    for (const TagNode& n : g.nodes()) in.nodes << LayoutNode{n.tagId, n.name, tagmap::nodeWidth(6.0 * n.name.size()), 20, std::nullopt};
    in.edges = tagmap::collectEdges(g);
    return in;
}

void BM_HierarchyCompute(benchmark::State& state) {
    const LayoutInput in = seededInput();
    HierarchyLayoutOptions o;
    o.maxRowWidth = 0.85 * 1200;
    const HierarchyEngine engine(o);
    for (auto _ : state) benchmark::DoNotOptimize(engine.compute(in));
}
BENCHMARK(BM_HierarchyCompute)->Unit(benchmark::kMillisecond);

void BM_SimulationTick(benchmark::State& state) {
    const LayoutInput in = seededInput();
    HierarchyLayoutOptions o;
    o.maxRowWidth = 0.85 * 1200;
    const LayoutResult start = HierarchyEngine(o).compute(in);
    ForceSimulation sim(in, true, start);
    for (auto _ : state) {
        sim.tick();
        if (sim.converged()) sim.restart();
    }
}
BENCHMARK(BM_SimulationTick)->Unit(benchmark::kMillisecond);

void BM_SettledViewTimers(benchmark::State& state) {
    for (auto _ : state) {
        ScopedManualClock clock;
        TagServiceV2 service;
        service.bindLoadedGraph(seededTags().mid(0, 200));
        TagGraphView::Inputs in;
        in.tags = [&service] { return &service; };
        TagGraphView view(in);
        view.resize(1200, 800);
        view.show();
        QApplication::processEvents();
        view.switchToForce();
        int ticks = 0;
        while ((view.physicsRunning() || view.animating()) && ticks < 5000) {
            clock->advance(16);
            QApplication::processEvents();
            ++ticks;
        }
        for (int i = 0; i < 20; ++i) {
            clock->advance(16);
            QApplication::processEvents();
        }
        state.counters["ticks_to_calm"] = ticks;
        state.counters["timers_left"] = clock->pendingTimers();
    }
}
BENCHMARK(BM_SettledViewTimers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ScopedLocalization lang(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
