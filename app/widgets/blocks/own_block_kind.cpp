#include "widgets/blocks/own_block_kind.h"

#include "core/editor/blocks/block_kinds.h"

namespace skerrow::rich {

const BlockKind* ownBlockKindOf(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph) return nullptr;
    struct Own {
        bool (*marks)(const kit::Node&);
        const BlockKind& (*kind)();
    };
    // The registry's order.
    static constexpr Own own[] = {
        {&CodeBlockMeta::marks, &codeBlockKind}, {&AssetBlockMeta::marks, &assetKind},    {&MathBlockMeta::marks, &mathBlockKind},
        {&DiagramMeta::marks, &diagramKind},     {&RefBlockMeta::marks, &refBlockKind},   {&CanvasMeta::marks, &canvasKind},
        {&InkCanvasMeta::marks, &inkCanvasKind}, {&ImageCaptionMeta::marks, &imageCaptionKind}, {&RuleMeta::marks, &ruleKind},
    };
    for (const Own& o : own)
        if (o.marks(node)) return &o.kind();
    return nullptr;
}

}  // namespace skerrow::rich
