#include "export/models/print_margin.h"

#include <algorithm>

#include "config/s.h"
#include "export/models/page_margins.h"

namespace skerrow {

QString printMarginLabel(PrintMargin m) {
    switch (m) {
        case PrintMargin::none:
            return localized(QStringLiteral("None"), QStringLiteral("无边距"));
        case PrintMargin::narrow:
            return localized(QStringLiteral("Narrow"), QStringLiteral("窄"));
        case PrintMargin::standard:
            return localized(QStringLiteral("Standard"), QStringLiteral("标准"));
        case PrintMargin::wide:
            return localized(QStringLiteral("Wide"), QStringLiteral("宽"));
    }
    return {};
}

bool PageMargins::isUniform() const {
    const auto [lo, hi] = std::minmax({top, right, bottom, left});
    return hi - lo < 0.05;
}

QJsonObject PageMargins::toJson() const {
    // QJsonObject sorts its keys; the writers that need the order build the text themselves.
    return {{QStringLiteral("topMm"), top},
            {QStringLiteral("rightMm"), right},
            {QStringLiteral("bottomMm"), bottom},
            {QStringLiteral("leftMm"), left}};
}

}  // namespace skerrow
