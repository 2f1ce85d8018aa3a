#pragma once

// The board's AI generation as engine code: the prompt from the board's labelled cards, the
// reading of the model's answer, and its placement (a grid of text cards around an anchor,
// the most connected answer id as the hub, palette colours, labelled edges without doubles,
// the parts joined) on a board the caller hands in, which is a copy put in place afterwards.

#include "models/canvas_data.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

struct AiCanvasNode {
    QString id;
    QString label;
};
struct AiCanvasEdge {
    QString from;
    QString to;
    std::optional<QString> label;
};
// Nodes never empty; both lists in the answer's order.
struct AiCanvasResult {
    QList<AiCanvasNode> nodes;
    QList<AiCanvasEdge> edges;
};

// A fenced or bare JSON object with "nodes" and "edges"; none for anything else (never throws).
std::optional<AiCanvasResult> parseAiCanvasResponse(const QString& text);

// The trimmed, non-blank texts of the board's cards, in board order ("e_<k>" names the k-th).
QStringList aiCanvasLabels(const CanvasData& board);
// The system prompt in English or Chinese, with the existing-cards part when labels are given.
QString aiCanvasSystemPrompt(const QStringList& labels, bool chinese);

// The palettes, by position modulo 8, shared with the chat's placement of a graph.
QString aiCanvasNodeColor(int index);
QString aiCanvasEdgeColor(int index);
// The id met most often as an edge end (the first to reach the top count); empty without edges.
QString aiCanvasHub(const QList<std::pair<QString, QString>>& edgeEnds);

struct AiCanvasPlacement {
    QStringList newNodeIds;
    int edgesAdded = 0;  // the answer's edges and the joining ones
};

// Places the answer on board around anchor with run time t (microseconds): aliases "e_<k>"
// name the first card whose trimmed text is labels[k]; an alias whose card is gone (the board
// changed while the answer was awaited) is dropped with its edges, never pointed at another
// card. Node creation stops at the node limit. Ids: "n_<t+i>", "e_<t+i+1000>", joins from
// "e_<t+2000>"; t is moved on past any of them the board already holds.
AiCanvasPlacement placeAiCanvasResult(CanvasData& board, const AiCanvasResult& answer, const QStringList& labels,
                                      QPointF anchor, qint64 t);

}  // namespace skerrow
