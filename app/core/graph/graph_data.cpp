#include "core/graph/graph_data.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

GraphData::GraphData(std::vector<GraphNode> nodes, std::vector<GraphEdge> edges)
    : nodes_(std::move(nodes)), edges_(std::move(edges)) {
    nodeMap_.reserve(qsizetype(nodes_.size()));
    for (std::size_t i = 0; i < nodes_.size(); ++i) nodeMap_.insert(nodes_[i].id, int(i));  // a later id wins
    for (GraphEdge& e : edges_) {
        e.sourceNode = getNode(e.source);
        e.targetNode = getNode(e.target);
    }
    computeRadii();
}

GraphNode* GraphData::getNode(const QString& id) {
    const auto it = nodeMap_.constFind(id);
    return it == nodeMap_.constEnd() ? nullptr : &nodes_[std::size_t(*it)];
}

const GraphNode* GraphData::getNode(const QString& id) const { return const_cast<GraphData*>(this)->getNode(id); }

void GraphData::setCurrentNote(const std::optional<QString>& id) {
    for (GraphNode& n : nodes_) n.isCurrent = id && n.id == *id;
}

QSet<QString> GraphData::getConnectedNodeIds(const QString& id) const {
    QSet<QString> out;
    for (const GraphEdge& e : edges_) {
        if (e.source == id)
            out.insert(e.target);
        else if (e.target == id)
            out.insert(e.source);
    }
    return out;
}

double GraphData::largestRadius(int nodeCount) { return nodeCount < 30 ? 18 : nodeCount < 150 ? 26 : 34; }

void GraphData::computeRadii() {
    if (nodes_.empty()) return;
    int maxDegree = 0;
    for (const GraphNode& n : nodes_) maxDegree = std::max(maxDegree, n.degree());
    const double largest = largestRadius(int(nodes_.size()));
    for (GraphNode& n : nodes_)
        n.radius = maxDegree == 0 ? 5 : 3 + (largest - 3) * std::sqrt(double(n.degree()) / maxDegree);
}

}  // namespace skerrow
