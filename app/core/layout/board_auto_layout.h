#pragma once

// Lays out a whole whiteboard in one change: groups stand for their members,
// edges are lifted to the laid-out nodes, an engine places them, groups are
// refitted round their members, and edges get sides, detours around nodes and
// spreading of parallel curves. The board component repaints, reports the
// change once and shows the message; this class only changes the document.

#include "core/layout/layout_types.h"
#include "models/canvas_data.h"

#include <QHash>
#include <QPainterPath>

namespace skerrow {

class BoardAutoLayout {
public:
    // "auto", "tree"/"tree-tb", "tree-lr", "layered", "force"; anything else is automatic.
    static LayoutAlgorithm algorithmForMode(const QString& mode);

    struct Outcome {
        bool changed = false;          // false: fewer than two nodes to lay out, nothing touched
        bool manyNodesNotice = false;  // more than 500 layout nodes
        LayoutAlgorithm applied = LayoutAlgorithm::autoSelect;
        TopologyKind topology = TopologyKind::empty;
        int layoutNodeCount = 0;
    };
    // One run over the board, in place. An engine failure propagates before the board changes;
    // so does LayoutCancelled when control is cancelled while the engine runs.
    static Outcome run(CanvasData& board, LayoutAlgorithm requested, LayoutControl* control = nullptr);

    // "Applied tree layout (Ctrl+Z to undo)" and the like, in the current language.
    static QString appliedMessage(LayoutAlgorithm applied);
    static QString manyNodesNotice();

    using NodeMap = QHash<QString, const CanvasNode*>;
    static NodeMap nodesById(const CanvasData& board);

    static void assignEdgeSides(QList<CanvasEdge>& edges, const NodeMap& nodes, LayoutAlgorithm applied);
    static QString facingSide(const CanvasNode& node, const CanvasNode& other);
    static QString secondBestSide(const CanvasNode& node, const CanvasNode& other, const QString& current);
    static double perpCoord(const QString& side, const CanvasNode& node);
    static void routeOrRefineEdges(QList<CanvasEdge>& edges, const NodeMap& nodes,
                                   const std::optional<QString>& defaultEdgeStyle);
    static bool pathCrossesAnyRect(const QPainterPath& path, const QList<QRectF>& rects);
    static QPointF polylineArcMidpoint(const QList<QPointF>& points);
    static void separateParallelBezierEdges(QList<CanvasEdge>& edges, const NodeMap& nodes,
                                            const std::optional<QString>& defaultEdgeStyle);
    // Links the separate connected parts among the given node ids with new edges
    // "e_<base + k - 1>" from the first node; returns how many were added.
    static int connectDisconnectedComponents(CanvasData& board, const QStringList& nodeIds, qint64 idBase);
};

}  // namespace skerrow
