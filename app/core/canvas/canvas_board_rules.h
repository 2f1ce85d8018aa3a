#pragma once

// Board rules the interactive board applies when a gesture ends: where a drawn
// edge lands, where the card made by dropping an edge on empty canvas goes,
// note reference expansion, and group membership. Pure functions over a
// board; ids that match no node are skipped.

#include "core/layout/canvas_shape_path.h"
#include "models/canvas_data.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>

namespace skerrow {

inline constexpr double kEdgeTargetMarginDrawing = 24.0;
inline constexpr double kEdgeTargetMarginDropping = 16.0;
inline constexpr double kEdgeNewNodeMinDistance = 30.0;
inline constexpr double kEdgeNewNodeGap = 12.0;
inline constexpr double kConnectionPointHitRadius = 12.0;

struct EdgeTarget {
    QString nodeId;
    ConnectionSide side = ConnectionSide::left;
};

// The side of rect nearest to p; on equal distances the later of top, bottom, left, right.
ConnectionSide nearestSide(const QRectF& rect, const QPointF& p);
// The node an edge from sourceId would join at p: the first non-group node within margin,
// else the smallest such group.
std::optional<EdgeTarget> findEdgeTarget(const CanvasData& board, const QString& sourceId, const QPointF& p,
                                         double margin);
// The top-left corner of the card made at drop point q, set 12 units away from the source side.
QPointF newNodeTopLeft(const QPointF& q, ConnectionSide sourceSide, const QSizeF& size);

struct EdgeDropResult {
    QString edgeId;
    std::optional<QString> newNodeId;  // the card made on empty canvas, to select and edit
};
// Ends an edge drawn from sourceId's sourceSide at q: joins the node there, or on empty canvas
// more than 30 units from the source's side makes a text card of newSize and colour beside q.
// Nothing when neither applies, the source is gone or the board is full.
std::optional<EdgeDropResult> completeEdgeDrop(CanvasData& board, BoardIdAllocator& ids, const QString& sourceId,
                                               ConnectionSide sourceSide, const QPointF& q,
                                               const std::optional<QSizeF>& newSize,
                                               const std::optional<QString>& newColor);

// Snaps the grabbed node's corner to the grid and shifts the whole moved set by the same step.
void snapMovedSet(CanvasData& board, const QString& grabbedId, const QSet<QString>& moved);

// The height a collapsed note reference node expands to.
double expandedNoteRefHeight(double collapsedHeight);

struct NodeSide {
    QString nodeId;
    ConnectionSide side = ConnectionSide::top;
};
// The first connection point within 12 units of p among the candidates, in their order.
std::optional<NodeSide> hitConnectionPoint(const CanvasData& board, const QStringList& candidates, const QPointF& p);

// The first group in list order whose children hold id.
std::optional<QString> findParentGroupId(const CanvasData& board, const QString& id);
// Adds every descendant of id to out; cycles end.
void collectGroupDescendants(const CanvasData& board, const QString& id, QSet<QString>& out);
// The nodes a drag of the selection moves: the selection and each selected group's descendants.
QSet<QString> draggedNodeSet(const CanvasData& board, const QStringList& selection);
// The unselected group of smallest area holding the grabbed node's centre, unless it is its parent.
std::optional<QString> groupDropTarget(const CanvasData& board, const QString& grabbedId, const QStringList& selection);
// Moves each dropped node into the group under its centre (or out of its group); members of
// a selected group keep their membership. Whether anything changed.
bool applyGroupMembershipOnDrop(CanvasData& board, const QStringList& selection);

struct GroupTarget {
    QString id;
    QString label;
};
// The groups node may join: not itself, its parent or its descendants; sorted by label.
QList<GroupTarget> eligibleGroupTargets(const CanvasData& board, const QString& nodeId);
bool addNodesToGroup(CanvasData& board, const QString& groupId, const QStringList& ids);
bool removeNodesFromGroup(CanvasData& board, const QStringList& ids);

}  // namespace skerrow
