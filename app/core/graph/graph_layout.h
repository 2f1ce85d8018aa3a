#pragma once

// Placing the note graph: the layout request with its tuning, the grouped pre-layout, a new
// simulation that carries the previous run's positions and pins, the settle rule, the fit.

#include "core/graph/graph_data.h"
#include "core/graph/graph_options.h"
#include "core/layout/force_simulation.h"
#include "core/layout/layout_types.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <optional>

namespace skerrow {

constexpr int kGraphTickMs = 16;
constexpr qint64 kGraphLayoutLimitMs = 5000;
constexpr int kGraphFlightMs = 350;
constexpr int kGraphHoverFadeMs = 200;
constexpr int kGraphIndexDebounceMs = 500;
constexpr int kGraphLongPressMs = 500;

LayoutInput graphLayoutRequest(const GraphData& graph, GraphNodeShape shape);
LayoutResult computePreLayout(const QList<LayoutNode>& nodes, const QSizeF& viewSize);
void applyGraphTuning(ForceSimulation& simulation);

// A new simulation for the graph in a box: nodes of the previous one start where they were and
// its pins that still name a node stay pinned there; new nodes start from the pre-layout.
std::unique_ptr<ForceSimulation> makeGraphSimulation(const GraphData& graph, GraphNodeShape shape,
                                                     const QSizeF& viewSize, const ForceSimulation* previous);
// The same from the places and pins of a run the caller kept (a run on another thread).
std::unique_ptr<ForceSimulation> makeGraphSimulation(const GraphData& graph, GraphNodeShape shape,
                                                     const QSizeF& viewSize, const LayoutResult& before,
                                                     const QHash<QString, QPointF>& pins);

// Settled after 20 consecutive ticks whose largest node move is below 5, applied on top of the
// simulation's own test (which also asks for a small mean move).
class GraphSettleRule {
public:
    static constexpr double kCalmMove = 5;
    static constexpr int kCalmTicks = 20;
    void reset() { calm_ = 0; }
    void observe(double largestMove) { calm_ = largestMove < kCalmMove ? calm_ + 1 : 0; }
    bool settled() const { return calm_ >= kCalmTicks; }
    int calmTicks() const { return calm_; }

private:
    int calm_ = 0;
};

QString layoutDoneLine(bool settled, qint64 elapsedMs, double lastDisplacement);

struct GraphCamera {
    double scale = 1;
    QPointF offset;
    friend bool operator==(const GraphCamera&, const GraphCamera&) = default;
};

// The camera that shows the whole graph with 40 pixels of margin; none when nothing fits.
std::optional<GraphCamera> fitCamera(const GraphData& graph, const QSizeF& viewSize);
// The camera at the present scale that brings a graph point to the view's centre.
GraphCamera centredOn(const QPointF& point, double scale, const QSizeF& viewSize);

}  // namespace skerrow
