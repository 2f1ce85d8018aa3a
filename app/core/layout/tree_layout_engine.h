#pragma once

// Tidy trees: every node under its first parent, parents centred over their
// children, siblings of any size packed without overlap, one row per depth,
// sibling order improved once by the barycenters of cross edges, trees of a
// forest side by side. The horizontal direction is the same layout turned.

#include "core/layout/layout_types.h"

namespace skerrow {

class TreeLayoutEngine final : public LayoutEngine {
public:
    explicit TreeLayoutEngine(TreeLayoutOptions options = {}) : options_(options) {}
    using LayoutEngine::compute;
    LayoutResult compute(const LayoutInput& input) const override;
    const TreeLayoutOptions& options() const { return options_; }

private:
    LayoutResult computeVertical(const LayoutInput& input) const;
    LayoutResult computeHorizontal(const LayoutInput& input) const;

    TreeLayoutOptions options_;
};

}  // namespace skerrow
