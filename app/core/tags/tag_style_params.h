#pragma once

// A tag style with the properties an outside caller (the agent) passed changed and the rest kept:
// "variant", "semantic", "colorHex", "shape", "icon", "gradientPreset", "glowIntensity",
// "fontScale", "opacity", "fontWeight". Unknown names read as the defaults (soft, rounded) or as
// none (semantic colour, gradient); values are stored as given, without range tests.

#include "core/tags/tag_style.h"
#include "utils/json.h"

namespace skerrow {

TagStyle styleWithParams(const json::Object& params, TagStyle current);

}  // namespace skerrow
