#include "core/editor/rule_unit.h"

#include <cmath>

namespace skerrow {

double snapHeightToRuleUnit(double height, double unit) {
    if (unit <= 0 || height <= 0) return height;
    return std::ceil(height / unit) * unit;
}

}  // namespace skerrow
