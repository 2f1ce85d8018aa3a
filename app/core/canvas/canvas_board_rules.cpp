#include "core/canvas/canvas_board_rules.h"

#include "core/canvas/canvas_view_math.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

bool isGroup(const CanvasNode& n) { return n.type == QLatin1String("group"); }

bool holdsHalfOpen(const CanvasNode& n, const QPointF& p) {
    return n.x <= p.x() && p.x() < n.x + n.width && n.y <= p.y() && p.y() < n.y + n.height;
}

// The unselected group of smallest area (first on ties) holding p, other than nodeId and its
// descendants: a group dropped over its own member would otherwise make a membership cycle.
const CanvasNode* smallestGroupAt(const CanvasData& board, const QPointF& p, const QSet<QString>& selected,
                                  const QString& nodeId) {
    QSet<QString> own{nodeId};
    collectGroupDescendants(board, nodeId, own);
    const CanvasNode* best = nullptr;
    for (const CanvasNode& n : board.nodes) {
        if (!isGroup(n) || own.contains(n.id) || selected.contains(n.id) || !holdsHalfOpen(n, p)) continue;
        if (!best || n.width * n.height < best->width * best->height) best = &n;
    }
    return best;
}

}  // namespace

ConnectionSide nearestSide(const QRectF& r, const QPointF& p) {
    const std::pair<double, ConnectionSide> sides[] = {
        {std::abs(p.y() - r.top()), ConnectionSide::top},
        {std::abs(p.y() - r.bottom()), ConnectionSide::bottom},
        {std::abs(p.x() - r.left()), ConnectionSide::left},
        {std::abs(p.x() - r.right()), ConnectionSide::right},
    };
    auto best = sides[0];
    for (const auto& s : sides)
        if (s.first <= best.first) best = s;
    return best.second;
}

std::optional<EdgeTarget> findEdgeTarget(const CanvasData& board, const QString& sourceId, const QPointF& p,
                                         double margin) {
    const CanvasNode* group = nullptr;
    for (const CanvasNode& n : board.nodes) {
        if (n.id == sourceId) continue;
        const bool near = n.x - margin <= p.x() && p.x() < n.x + n.width + margin && n.y - margin <= p.y() &&
                          p.y() < n.y + n.height + margin;
        if (!near) continue;
        if (!isGroup(n)) return EdgeTarget{n.id, nearestSide(n.bounds(), p)};
        if (!group || n.width * n.height < group->width * group->height) group = &n;
    }
    if (group) return EdgeTarget{group->id, nearestSide(group->bounds(), p)};
    return std::nullopt;
}

QPointF newNodeTopLeft(const QPointF& q, ConnectionSide side, const QSizeF& s) {
    switch (side) {
        case ConnectionSide::top:
            return QPointF(q.x() - s.width() / 2, q.y() - s.height() - kEdgeNewNodeGap);
        case ConnectionSide::right:
            return QPointF(q.x() + kEdgeNewNodeGap, q.y() - s.height() / 2);
        case ConnectionSide::bottom:
            return QPointF(q.x() - s.width() / 2, q.y() + kEdgeNewNodeGap);
        case ConnectionSide::left:
            return QPointF(q.x() - s.width() - kEdgeNewNodeGap, q.y() - s.height() / 2);
    }
    return q;
}

std::optional<EdgeDropResult> completeEdgeDrop(CanvasData& board, BoardIdAllocator& ids, const QString& sourceId,
                                               ConnectionSide sourceSide, const QPointF& q,
                                               const std::optional<QSizeF>& newSize,
                                               const std::optional<QString>& newColor) {
    const CanvasNode* source = board.nodeById(sourceId);
    if (!source) return std::nullopt;
    CanvasEdge edge;
    edge.fromNode = sourceId;
    edge.fromSide = connectionSideName(sourceSide);
    edge.style = board.viewport.defaultEdgeStyle;
    if (const auto target = findEdgeTarget(board, sourceId, q, kEdgeTargetMarginDropping)) {
        edge.id = ids.nextEdgeId();
        edge.toNode = target->nodeId;
        edge.toSide = connectionSideName(target->side);
        board.edges.append(edge);
        return EdgeDropResult{edge.id, std::nullopt};
    }
    const QRectF sourceBounds = source->bounds();
    if (!(QLineF(q, connectionPoint(sourceBounds, sourceSide)).length() > kEdgeNewNodeMinDistance)) return std::nullopt;
    if (board.nodes.size() >= kCanvasNodeLimit) return std::nullopt;
    CanvasNode n;
    n.id = ids.nextNodeId();
    n.type = QStringLiteral("text");
    const QSizeF size = newSize.value_or(QSizeF(140, 44));
    n.width = size.width();
    n.height = size.height();
    const QPointF topLeft = newNodeTopLeft(q, sourceSide, size);
    n.x = topLeft.x();
    n.y = topLeft.y();
    n.text = QString();
    n.color = newColor;
    // Taken after the node so that, as before, the edge's number follows the node's.
    edge.id = ids.nextEdgeId();
    edge.toNode = n.id;
    edge.toSide = connectionSideName(autoSide(n.bounds(), sourceBounds));
    board.nodes.append(n);
    board.edges.append(edge);
    return EdgeDropResult{edge.id, n.id};
}

void snapMovedSet(CanvasData& board, const QString& grabbedId, const QSet<QString>& moved) {
    const CanvasNode* grabbed = board.nodeById(grabbedId);
    if (!grabbed) return;
    const QPointF step(snapToCanvasGrid(grabbed->x) - grabbed->x, snapToCanvasGrid(grabbed->y) - grabbed->y);
    QSet<QString> all = moved;
    all.insert(grabbedId);
    for (CanvasNode& n : board.nodes) {
        if (!all.contains(n.id)) continue;
        n.x += step.x();
        n.y += step.y();
    }
}

double expandedNoteRefHeight(double collapsedHeight) { return std::clamp(collapsedHeight * 2.5, 200.0, 400.0); }

std::optional<NodeSide> hitConnectionPoint(const CanvasData& board, const QStringList& candidates, const QPointF& p) {
    QSet<QString> seen;
    for (const QString& id : candidates) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        const CanvasNode* n = board.nodeById(id);
        if (!n) continue;
        for (const auto& [side, point] : allConnectionPoints(n->bounds(), n->shape))
            if (QLineF(point, p).length() <= kConnectionPointHitRadius) return NodeSide{id, side};
    }
    return std::nullopt;
}

std::optional<QString> findParentGroupId(const CanvasData& board, const QString& id) {
    for (const CanvasNode& n : board.nodes)
        if (isGroup(n) && n.children && n.children->contains(id)) return n.id;
    return std::nullopt;
}

void collectGroupDescendants(const CanvasData& board, const QString& id, QSet<QString>& out) {
    const CanvasNode* n = board.nodeById(id);
    if (!n || !isGroup(*n) || !n->children) return;
    const QStringList children = *n->children;
    for (const QString& child : children) {
        if (out.contains(child)) continue;
        out.insert(child);
        collectGroupDescendants(board, child, out);
    }
}

QSet<QString> draggedNodeSet(const CanvasData& board, const QStringList& selection) {
    QSet<QString> moved(selection.begin(), selection.end());
    for (const QString& id : selection) collectGroupDescendants(board, id, moved);
    return moved;
}

std::optional<QString> groupDropTarget(const CanvasData& board, const QString& grabbedId,
                                       const QStringList& selection) {
    const CanvasNode* grabbed = board.nodeById(grabbedId);
    if (!grabbed) return std::nullopt;
    const QSet<QString> selected(selection.begin(), selection.end());
    const CanvasNode* group = smallestGroupAt(board, grabbed->center(), selected, grabbedId);
    if (!group || group->id == findParentGroupId(board, grabbedId)) return std::nullopt;
    return group->id;
}

static void removeFromChildren(CanvasData& board, const QString& groupId, const QString& id) {
    if (CanvasNode* g = board.nodeById(groupId); g && g->children) g->children->removeOne(id);
}

static void appendChild(CanvasNode& group, const QString& id) {
    if (!group.children) group.children = QStringList();
    if (!group.children->contains(id)) group.children->append(id);
}

bool applyGroupMembershipOnDrop(CanvasData& board, const QStringList& selection) {
    const QSet<QString> selected(selection.begin(), selection.end());
    QSet<QString> keep;
    for (const QString& id : selection) {
        const CanvasNode* n = board.nodeById(id);
        if (!n || !isGroup(*n) || !n->children) continue;
        for (const QString& child : *n->children)
            if (selected.contains(child)) keep.insert(child);
    }
    bool changed = false;
    for (const QString& id : selection) {
        if (keep.contains(id)) continue;
        const CanvasNode* n = board.nodeById(id);
        if (!n) continue;
        const CanvasNode* target = smallestGroupAt(board, n->center(), selected, id);
        const std::optional<QString> newGroup = target ? std::optional<QString>(target->id) : std::nullopt;
        const std::optional<QString> oldGroup = findParentGroupId(board, id);
        if (newGroup == oldGroup) continue;
        if (oldGroup) removeFromChildren(board, *oldGroup, id);
        if (newGroup) appendChild(*board.nodeById(*newGroup), id);
        changed = true;
    }
    return changed;
}

QList<GroupTarget> eligibleGroupTargets(const CanvasData& board, const QString& nodeId) {
    QSet<QString> excluded{nodeId};
    if (auto parent = findParentGroupId(board, nodeId)) excluded.insert(*parent);
    collectGroupDescendants(board, nodeId, excluded);
    QList<GroupTarget> out;
    for (const CanvasNode& n : board.nodes) {
        if (!isGroup(n) || excluded.contains(n.id)) continue;
        out.append({n.id, n.label && !n.label->isEmpty() ? *n.label : n.id});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const GroupTarget& a, const GroupTarget& b) { return a.label.toLower() < b.label.toLower(); });
    return out;
}

bool addNodesToGroup(CanvasData& board, const QString& groupId, const QStringList& ids) {
    const CanvasNode* group = board.nodeById(groupId);
    if (!group || !isGroup(*group)) return false;
    bool changed = false;
    for (const QString& id : ids) {
        if (id == groupId || !board.nodeById(id)) continue;
        const CanvasNode* g = board.nodeById(groupId);
        if (g->children && g->children->contains(id)) continue;
        if (auto parent = findParentGroupId(board, id)) removeFromChildren(board, *parent, id);
        appendChild(*board.nodeById(groupId), id);
        changed = true;
    }
    return changed;
}

bool removeNodesFromGroup(CanvasData& board, const QStringList& ids) {
    bool changed = false;
    for (const QString& id : ids) {
        if (auto parent = findParentGroupId(board, id)) {
            removeFromChildren(board, *parent, id);
            changed = true;
        }
    }
    return changed;
}

}  // namespace skerrow
