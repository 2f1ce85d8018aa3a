#pragma once

// The whiteboard over the accessibility tree: after the board's own child widgets (toolbar,
// panel, card editor) each card is a child named by what it shows (its text, the referenced
// note's title, the group's label, the page's title), with its kind as the description, its
// selection and collapse as states, and actions to select it, open it for typing or open the
// referenced note.

namespace skerrow {

class InfiniteCanvasWidget;

void installCanvasBoardAccessibility();
// The board's cards changed: interfaces of vanished cards go, listeners hear of it.
void notifyCanvasCardsChanged(InfiniteCanvasWidget* board);
void releaseCanvasCardAccessibles(InfiniteCanvasWidget* board);

}  // namespace skerrow
