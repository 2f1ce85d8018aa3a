#pragma once

// How the note graph is drawn. Not stored: every opening of the graph starts from the defaults.

namespace skerrow {

enum class LabelMode { none, important, all };
enum class NodeColorMode { uniform, byTag, byDegree, byAge };
enum class GraphNodeShape { dot, pill };
enum class GraphEdgeStyle { followShape, straight, curved };

struct GraphDisplayOptions {
    LabelMode labelMode = LabelMode::important;
    int labelThreshold = 3;  // 1, 3 or 5
    NodeColorMode colorMode = NodeColorMode::uniform;
    GraphNodeShape nodeShape = GraphNodeShape::dot;
    GraphEdgeStyle edgeStyle = GraphEdgeStyle::followShape;
    bool edgeBundling = false;
    friend bool operator==(const GraphDisplayOptions&, const GraphDisplayOptions&) = default;
};

}  // namespace skerrow
