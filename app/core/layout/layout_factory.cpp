#include "core/layout/layout_factory.h"

#include "core/layout/force_simulation.h"
#include "core/layout/layered_layout_engine.h"
#include "core/layout/tree_layout_engine.h"

#include <algorithm>

namespace skerrow {

namespace {

std::shared_ptr<const LayoutEngine> treeEngine(TreeDirection direction) {
    TreeLayoutOptions o;
    o.direction = direction;
    return std::make_shared<TreeLayoutEngine>(o);
}

}  // namespace

TreeDirection LayoutFactory::detectTreeDirection(const std::optional<LayoutResult>& initial) {
    if (!initial || initial->positions.size() < 2) return TreeDirection::vertical;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const QPointF& p : initial->positions) {
        if (first) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            first = false;
            continue;
        }
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return (maxX - minX) > 1.25 * (maxY - minY) ? TreeDirection::horizontal : TreeDirection::vertical;
}

LayoutEngineResolution LayoutFactory::resolve(LayoutAlgorithm requested, const LayoutInput& input,
                                              const std::optional<LayoutResult>& initial) {
    const TopologyKind topology = TopologyDetector::analyze(input).kind;
    auto force = [&] { return std::make_shared<ForceLayoutEngine>(ForceLayoutOptions{}, initial); };
    auto layered = [] { return std::make_shared<LayeredLayoutEngine>(LayeredLayoutOptions{}); };
    switch (requested) {
    case LayoutAlgorithm::tree: return {treeEngine(TreeDirection::vertical), topology, LayoutAlgorithm::tree};
    case LayoutAlgorithm::treeHorizontal:
        return {treeEngine(TreeDirection::horizontal), topology, LayoutAlgorithm::treeHorizontal};
    case LayoutAlgorithm::layered: return {layered(), topology, LayoutAlgorithm::layered};
    case LayoutAlgorithm::forceDirected: return {force(), topology, LayoutAlgorithm::forceDirected};
    case LayoutAlgorithm::autoSelect: break;
    }
    switch (topology) {
    case TopologyKind::empty: return {force(), topology, LayoutAlgorithm::forceDirected};
    case TopologyKind::tree: {
        const TreeDirection d = detectTreeDirection(initial);
        return {treeEngine(d), topology,
                d == TreeDirection::horizontal ? LayoutAlgorithm::treeHorizontal : LayoutAlgorithm::tree};
    }
    case TopologyKind::dag:
    case TopologyKind::cyclic: return {layered(), topology, LayoutAlgorithm::layered};
    }
    return {layered(), topology, LayoutAlgorithm::layered};
}

}  // namespace skerrow
