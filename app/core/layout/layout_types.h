#pragma once

// The one vocabulary of every graph layout: requests, results, the abstract
// engine, topology detection and the diagram-intent router.

#include "utils/errors.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace skerrow {

enum class LayoutAlgorithm { autoSelect, tree, treeHorizontal, layered, forceDirected };
enum class TopologyKind { empty, tree, dag, cyclic };
enum class TreeDirection { vertical, horizontal };
enum class EdgeKind { manual, inferredPending, inferredActive };
enum class CanvasIntent {
    mindmap, hierarchy, orgChart, workflow, process, sequence, flowchart, timeline, network, relationships,
    conceptMap, diagram, unknown
};

// Names as they appear in texts: "auto", "tree", "treeHorizontal", ...
QString layoutAlgorithmName(LayoutAlgorithm a);
QString topologyKindName(TopologyKind k);
QString canvasIntentName(CanvasIntent i);

struct LayoutNode {
    QString id;
    QString label;
    double width = 0;
    double height = 0;
    std::optional<QString> group;
};

struct LayoutRawEdge {
    QString from;
    QString to;
    EdgeKind kind = EdgeKind::manual;
};

struct LayoutInput {
    QList<LayoutNode> nodes;
    QList<LayoutRawEdge> edges;
};

struct LayoutRoutedEdge {
    QString from;
    QString to;
    QList<QPointF> points;
    EdgeKind kind = EdgeKind::manual;
};

struct LayoutResult {
    QHash<QString, QPointF> positions;  // node centres
    QList<LayoutRoutedEdge> routedEdges;
    QRectF bounds;  // union of the placed boxes; the zero rectangle when nothing was placed
};

// Lets a layout running on a worker tell how far it is and be stopped from the UI thread.
class LayoutControl {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Fraction done, 0..1, and the steps (force ticks) run so far.
    void report(double fraction, int steps = 0) {
        fraction_.store(fraction, std::memory_order_relaxed);
        steps_.store(steps, std::memory_order_relaxed);
    }
    double fraction() const { return fraction_.load(std::memory_order_relaxed); }
    int steps() const { return steps_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<double> fraction_{0};
    std::atomic<int> steps_{0};
};

// A layout stopped through its LayoutControl.
class LayoutCancelled : public AppError {
public:
    LayoutCancelled() : AppError(QStringLiteral("layout cancelled")) {}
};

class LayoutEngine {
public:
    virtual ~LayoutEngine() = default;
    // Pure: never changes its input, same input gives the same result.
    virtual LayoutResult compute(const LayoutInput& input) const = 0;
    // The same, reporting progress to control and throwing LayoutCancelled once it is cancelled.
    // Engines that finish quickly only look at it before and after.
    virtual LayoutResult compute(const LayoutInput& input, LayoutControl& control) const {
        if (control.cancelled()) throw LayoutCancelled();
        LayoutResult result = compute(input);
        control.report(1.0);
        return result;
    }
};

struct TreeLayoutOptions {
    TreeDirection direction = TreeDirection::vertical;
    double siblingSpacing = 48;
    double subtreeSpacing = 72;
    double levelSpacing = 80;
};

struct LayeredLayoutOptions {
    double layerSpacing = 100;
    double nodeSpacing = 72;
    int sweeps = 16;
};

struct ForceLayoutOptions {
    double repulsionStrength = 8000;
    double springStrength = 0.04;
    double gravityStrength = 0.003;
    double nodeGap = 40;
    double convergenceThreshold = 0.8;
    int stableTicks = 50;
    int maxTicks = 1500;
    int coolingTicks = 200;
    double edgeRepulsionStrength = 4;
    double edgeClearance = 20;
};

struct LayoutEngineResolution {
    std::shared_ptr<const LayoutEngine> engine;
    TopologyKind topology = TopologyKind::empty;
    LayoutAlgorithm algorithm = LayoutAlgorithm::forceDirected;  // never autoSelect
};

struct TopologyEdge {
    QString from;
    QString to;
};

struct TopologyAnalysis {
    TopologyKind kind = TopologyKind::empty;
    QStringList rootIds;
    int componentCount = 0;
    bool hasCycle = false;
};

class TopologyDetector {
public:
    static TopologyAnalysis analyze(const QStringList& nodeIds, const QList<TopologyEdge>& edges);
    static TopologyAnalysis analyze(const LayoutInput& input);
};

struct IntentLayoutDecision {
    LayoutAlgorithm algorithm = LayoutAlgorithm::autoSelect;
    QString layoutReason;
};

class IntentLayoutRouter {
public:
    static CanvasIntent parseIntent(const std::optional<QString>& text);
    static IntentLayoutDecision pick(CanvasIntent intent, const LayoutInput& input);
    // Points edges of top-down layouts downwards and sets their sides; returns how
    // many were reversed. Edges are maps with "from", "to", "from_side", "to_side";
    // a non-text "from" or "to" is a TypeError.
    static int normalizeEdgeOrientation(QList<json::Object>& edges, const QHash<QString, QPointF>& positions,
                                        LayoutAlgorithm algorithm);
};

// The union of node boxes around centres.
QRectF boxAround(const QPointF& centre, double width, double height);

}  // namespace skerrow
