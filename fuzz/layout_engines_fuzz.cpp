// The layout engines, the edge router and edge bundling on graphs of any shape and
// any numbers (sizes and starting points include zero, negative, huge, infinite and
// not-a-number values), as the tag graph, the note graph and the boards hand them.
// Undefined behaviour, a crash or a hang is a finding; so is a result that is not
// finite for board-sized input, or a position for a node that is not in the graph.
//
// Selector byte: bits 0-2 pick tree, tree-lr, layered, force, the router or bundling;
// bit 3 lets numbers be anything, not only finite board-sized ones.

#include "fuzz_support.h"

#include "core/layout/edge_bundling.h"
#include "core/layout/edge_router.h"
#include "core/layout/force_simulation.h"
#include "core/layout/layered_layout_engine.h"
#include "core/layout/layout_factory.h"
#include "core/layout/tree_layout_engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <bit>
#include <cmath>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

constexpr int kMaxNodes = 64;
constexpr int kMaxEdges = 160;
constexpr int kForceTicks = 150;  // enough to settle a small graph, few enough to stay fast

enum Engine : unsigned char { tree, treeLr, layered, force, router, bundler, engineCount };
enum Flags : unsigned char { engineBits = 7, anyNumbers = 8 };

class Numbers {
public:
    Numbers(FuzzedDataProvider& in, bool any) : in_(in), any_(any) {}

    // Mostly board-sized values; with any numbers, sometimes raw bits of a double.
    double next(double scale) {
        const int kind = in_.ConsumeIntegralInRange(0, 7);
        if (any_ && kind == 0) return std::bit_cast<double>(in_.ConsumeIntegral<std::uint64_t>());
        if (kind == 1) return 0;
        return in_.ConsumeIntegralInRange(-2000, 2000) * scale / 1000.0;
    }
    QPointF point() { return {next(1000), next(1000)}; }
    // Whether only board-sized numbers are handed out (any others may sum past the doubles).
    bool boardSized() const { return !any_; }

private:
    FuzzedDataProvider& in_;
    bool any_;
};

struct Graph {
    LayoutInput input;
    LayoutResult initial;
};

Graph makeGraph(FuzzedDataProvider& in, Numbers& numbers) {
    Graph g;
    const int count = in.ConsumeIntegralInRange(0, kMaxNodes);
    for (int i = 0; i < count; ++i) {
        // Few distinct ids, so that repeats happen.
        const QString id = QString::number(in.ConsumeIntegralInRange(0, kMaxNodes + 8));
        std::optional<QString> group;
        if (in.ConsumeBool()) group = QString::number(in.ConsumeIntegralInRange(0, 3));
        g.input.nodes.push_back({id, id, numbers.next(200), numbers.next(120), group});
        if (in.ConsumeBool()) g.initial.positions.insert(id, numbers.point());
    }
    const int edges = in.ConsumeIntegralInRange(0, kMaxEdges);
    for (int k = 0; k < edges && in.remaining_bytes() > 0; ++k) {
        const QString from = QString::number(in.ConsumeIntegralInRange(0, kMaxNodes + 8));
        const QString to = QString::number(in.ConsumeIntegralInRange(0, kMaxNodes + 8));
        g.input.edges.push_back({from, to, EdgeKind(in.ConsumeIntegralInRange(0, 2))});
    }
    return g;
}

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

void checkResult(const Graph& g, const LayoutResult& r, bool sane, bool everyNode) {
    QSet<QString> ids;
    for (const LayoutNode& n : g.input.nodes) ids.insert(n.id);
    for (auto it = r.positions.constBegin(); it != r.positions.constEnd(); ++it) {
        check(ids.contains(it.key()), "a position only for a node of the graph");
        if (sane) check(finite(it.value()), "board-sized input gives finite positions");
    }
    if (everyNode) check(r.positions.size() == ids.size(), "every node gets a position");
    for (const LayoutRoutedEdge& e : r.routedEdges) {
        check(ids.contains(e.from) && ids.contains(e.to), "a routed edge joins nodes of the graph");
        if (sane)
            for (const QPointF& p : e.points) check(finite(p), "board-sized input gives finite routed points");
    }
}

void runEngine(const LayoutEngine& engine, const Graph& g, bool sane, bool everyNode) {
    const LayoutResult first = engine.compute(g.input);
    checkResult(g, first, sane, everyNode);
    // Pure: the same input is laid out the same way (NaN compares unequal, so only finite).
    if (sane) check(engine.compute(g.input).positions == first.positions, "the same input, the same layout");
}

void writeSeeds(const QString& folder) {
    // Raw bytes read by FuzzedDataProvider: a spread of small graphs for each engine.
    for (char selector = 0; selector < engineCount; ++selector)
        for (int variant = 0; variant < 3; ++variant) {
            QByteArray bytes(1, char(selector | (variant == 2 ? anyNumbers : 0)));
            for (int i = 0; i < 400; ++i) bytes.append(char((i * 37 + variant * 11 + selector) & 0xff));
            writeSeed(folder, bytes);
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned char flags = data[0];
    FuzzedDataProvider in(data + 1, size - 1);
    Numbers numbers(in, flags & anyNumbers);
    const int engine = (flags & engineBits) % engineCount;

    if (engine == router) {
        // The options come from code, within their meaning; only the geometry is hostile.
        EdgeRouterOptions options;
        options.obstacleMargin = in.ConsumeIntegralInRange(0, 64);
        options.bendPenalty = in.ConsumeIntegralInRange(0, 16);
        options.maxGridCells = in.ConsumeIntegralInRange(2, 400);
        options.minCellSize = in.ConsumeIntegralInRange(1, 64);
        const EdgeRouter r(options);
        const QPointF start = numbers.point(), end = numbers.point();
        QList<QRectF> obstacles;
        const int count = in.ConsumeIntegralInRange(0, 24);
        for (int i = 0; i < count; ++i) obstacles.push_back(QRectF(numbers.point(), QSizeF(numbers.next(300), numbers.next(300))));
        const QRectF source(start - QPointF(20, 20), QSizeF(40, 40)), target(end - QPointF(20, 20), QSizeF(40, 40));
        const QList<QPointF> bends = r.route(start, end, obstacles, source, target);
        if (numbers.boardSized())
            for (const QPointF& p : bends) check(finite(p), "board-sized input gives finite bends");
        return 0;
    }
    if (engine == bundler) {
        QList<BundledEdgeInput> edges;
        const int count = in.ConsumeIntegralInRange(0, 48);
        for (int i = 0; i < count; ++i) edges.push_back({QString::number(i % 40), numbers.point(), numbers.point()});
        const auto bundled = bundleEdges(edges);
        for (auto it = bundled.constBegin(); it != bundled.constEnd(); ++it) {
            check(!it.value().isEmpty(), "a bundled edge has its ends");
            if (numbers.boardSized())
                for (const QPointF& p : it.value()) check(finite(p), "board-sized input gives finite bundles");
        }
        return 0;
    }

    const Graph g = makeGraph(in, numbers);
    const bool sane = numbers.boardSized();
    switch (engine) {
    case tree:
    case treeLr: {
        TreeLayoutOptions o;
        o.direction = engine == tree ? TreeDirection::vertical : TreeDirection::horizontal;
        // Closed chains of parent links that no root reaches are left out by design.
        runEngine(TreeLayoutEngine(o), g, sane, false);
        break;
    }
    case layered: runEngine(LayeredLayoutEngine(), g, sane, true); break;
    case force: {
        ForceLayoutOptions o;
        o.maxTicks = kForceTicks;
        runEngine(ForceLayoutEngine(o, g.initial), g, sane, true);
        break;
    }
    default: break;
    }
    // The factory's choice on the same graph, as the boards make it.
    const LayoutEngineResolution resolved = LayoutFactory::resolve(LayoutAlgorithm::autoSelect, g.input, g.initial);
    check(resolved.algorithm != LayoutAlgorithm::autoSelect, "the factory names the engine it chose");
    return 0;
}
