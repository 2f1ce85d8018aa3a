// The registry of block kinds: one line a kind. For paragraphs the order is the writer's
// order of rules: the first kind that claims a paragraph writes it, so the plain paragraph
// (which claims every paragraph) comes last.

#include "core/editor/blocks/block_kinds.h"

#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/table_node.h"

namespace skerrow::rich::blocks {

const std::vector<const BlockKind*>& all() {
    static const std::vector<const BlockKind*> kinds = {
        &headingKind(),
        &todoItemKind(),
        &listItemKind(),
        &codeBlockKind(),
        &assetKind(),
        &mathBlockKind(),
        &diagramKind(),
        &refBlockKind(),
        &canvasKind(),
        &inkCanvasKind(),
        &imageCaptionKind(),
        &ruleKind(),
        &blockquoteKind(),
        &embedKind(),
        &paragraphKind(),
        &imageKind(),
        &tableKind(),
        &collapsibleKind(),
    };
    return kinds;
}

}  // namespace skerrow::rich::blocks
