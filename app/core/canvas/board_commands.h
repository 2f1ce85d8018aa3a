#pragma once

// The board's editing commands over a selection: restyle, align and distribute,
// collapse, the edge setters and reversal, labels, the default edge style, the
// board's own clipboard, delete, group and the selection commands. Each is a pure
// function of the board and the selection that says what it changed, so the
// widget repaints and reports to its host once.

#include "core/canvas/canvas_menu_specs.h"
#include "models/canvas_data.h"

#include <QStringList>
#include <optional>

namespace skerrow {

struct BoardSelection {
    QStringList nodes;        // in the order they were selected
    QStringList edges;
    QStringList decorations;
    std::optional<QString> editingNodeId;
    bool toolbarExpanded = false;
};

// The board's node clipboard; never the system's.
struct BoardClipboard {
    std::optional<QList<CanvasNode>> nodes;  // absent until the first copy
    QList<CanvasEdge> edges;
    bool hasNodes() const { return nodes && !nodes->isEmpty(); }
};

struct BoardChange {
    bool board = false;      // the document changed: report it to the host
    bool selection = false;  // only the view state changed
    bool any() const { return board || selection; }
};

// The selection when it holds id and more than one node, else id alone.
QStringList batchTargets(const BoardSelection& selection, const QString& id);

// Restyles: every target naming a node is replaced by a copy with the field changed.
// The return says whether any target named a node.
bool applyNodeColor(CanvasData& board, const QStringList& targets, const std::optional<QString>& color);
bool applyNodeShape(CanvasData& board, const QStringList& targets, CanvasMenuAction action);
bool applyNodeBorder(CanvasData& board, const QStringList& targets, CanvasMenuAction action);
// lastNodeColor takes the preset's colour when it has one.
bool applyStylePreset(CanvasData& board, const QStringList& targets, const CanvasStylePreset& preset,
                      std::optional<QString>& lastNodeColor);
// The badge is the first grapheme cluster of the trimmed text; an empty text or nothing clears it.
bool applyEmojiBadge(CanvasData& board, const QStringList& targets, const std::optional<QString>& text);
// The text a badge keeps of what was typed or pasted; nothing when blank.
std::optional<QString> badgeFromText(const QString& text);

enum class BoardAlign { left, right, top, bottom, centerH, centerV };
// Fewer than two selected nodes: nothing happens and false comes back.
bool alignNodes(CanvasData& board, const QStringList& selected, BoardAlign align);
// "left", "right", "top", "bottom", "center-h", "center-v"; other names do nothing.
bool alignNodesByName(CanvasData& board, const QStringList& selected, const QString& name);
std::optional<BoardAlign> boardAlignForAction(CanvasMenuAction action);
// Three or more nodes: the outer two keep their place, the gaps between become equal.
bool distributeNodes(CanvasData& board, const QStringList& selected, bool horizontal);

// Collapses (to height 36, remembering the height) or expands (to the remembered
// height, 120 without one) every target that is not a group.
bool setNodesCollapsed(CanvasData& board, const QStringList& targets, bool collapse);
bool anyCollapsed(const CanvasData& board, const QStringList& ids);

bool setEdgeStrokeWidth(CanvasData& board, const QString& edgeId, double width);
bool toggleEdgeDashed(CanvasData& board, const QString& edgeId);  // true, then unset
bool setEdgeArrowMode(CanvasData& board, const QString& edgeId, const QString& mode);
bool setEdgeStyle(CanvasData& board, const QString& edgeId, const QString& style);
bool setEdgeColor(CanvasData& board, const QString& edgeId, const std::optional<QString>& color);
// Swaps the ends and their sides and reverses the waypoints; the rest stays.
bool reverseEdge(CanvasData& board, const QString& edgeId);
// An empty text removes an edge's label; a group keeps an empty label.
bool setEdgeLabel(CanvasData& board, const QString& edgeId, const QString& text);
bool setGroupLabel(CanvasData& board, const QString& nodeId, const QString& text);

QString defaultEdgeStyle(const CanvasData& board);  // "bezier" when unset
void setDefaultEdgeStyle(CanvasData& board, const QString& style);
int edgesWithCustomStyleCount(const CanvasData& board);
// Unsets every edge's own style; the count of edges changed.
int applyDefaultEdgeStyleToAll(CanvasData& board);

// Copies the selected nodes and the edges joining two of them; false (and the
// clipboard as it was) when no node is selected.
bool copySelected(const CanvasData& board, const BoardSelection& selection, BoardClipboard& clipboard);
// Adds the clipboard at +30, +30 with new ids (up to the node limit), selects what was added
// and makes it the clipboard.
BoardChange pasteFromClipboard(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard,
                               BoardIdAllocator& ids);
// Removes the selected edges, nodes, their edges and memberships, and the selected
// decorations; clears the selection. Reports a board change even when nothing was selected.
BoardChange deleteSelected(CanvasData& board, BoardSelection& selection);
BoardChange cutSelected(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard);
BoardChange duplicateSelected(CanvasData& board, BoardSelection& selection, BoardClipboard& clipboard,
                              BoardIdAllocator& ids);
// Two or more selected nodes: a group around them, 20 units out, selected alone.
BoardChange groupSelected(CanvasData& board, BoardSelection& selection, BoardIdAllocator& ids);
BoardChange selectAll(const CanvasData& board, BoardSelection& selection);
BoardChange clearSelection(BoardSelection& selection);

}  // namespace skerrow
