#pragma once

// The whiteboard over the accessibility tree: after the board's own child widgets (toolbar,
// panel, card editor) each card is a child named by what it shows (its text, the referenced
// note's title, the group's label, the page's title), with its kind as the description, its
// selection and collapse as states, and actions to select it, open it for typing or open the
// referenced note. After the cards each edge is a child named by the cards it joins (and its
// label), selectable as on the board.

namespace skerrow {

class InfiniteCanvasWidget;

void installCanvasBoardAccessibility();
// The board's cards or edges changed: interfaces of vanished ones go, listeners hear of it.
void notifyCanvasCardsChanged(InfiniteCanvasWidget* board);
void releaseCanvasCardAccessibles(InfiniteCanvasWidget* board);

}  // namespace skerrow
