#pragma once

// Layered drawing of directed graphs: cycles broken, layers by longest path,
// long edges split by dummy nodes, crossings reduced by median sweeps, x by
// medians and two packings, layers stacked from the top. Long edges come back
// with points through their dummies (up to a budget of dummies per layout).

#include "core/layout/layout_types.h"

namespace skerrow {

class LayeredLayoutEngine final : public LayoutEngine {
public:
    explicit LayeredLayoutEngine(LayeredLayoutOptions options = {}) : options_(options) {}
    using LayoutEngine::compute;
    LayoutResult compute(const LayoutInput& input) const override;
    const LayeredLayoutOptions& options() const { return options_; }

private:
    LayeredLayoutOptions options_;
};

}  // namespace skerrow
