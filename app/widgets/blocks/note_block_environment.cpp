#include "widgets/blocks/note_block_environment.h"

#include <algorithm>
#include <cmath>

namespace skerrow::rich {

double NoteBlockEnvironment::ruleUnit() const {
    if (measuredLine > 0) return measuredLine;
    const double factor = lineHeight > 0 ? lineHeight : 1.5;
    return std::max(8.0, fontSize * factor * 1.15);
}

double NoteBlockEnvironment::snapToRule(double height) const {
    if (!lined) return height;
    const double unit = ruleUnit();
    return unit > 0 ? std::ceil(height / unit - 1e-6) * unit : height;
}

double NoteBlockEnvironment::headingSize(int level) const {
    static const double factors[] = {2.0, 1.8, 1.6, 1.4, 1.2, 1.0};
    return fontSize * factors[std::clamp(level, 1, 6) - 1];
}

}  // namespace skerrow::rich
