#pragma once

// The note graph over the accessibility tree: the view is a list named "Note graph", each node
// a child named by its note's title with its link counts as the description.

class QWidget;

namespace skerrow {

class GraphView;

void installGraphViewAccessibility();
// The graph's nodes changed: interfaces of vanished nodes go, listeners hear of it.
void notifyGraphNodesChanged(GraphView* view);
void releaseGraphNodeAccessibles(GraphView* view);

}  // namespace skerrow
