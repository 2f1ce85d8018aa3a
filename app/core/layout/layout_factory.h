#pragma once

// Turns a requested layout algorithm, or automatic choice by topology, into a
// configured engine. The engine is not run.

#include "core/layout/layout_types.h"

namespace skerrow {

class LayoutFactory {
public:
    static LayoutEngineResolution resolve(LayoutAlgorithm requested, const LayoutInput& input,
                                          const std::optional<LayoutResult>& initialPositions);
    // Horizontal when the initial centres spread more than 1.25 times wider than tall.
    static TreeDirection detectTreeDirection(const std::optional<LayoutResult>& initialPositions);
};

}  // namespace skerrow
