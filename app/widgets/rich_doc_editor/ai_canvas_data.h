#pragma once

// What the AI chat reads of the note's whiteboard and how a graph it made goes into one:
// the labels of the first whiteboard ("e_<index>" is how the AI names an existing card),
// and the placement of outside nodes, edges and note references in a grid, with the most
// connected node as a hexagon hub, into the whiteboard at the caret, else the first one,
// else a new one.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QStringList>

namespace skerrow::rich {

class RichDocEditor;

// The non-empty card texts of the document's first whiteboard, in order.
SKERROW_APP_API QStringList canvasLabelsFromOutside(RichDocEditor& editor);
// Places the outside data ("nodes", "edges", "noteRefs"); false when it holds no node.
// Raises AppError, changing nothing, when "nodes" or "edges" is not a list of objects.
SKERROW_APP_API bool addAiCanvasDataFromOutside(RichDocEditor& editor, const json::Object& data);

}  // namespace skerrow::rich
