#pragma once

// The note graph in memory: one node per shown note, one edge per linked pair. Built whole
// when the structure changes; positions, colours, groups and the current flag change in place.

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

struct GraphNode {
    QString id;
    QString title;
    double x = 0;
    double y = 0;
    int inDegree = 0;
    int outDegree = 0;
    bool isCurrent = false;
    std::optional<QColor> color;  // none: the painter's default colour
    std::optional<QString> group;  // root tag id
    double radius = 5;

    int degree() const { return inDegree + outDegree; }
};

struct GraphEdge {
    QString source;
    QString target;
    GraphNode* sourceNode = nullptr;  // set by GraphData
    GraphNode* targetNode = nullptr;
    bool sameGroup = false;

    QString key() const { return edgeKey(source, target); }
    static QString edgeKey(const QString& source, const QString& target) { return source + QStringLiteral("->") + target; }
};

class GraphData {
public:
    GraphData(std::vector<GraphNode> nodes, std::vector<GraphEdge> edges);
    // Edges point into the node list: neither copied nor moved.
    GraphData(const GraphData&) = delete;
    GraphData& operator=(const GraphData&) = delete;

    std::vector<GraphNode>& nodes() { return nodes_; }
    const std::vector<GraphNode>& nodes() const { return nodes_; }
    const std::vector<GraphEdge>& edges() const { return edges_; }
    std::vector<GraphEdge>& edges() { return edges_; }

    GraphNode* getNode(const QString& id);
    const GraphNode* getNode(const QString& id) const;
    bool isEmpty() const { return nodes_.empty(); }
    void setCurrentNote(const std::optional<QString>& id);
    QSet<QString> getConnectedNodeIds(const QString& id) const;

    // The largest radius for a graph of n nodes.
    static double largestRadius(int nodeCount);

private:
    void computeRadii();

    std::vector<GraphNode> nodes_;
    std::vector<GraphEdge> edges_;
    QHash<QString, int> nodeMap_;
};

}  // namespace skerrow
