#pragma once

// Ruled paper in whole lines: a block's height raised to the next whole multiple of the
// rule unit (the height of one body line), so the text below starts on a rule again.

#include "utils/app_api.h"

namespace skerrow {

// ceil(height / unit) x unit, with no tolerance; unchanged when either is not above 0.
SKERROW_APP_API double snapHeightToRuleUnit(double height, double unit);

}  // namespace skerrow
