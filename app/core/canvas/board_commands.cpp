#include "core/canvas/board_commands.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace skerrow {

namespace {

template <typename Fn>
bool restyle(CanvasData& board, const QStringList& targets, Fn change) {
    bool any = false;
    for (const QString& id : targets) {
        auto it = std::find_if(board.nodes.begin(), board.nodes.end(), [&](const CanvasNode& n) { return n.id == id; });
        if (it == board.nodes.end()) continue;
        CanvasNode copy = it->copyWith({});
        change(copy);
        *it = std::move(copy);
        any = true;
    }
    return any;
}

QList<CanvasNode*> collect(CanvasData& board, const QStringList& ids) {
    QList<CanvasNode*> out;
    for (const QString& id : ids)
        if (CanvasNode* n = board.nodeById(id)) out.append(n);
    return out;
}

CanvasEdge* edge(CanvasData& board, const QString& id) { return board.edgeById(id); }

}  // namespace

QStringList batchTargets(const BoardSelection& selection, const QString& id) {
    if (selection.nodes.contains(id) && selection.nodes.size() > 1) return selection.nodes;
    return {id};
}

bool applyNodeColor(CanvasData& board, const QStringList& targets, const std::optional<QString>& color) {
    return restyle(board, targets, [&](CanvasNode& n) { n.color = color; });
}

bool applyNodeShape(CanvasData& board, const QStringList& targets, CanvasMenuAction action) {
    const QString shape = shapeForAction(action);
    return restyle(board, targets, [&](CanvasNode& n) { n.shape = shape; });
}

bool applyNodeBorder(CanvasData& board, const QStringList& targets, CanvasMenuAction action) {
    const QString border = borderForAction(action);
    return restyle(board, targets, [&](CanvasNode& n) { n.borderStyle = border; });
}

bool applyStylePreset(CanvasData& board, const QStringList& targets, const CanvasStylePreset& preset,
                      std::optional<QString>& lastNodeColor) {
    const bool any = restyle(board, targets, [&](CanvasNode& n) {
        n.color = preset.color;
        n.shape = preset.shape;
        n.borderStyle = preset.borderStyle;
    });
    if (preset.color) lastNodeColor = preset.color;
    return any;
}

std::optional<QString> badgeFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // A pasted page would otherwise become a badge drawn on the card and stored with it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? trimmed.left(end) : trimmed;
}

bool applyEmojiBadge(CanvasData& board, const QStringList& targets, const std::optional<QString>& text) {
    const std::optional<QString> badge = text ? badgeFromText(*text) : std::nullopt;
    return restyle(board, targets, [&](CanvasNode& n) { n.emojiBadge = badge; });
}

bool alignNodes(CanvasData& board, const QStringList& selected, BoardAlign align) {
    const QList<CanvasNode*> nodes = collect(board, selected);
    if (nodes.size() < 2) return false;
    double ref = 0;
    switch (align) {
        case BoardAlign::left: ref = std::numeric_limits<double>::max(); for (auto* n : nodes) ref = std::min(ref, n->x); break;
        case BoardAlign::right: ref = std::numeric_limits<double>::lowest(); for (auto* n : nodes) ref = std::max(ref, n->x + n->width); break;
        case BoardAlign::top: ref = std::numeric_limits<double>::max(); for (auto* n : nodes) ref = std::min(ref, n->y); break;
        case BoardAlign::bottom: ref = std::numeric_limits<double>::lowest(); for (auto* n : nodes) ref = std::max(ref, n->y + n->height); break;
        case BoardAlign::centerH: for (auto* n : nodes) ref += n->x + n->width / 2; break;
        case BoardAlign::centerV: for (auto* n : nodes) ref += n->y + n->height / 2; break;
    }
    const double count = double(nodes.size());
    for (CanvasNode* n : nodes) {
        switch (align) {
            case BoardAlign::left: n->x = ref; break;
            case BoardAlign::right: n->x = ref - n->width; break;
            case BoardAlign::top: n->y = ref; break;
            case BoardAlign::bottom: n->y = ref - n->height; break;
            case BoardAlign::centerH: n->x = ref / count - n->width / 2; break;
            case BoardAlign::centerV: n->y = ref / count - n->height / 2; break;
        }
    }
    return true;
}

bool alignNodesByName(CanvasData& board, const QStringList& selected, const QString& name) {
    static const struct {
        const char* name;
        BoardAlign align;
    } names[] = {{"left", BoardAlign::left},       {"right", BoardAlign::right},       {"top", BoardAlign::top},
                 {"bottom", BoardAlign::bottom},   {"center-h", BoardAlign::centerH}, {"center-v", BoardAlign::centerV}};
    for (const auto& n : names)
        if (name == QLatin1String(n.name)) return alignNodes(board, selected, n.align);
    return false;
}

std::optional<BoardAlign> boardAlignForAction(CanvasMenuAction action) {
    switch (action) {
        case CanvasMenuAction::alignLeft: return BoardAlign::left;
        case CanvasMenuAction::alignRight: return BoardAlign::right;
        case CanvasMenuAction::alignTop: return BoardAlign::top;
        case CanvasMenuAction::alignBottom: return BoardAlign::bottom;
        case CanvasMenuAction::alignCenterH: return BoardAlign::centerH;
        case CanvasMenuAction::alignCenterV: return BoardAlign::centerV;
        default: return std::nullopt;
    }
}

bool distributeNodes(CanvasData& board, const QStringList& selected, bool horizontal) {
    QList<CanvasNode*> nodes = collect(board, selected);
    if (nodes.size() <= 2) return false;
    auto pos = [horizontal](CanvasNode* n) -> double& { return horizontal ? n->x : n->y; };
    auto size = [horizontal](const CanvasNode* n) { return horizontal ? n->width : n->height; };
    std::stable_sort(nodes.begin(), nodes.end(), [&](CanvasNode* a, CanvasNode* b) { return pos(a) < pos(b); });
    double total = 0;
    for (CanvasNode* n : nodes) total += size(n);
    CanvasNode* first = nodes.first();
    CanvasNode* last = nodes.last();
    const double gap = (pos(last) + size(last) - pos(first) - total) / double(nodes.size() - 1);
    double p = pos(first) + size(first) + gap;
    for (qsizetype i = 1; i + 1 < nodes.size(); ++i) {
        pos(nodes[i]) = p;
        p += size(nodes[i]) + gap;
    }
    return true;
}

bool setNodesCollapsed(CanvasData& board, const QStringList& targets, bool collapse) {
    bool changed = false;
    for (CanvasNode* n : collect(board, targets)) {
        if (n->type == u"group") continue;
        if (collapse && !n->collapsed) {
            n->expandedHeight = n->height;
            n->collapsed = true;
            n->height = 36;
            changed = true;
        } else if (!collapse && n->collapsed) {
            n->collapsed = false;
            n->height = n->expandedHeight.value_or(120);
            n->expandedHeight.reset();
            changed = true;
        }
    }
    return changed;
}

bool anyCollapsed(const CanvasData& board, const QStringList& ids) {
    for (const QString& id : ids)
        if (const CanvasNode* n = board.nodeById(id); n && n->collapsed) return true;
    return false;
}

bool setEdgeStrokeWidth(CanvasData& board, const QString& id, double width) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    e->strokeWidth = width;
    return true;
}

bool toggleEdgeDashed(CanvasData& board, const QString& id) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    if (e->dashed.value_or(false)) e->dashed.reset();
    else e->dashed = true;
    return true;
}

bool setEdgeArrowMode(CanvasData& board, const QString& id, const QString& mode) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    e->arrowMode = mode;
    return true;
}

bool setEdgeStyle(CanvasData& board, const QString& id, const QString& style) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    e->style = style;
    return true;
}

bool setEdgeColor(CanvasData& board, const QString& id, const std::optional<QString>& color) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    e->color = color;
    return true;
}

bool reverseEdge(CanvasData& board, const QString& id) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    std::optional<QList<QPointF>> points = e->waypoints;
    if (points) std::reverse(points->begin(), points->end());
    *e = e->copyWith({.fromNode = e->toNode, .toNode = e->fromNode, .fromSide = e->toSide, .toSide = e->fromSide,
                      .waypoints = points});
    return true;
}

bool setEdgeLabel(CanvasData& board, const QString& id, const QString& text) {
    CanvasEdge* e = edge(board, id);
    if (!e) return false;
    CanvasEdge copy = e->copyWith({});
    copy.label = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    *e = std::move(copy);
    return true;
}

bool setGroupLabel(CanvasData& board, const QString& nodeId, const QString& text) {
    CanvasNode* n = board.nodeById(nodeId);
    if (!n) return false;
    *n = n->copyWith({.label = text});
    return true;
}

QString defaultEdgeStyle(const CanvasData& board) {
    return board.viewport.defaultEdgeStyle.value_or(QStringLiteral("bezier"));
}

void setDefaultEdgeStyle(CanvasData& board, const QString& style) { board.viewport.defaultEdgeStyle = style; }

int edgesWithCustomStyleCount(const CanvasData& board) {
    return int(std::count_if(board.edges.begin(), board.edges.end(), [](const CanvasEdge& e) { return e.style.has_value(); }));
}

int applyDefaultEdgeStyleToAll(CanvasData& board) {
    int n = 0;
    for (CanvasEdge& e : board.edges)
        if (e.style) {
            e.style.reset();
            ++n;
        }
    return n;
}

bool copySelected(const CanvasData& board, const BoardSelection& selection, BoardClipboard& clipboard) {
    if (selection.nodes.isEmpty()) return false;
    QList<CanvasNode> nodes;
    for (const QString& id : selection.nodes)
        if (const CanvasNode* n = board.nodeById(id)) nodes.append(n->copyWith({}));
    const QSet<QString> chosen(selection.nodes.begin(), selection.nodes.end());
    QList<CanvasEdge> edges;
    for (const CanvasEdge& e : board.edges)
        if (chosen.contains(e.fromNode) && chosen.contains(e.toNode)) edges.append(e.copyWith({}));
    clipboard.nodes = std::move(nodes);
    clipboard.edges = std::move(edges);
    return true;
}

BoardChange pasteFromClipboard(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard,
                               BoardIdAllocator& ids) {
    if (!clipboard.hasNodes()) return {};
    const qsizetype before = board.nodes.size();
    if (before >= kCanvasNodeLimit) return {};
    // Ids come from the allocator: clock-made ids could equal ids already on the board.
    QHash<QString, QString> newIds;
    for (const CanvasNode& n : *clipboard.nodes)
        if (!newIds.contains(n.id)) newIds.insert(n.id, ids.nextNodeId());
    QList<CanvasNode> made;
    for (const CanvasNode& n : *clipboard.nodes) {
        CanvasNode copy = n.copyWith({.id = newIds.value(n.id), .x = boardCoordinate(n.x + 30), .y = boardCoordinate(n.y + 30)});
        if (copy.children) {
            QStringList kids;
            for (const QString& c : *copy.children) kids.append(newIds.value(c, c));
            copy.children = kids;
        }
        made.append(std::move(copy));
    }
    const qsizetype room = kCanvasNodeLimit - before;
    if (made.size() > room) made.resize(room);
    QSet<QString> kept;
    for (const CanvasNode& n : made) kept.insert(n.id);
    QList<CanvasEdge> edges;
    for (const CanvasEdge& e : clipboard.edges) {
        const QString from = newIds.value(e.fromNode), to = newIds.value(e.toNode);
        if (!kept.contains(from) || !kept.contains(to)) continue;
        edges.append(e.copyWith({.id = ids.nextEdgeId(), .fromNode = from, .toNode = to}));
    }
    board.nodes.append(made);
    board.edges.append(edges);
    selection.nodes.clear();
    for (const CanvasNode& n : made) selection.nodes.append(n.id);
    selection.edges.clear();
    selection.editingNodeId.reset();
    clipboard.nodes = made;
    clipboard.edges = edges;
    return {true, true};
}

BoardChange deleteSelected(CanvasData& board, BoardSelection& selection) {
    const QSet<QString> nodes(selection.nodes.begin(), selection.nodes.end());
    const QSet<QString> edges(selection.edges.begin(), selection.edges.end());
    const QSet<QString> decorations(selection.decorations.begin(), selection.decorations.end());
    board.edges.removeIf([&](const CanvasEdge& e) {
        return edges.contains(e.id) || nodes.contains(e.fromNode) || nodes.contains(e.toNode);
    });
    board.nodes.removeIf([&](const CanvasNode& n) { return nodes.contains(n.id); });
    for (CanvasNode& n : board.nodes)
        if (n.children) n.children->removeIf([&](const QString& c) { return nodes.contains(c); });
    board.decorations.removeIf([&](const Decoration& d) { return decorations.contains(d.id); });
    clearSelection(selection);
    return {true, true};
}

BoardChange cutSelected(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard) {
    copySelected(board, selection, clipboard);
    return deleteSelected(board, selection);
}

BoardChange duplicateSelected(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard,
                              BoardIdAllocator& ids) {
    copySelected(board, selection, clipboard);
    return pasteFromClipboard(board, selection, clipboard, ids);
}

BoardChange groupSelected(CanvasData& board, BoardSelection& selection, BoardIdAllocator& ids) {
    if (selection.nodes.size() < 2) return {};
    const QList<CanvasNode*> nodes = collect(board, selection.nodes);
    if (nodes.isEmpty()) return {};
    double l = std::numeric_limits<double>::max(), t = l;
    double r = std::numeric_limits<double>::lowest(), b = r;
    for (const CanvasNode* n : nodes) {
        l = std::min(l, n->x);
        t = std::min(t, n->y);
        r = std::max(r, n->x + n->width);
        b = std::max(b, n->y + n->height);
    }
    CanvasNode group;
    group.id = ids.nextNodeId();
    group.type = QStringLiteral("group");
    group.x = boardCoordinate(l - 20);
    group.y = boardCoordinate(t - 20);
    group.width = boardExtent(r - l + 40);
    group.height = boardExtent(b - t + 40);
    group.zIndex = -1;
    group.label = QString();
    group.children = selection.nodes;
    board.nodes.append(group);
    selection.nodes = {group.id};
    return {true, true};
}

BoardChange selectAll(const CanvasData& board, BoardSelection& selection) {
    selection.nodes.clear();
    for (const CanvasNode& n : board.nodes) selection.nodes.append(n.id);
    selection.edges.clear();
    selection.editingNodeId.reset();
    return {false, true};
}

BoardChange clearSelection(BoardSelection& selection) {
    selection.nodes.clear();
    selection.edges.clear();
    selection.decorations.clear();
    selection.editingNodeId.reset();
    selection.toolbarExpanded = false;
    return {false, true};
}

}  // namespace skerrow
