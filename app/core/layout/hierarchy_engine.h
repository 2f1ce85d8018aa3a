#pragma once

// Layers for a graph whose edges run parent → child: parents above children (longest chain from
// the roots), long edges carried through 8 × 8 placeholders, 16 barycentre sweeps against
// crossings, wide layers wrapped into rows, three refinement passes that put children under their
// parents, and the result centred on x = 0. Pure: nothing is kept between calls, every working
// list is ordered (ids become indices in input order), ties keep their order. Cycles still give a
// complete layout: with no root, the id with the fewest parents becomes the one root.

#include "core/layout/layout_types.h"

#include <vector>

namespace skerrow {

struct HierarchyLayoutOptions {
    double nodeGap = 36;
    double layerGap = 120;
    double subRowGap = 56;
    int crossingSweeps = 16;
    double marginX = 60;
    double marginY = 40;
    double maxRowWidth = 1200;
};

class HierarchyEngine final : public LayoutEngine {
public:
    explicit HierarchyEngine(HierarchyLayoutOptions options = {}) : o_(options) {}
    using LayoutEngine::compute;
    LayoutResult compute(const LayoutInput& input) const override;

    // The rows one layer of the given widths wraps into (indices into widths), in order.
    std::vector<std::vector<int>> splitIntoRows(const std::vector<double>& widths) const;

    static QString dummyId(int counter) { return QStringLiteral("__dummy_%1").arg(counter); }

private:
    HierarchyLayoutOptions o_;
};

}  // namespace skerrow
